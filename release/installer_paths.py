"""The setup program's list of every path the release can change, relative to the game folder, parents before
their content: the game's talk table and GUI archive, the font folder and the patcher that the switcher puts
into TexturePacks and deletes, everything either texture set brings there, found once whatever its letter case,
and each entry the setup program puts into Translation (the release's and the uninstaller). The backup program
saves and puts back these and no others. It reads the list as UTF-8 without a byte order mark, one path a line,
with Windows' separators.

  installer_paths.py CHECK_PAYLOAD TRANSLATION LIST      (make_setup.sh runs it; the release calls write())

With --release it writes instead the list of every file and folder the setup program puts into Translation
(the release's, and the uninstaller), relative to it, in the same form: the backup program's check of the game
folder's path length reads it.

  installer_paths.py --release TRANSLATION UNINSTALLER LIST"""
import os
import sys


class ControlCharacter(Exception):
    pass


def _below(top):
    """Every path below TOP, relative to it, as bytes; folders before what they hold."""
    found = []
    for folder, subfolders, files in os.walk(top, followlinks=False):
        relative = os.path.relpath(folder, top)
        for name in subfolders + files:
            found.append(os.fsencode(name if relative == "." else os.path.join(relative, name)))
    return found


def paths(layout, translation):
    """The list, as bytes lines without their line ends."""
    packs = os.fsencode(layout["texture_packs"])
    named = [os.fsencode(layout["game_talk_table"]), packs + b"/" + os.fsencode(layout["gui_archive"]),
             packs + b"/" + os.fsencode(layout["installed_fonts"]), packs + b"/" + os.fsencode(layout["patcher"])]
    # The font folder and the patcher of a set are not copied into TexturePacks, nor anything in the fonts.
    skipped = (os.fsencode(layout["fonts"]), os.fsencode(layout["patcher"]))
    for texture_set in layout["texture_sets"].split():
        for relative in _below(os.path.join(translation, texture_set)):
            if relative.split(b"/", 1)[0] in skipped:
                continue
            named.append(packs + b"/" + relative)
    folder = os.fsencode(layout["translation"])
    named += [folder + b"/" + os.fsencode(name) for name in sorted(os.listdir(translation))]
    named.append(folder + b"/" + os.fsencode(layout["setup_uninstaller"]))
    # Once whatever the letter case (ASCII, as the game's file system is taken here), the first one kept; then
    # sorted as `LC_ALL=C sort -f -s` sorts, which puts a folder before what it holds.
    seen, unique = set(), []
    for path in named:
        if path.lower() not in seen:
            seen.add(path.lower())
            unique.append(path)
    unique.sort(key=bytes.upper)
    if any(byte < 32 or byte == 127 for path in unique for byte in path):
        raise ControlCharacter(translation)
    return [path.replace(b"/", b"\\") for path in unique]


def release_entries(translation, uninstaller):
    """The release's own list, as bytes lines without their line ends, in name order."""
    entries = sorted(_below(translation) + [os.fsencode(uninstaller)])
    if any(byte < 32 or byte == 127 for path in entries for byte in path):
        raise ControlCharacter(translation)
    return [path.replace(b"/", b"\\") for path in entries]


def write(layout, translation, target):
    with open(target, "wb") as listing:
        listing.write(b"".join(path + b"\n" for path in paths(layout, translation)))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--release":
        translation, uninstaller, target = sys.argv[2:]
        try:
            entries = release_entries(translation, uninstaller)
        except ControlCharacter:
            sys.exit(f"make_setup: a name in {translation} holds a control character")
        with open(target, "wb") as listing:
            listing.write(b"".join(path + b"\n" for path in entries))
        return
    if len(sys.argv) != 4:
        sys.exit("Usage: installer_paths.py CHECK_PAYLOAD TRANSLATION LIST\n"
                 "       installer_paths.py --release TRANSLATION UNINSTALLER LIST")
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from release.check_payload import read_layout
    tool, translation, target = sys.argv[1:]
    try:
        write(read_layout(tool), translation, target)
    except ControlCharacter:
        sys.exit(f"make_setup: a name in {translation} holds a control character")


if __name__ == "__main__":
    main()
