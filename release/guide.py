"""The player's guide the release ships in Translation when the project has one (installer/player-guide-ru.txt,
UTF-8): written as UTF-16LE with a byte order mark and CRLF line ends, which Notepad on Windows XP shows as it
is, and checked for in the zip and in the setup program's list of paths once they are made."""
import os
import zipfile

SOURCE = os.path.join("installer", "player-guide-ru.txt")
NAME = "player-guide-ru.txt"


class Refused(Exception):
    pass


def converted(text):
    """TEXT (a str) as the guide's bytes."""
    lines = text.replace("\r\n", "\n").replace("\r", "\n")
    return b"\xff\xfe" + lines.replace("\n", "\r\n").encode("utf-16-le")


def source(root):
    """The guide's source in the project at ROOT, or None when there is none."""
    path = os.path.join(root, SOURCE)
    return path if os.path.isfile(path) else None


def stage(path, translation):
    """Writes the guide from PATH into the staged TRANSLATION folder; returns its name there. Refused when the
    payload brought an entry of that name in any letter case, or the source is not UTF-8."""
    taken = [name for name in os.listdir(translation) if name.lower() == NAME.lower()]
    if taken:
        raise Refused(f"{taken[0]}: the release brings its own {NAME}; rename or remove the payload's")
    try:
        with open(path, encoding="utf-8") as text:
            data = converted(text.read())
    except UnicodeDecodeError as error:
        raise Refused(f"{path} is not UTF-8 ({error.reason} at byte {error.start})") from None
    with open(os.path.join(translation, NAME), "wb") as target:
        target.write(data)
    return NAME


def missing_from(zip_path, translation_name, paths_list):
    """What lacks the guide: names among "the zip", "the setup program's list"."""
    lacking = []
    with zipfile.ZipFile(zip_path) as archive:
        if f"{translation_name}/{NAME}" not in archive.namelist():
            lacking.append("the zip")
    with open(paths_list, "rb") as listing:
        if os.fsencode(f"{translation_name}\\{NAME}") not in listing.read().split(b"\n"):
            lacking.append("the setup program's list of paths")
    return lacking
