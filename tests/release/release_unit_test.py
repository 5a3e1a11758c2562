"""Unit tests of the release command's modules (release/), with no build of the Windows programs: the swap and its
settling stopped at every step (by an exception, and by SIGKILL in a process of their own), the lock, the overlap
check, the limit on a file's size, the setup program's list of paths, the player's guide and the options. The
bind-mount cases run in a mount namespace of their own (unshare -m, as root) and are skipped without one.
  python3 -m unittest tests/release/release_unit_test.py     (or run the file; CTest runs it as release_units)"""
import io
import os
import signal
import subprocess
import sys
import tempfile
import unittest
import zipfile
from contextlib import redirect_stdout

sys.dont_write_bytecode = True  # nothing written into the checkout
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, ROOT)

from release import guide, installer_paths, limits, lock, mounts, options, overlap, swap  # noqa: E402

NAMES = ["Translation", "r.zip", "r.zip.sha256", "r-setup.exe", "r-setup.exe.sha256"]
STEPS = (["journal"] + [f"aside:{name}" for name in NAMES] + [f"in:{name}" for name in NAMES] + ["committed"])


def can_unshare():
    if os.geteuid() != 0:
        return False
    try:
        return subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode == 0
    except OSError:
        return False


def in_namespace(test, script, *arguments):
    """Runs the Python SCRIPT in a mount namespace of its own, the project importable; its exit status."""
    if not can_unshare():
        test.skipTest("needs root and unshare -m for bind mounts")
    done = subprocess.run(["unshare", "-m", sys.executable, "-c", f"import sys; sys.path.insert(0, {ROOT!r})\n"
                           + script, *arguments], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return done.returncode, done.stdout.decode()


class Stop(Exception):
    pass


def stop_at(step):
    def reach(name):
        if name == step:
            raise Stop(name)
    return reach


def nothing(_):
    pass


def snapshot(folder):
    """Every name below FOLDER with its kind and bytes (a link as its target)."""
    found = {}
    for parent, subfolders, files in os.walk(folder):
        for name in subfolders + files:
            path = os.path.join(parent, name)
            relative = os.path.relpath(path, folder)
            if os.path.islink(path):
                found[relative] = "link " + os.readlink(path)
            elif os.path.isdir(path):
                found[relative] = "folder"
            else:
                with open(path, "rb") as data:
                    found[relative] = data.read()
    return found


class Fixture(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def write(self, path, data=b"x"):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as target:
            target.write(data if isinstance(data, bytes) else data.encode())


class Swap(Fixture):
    """An --out holding the old release and notes of the team's; a stage holding the new release."""

    def release(self, folder, kind):
        self.write(os.path.join(folder, "Translation", "TexturePacks800", "fonts", "fnt_a"), kind + " font")
        self.write(os.path.join(folder, "Translation", kind + ".txt"), kind)
        for name in NAMES[1:]:
            self.write(os.path.join(folder, name), f"{kind} {name}")

    def setUp(self):
        super().setUp()
        self.out = self.path("out")
        self.release(self.out, "old")
        self.write(self.path("out", "notes.txt"), "the team's")
        self.old = snapshot(self.out)
        self.release(self.path("new-release"), "new")
        self.new = dict(snapshot(self.path("new-release")), **{"notes.txt": b"the team's"})
        self.stage = swap.make_stage(self.out, NAMES)
        self.release(os.path.join(self.stage, swap.NEW), "new")
        self.notes = []

    def settle(self, reach=nothing):
        swap.settle(self.stage, self.out, reach, note=self.notes.append)

    def assertHolds(self, expected, what):
        self.assertEqual(snapshot(self.out), expected, what)
        self.assertEqual([name for name in os.listdir(self.out) if name.startswith(".release-")], [], what)

    def test_a_swap_to_the_end_leaves_the_new_release(self):
        swap.swap(self.stage, self.out, NAMES, nothing)
        self.settle()
        self.assertHolds(self.new, "the swap")
        self.assertEqual(self.notes, [])

    def test_stopped_at_each_step_then_settled(self):
        for step in STEPS:
            with self.subTest(step=step):
                self.setUp()
                with self.assertRaises(Stop):
                    swap.swap(self.stage, self.out, NAMES, stop_at(step))
                self.settle()
                self.assertHolds(self.new if step == "committed" else self.old, f"stopped at {step}")

    def test_settling_stopped_at_each_of_its_steps_is_settled_again(self):
        for step in [f"undo:{name}" for name in reversed(NAMES)]:
            with self.subTest(step=step):
                self.setUp()
                with self.assertRaises(Stop):
                    swap.swap(self.stage, self.out, NAMES, stop_at(f"in:{NAMES[2]}"))
                with self.assertRaises(Stop):
                    self.settle(stop_at(step))
                self.settle()
                self.assertHolds(self.old, f"settling stopped at {step}")

    def test_killed_at_a_step_then_settled(self):
        # The swap in a process of its own, killed by the environment's hook as the release command would be.
        script = ("import sys; sys.path.insert(0, sys.argv[1]); from release import swap\n"
                  "swap.swap(sys.argv[2], sys.argv[3], sys.argv[4:], swap.from_environment())")
        for step in ["journal", f"aside:{NAMES[0]}", f"aside:{NAMES[3]}", f"in:{NAMES[0]}", f"in:{NAMES[4]}",
                     "committed"]:
            with self.subTest(step=step):
                self.setUp()
                done = subprocess.run([sys.executable, "-c", script, ROOT, self.stage, self.out] + NAMES,
                                      env=dict(os.environ, RELEASE_TEST_SIGNAL=f"KILL:{step}"))
                self.assertEqual(done.returncode, -signal.SIGKILL, step)
                self.settle()
                self.assertHolds(self.new if step == "committed" else self.old, f"killed at {step}")

    def test_the_steps_are_listed(self):
        listed = self.path("steps")
        os.environ["RELEASE_TEST_STEPS"] = listed
        try:
            swap.swap(self.stage, self.out, NAMES, swap.from_environment())
        finally:
            del os.environ["RELEASE_TEST_STEPS"]
        with open(listed) as steps:
            self.assertEqual(steps.read().split(), STEPS)

    def test_a_stage_holding_more_is_left_alone(self):
        #   what the stage holds besides its own|the note
        for extra, note in (("previous/file", "(it holds previous)"),
                            (f"{swap.OLD}/someone's.txt", "it holds what this command did not write there")):
            with self.subTest(extra=extra):
                self.setUp()
                self.write(os.path.join(self.stage, extra), "keep")
                self.settle()
                self.assertTrue(os.path.exists(os.path.join(self.stage, extra)))
                self.assertIn(note, "".join(self.notes))

    def test_a_damaged_journal_is_left_alone(self):
        for name in ("..", "a/b", "", "."):
            with self.subTest(name=name):
                self.setUp()
                swap._write_lines(os.path.join(self.stage, swap.JOURNAL), ["Translation", name])
                self.settle()
                self.assertTrue(os.path.isdir(self.stage))
                kept = {name: held for name, held in snapshot(self.out).items() if not name.startswith(".release-")}
                self.assertEqual(kept, self.old)

    def test_links_are_removed_themselves(self):
        # A link in the old release, to a file and to a folder outside: the links go, what they show stays.
        self.write(self.path("outside", "kept.txt"), "outside")
        os.symlink(self.path("outside"), self.path("out", "Translation", "folder-link"))
        os.symlink(self.path("outside", "kept.txt"), self.path("out", "Translation", "file-link"))
        swap.swap(self.stage, self.out, NAMES, nothing)
        self.settle()
        self.assertEqual(snapshot(self.path("outside")), {"kept.txt": b"outside"})
        self.assertFalse(os.path.exists(self.stage))

    def test_a_mount_point_in_the_old_release_is_not_crossed(self):
        # A folder of someone's shown inside the old Translation by a bind mount: the swap moves the old release
        # aside with it, and settling removes the rest and leaves the mount point and all it shows.
        script = """
import os, subprocess, sys
from release import swap
stage, out, shown, point = sys.argv[1:5]
subprocess.run(["mount", "--bind", shown, point], check=True)
notes = []
swap.swap(stage, out, sys.argv[5:], lambda step: None)
swap.settle(stage, out, lambda step: None, note=notes.append)
print(sorted(os.listdir(shown)), notes)
"""
        self.write(self.path("shown", "payload.tlk"), "the team's")
        point = self.path("out", "Translation", "mounted")
        os.mkdir(point)
        status, output = in_namespace(self, script, self.stage, self.out, self.path("shown"), point, *NAMES)
        self.assertEqual(status, 0, output)
        self.assertIn("['payload.tlk']", output)
        self.assertIn("is a mount point", output)
        self.assertEqual(snapshot(self.path("shown")), {"payload.tlk": b"the team's"})


class Lock(Fixture):
    def test_two_holders(self):
        first = lock.take(self.work)
        with self.assertRaises(lock.Held):
            lock.take(self.work)
        os.close(first)
        os.close(lock.take(self.work))

    def test_held_by_another_process_and_its_children(self):
        # A process takes it, starts a child that shares it and lets its own descriptor go: the child alone
        # holds it now, and the lock is free once the child has ended.
        script = ("import os, subprocess, sys; sys.path.insert(0, sys.argv[1]); from release import lock\n"
                  "fd = lock.take(sys.argv[2])\n"
                  "child = subprocess.Popen(['cat'], stdin=sys.stdin, stdout=subprocess.DEVNULL, pass_fds=(fd,))\n"
                  "os.close(fd)\n"
                  "print('held', flush=True)\n"
                  "child.wait()")
        holder = subprocess.Popen([sys.executable, "-c", script, ROOT, self.work], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        self.assertEqual(holder.stdout.readline(), b"held\n")
        with self.assertRaises(lock.Held):
            lock.take(self.work)
        holder.stdin.close()  # cat ends, then its parent
        holder.wait()
        holder.stdout.close()
        os.close(lock.take(self.work))


class Overlap(Fixture):
    def test_folders_by_path_and_link(self):
        self.write(self.path("payload", "TexturePacks800", "fonts", "fnt_a"))
        os.makedirs(self.path("out"))
        os.symlink(self.path("payload"), self.path("link-to-payload"))
        os.symlink(self.path("payload", "TexturePacks800"), self.path("link-to-set"))
        os.symlink(self.path("out"), self.path("link-to-out"))
        #   payload|out|whether they overlap
        for payload, out, expected in (
                ("payload", "out", False),
                ("payload", "payload-2", False),  # a name that begins like the payload's
                ("payload", "payload", True),
                ("payload", "payload/release", True),
                ("payload", "payload/TexturePacks800/fonts/deep/er", True),
                ("payload/TexturePacks800", "payload", True),
                ("payload", "link-to-payload/x", True),
                ("payload", "link-to-set/x", True),
                ("link-to-payload", "payload/x", True),
                ("out/p", "link-to-out", True),
                ("payload", "link-to-out", False)):
            with self.subTest(payload=payload, out=out):
                os.makedirs(self.path(payload), exist_ok=True)
                self.assertEqual(overlap.overlap(self.path(payload), self.path(out)), expected)

    def test_folders_through_bind_mounts(self):
        script = """
import os, subprocess, sys
from release import overlap
work = sys.argv[1]
for line in sys.argv[2:]:
    shown, seen, payload, out, expected = line.split("|")
    subprocess.run(["mount", "--bind", os.path.join(work, shown), os.path.join(work, seen)], check=True)
    got = overlap.overlap(os.path.join(work, payload), os.path.join(work, out))
    subprocess.run(["umount", os.path.join(work, seen)], check=True)
    print(line, "ok" if str(got) == expected else f"got {got}")
"""
        self.write(self.path("payload", "TexturePacks800", "fonts", "fnt_a"))
        self.write(self.path("outer", "Translation", "dialog.tlk"))
        os.makedirs(self.path("seen"))
        #   folder shown|where|payload|--out|overlap
        cases = ["payload|seen|payload|seen/release|True",
                 "payload|seen|payload|seen|True",
                 "payload|seen|seen|payload|True",
                 "payload/TexturePacks800|seen|payload|seen/release|True",  # a payload's folder above --out
                 "payload/TexturePacks800/fonts|seen|payload|seen|True",
                 "outer|seen|seen/Translation|outer|True",
                 "outer|seen|outer/Translation|seen|True",
                 "outer/Translation|seen|payload|seen/release|False"]
        status, output = in_namespace(self, script, self.work, *cases)
        self.assertEqual(status, 0, output)
        for case in cases:
            self.assertIn(f"{case} ok", output)

    def test_mount_points_below_a_folder(self):
        points = {"/", "/work/out", "/work/out/Translation", "/work/output", "/work/out/a b"}
        self.assertEqual(mounts.below("/work/out", points), ["/work/out/Translation", "/work/out/a b"])
        self.assertEqual(mounts._unescape(rb"/work/out/a\040b\134c"), b"/work/out/a b\\c")


class SizeLimit(Fixture):
    def test_files_past_what_the_setup_program_holds(self):
        #   size|refused
        for size, refused in ((0, False), (limits.SETUP_FILE_LIMIT, False), (1 << 32, True),
                              ((1 << 32) + 1, True), (5 << 30, True)):
            with self.subTest(size=size):
                payload = self.path(f"payload-{size}")
                self.write(os.path.join(payload, "TexturePacks800", "small.txt"))
                big = os.path.join(payload, "TexturePacks800", "huge.tex")
                with open(big, "wb") as sparse:
                    sparse.truncate(size)
                self.assertEqual(limits.too_large(payload), [("TexturePacks800/huge.tex", size)] if refused else [])

    def test_a_link_is_not_followed(self):
        with open(self.path("huge"), "wb") as sparse:
            sparse.truncate(1 << 32)
        os.makedirs(self.path("payload"))
        os.symlink(self.path("huge"), self.path("payload", "link"))
        self.assertEqual(limits.too_large(self.path("payload")), [])

    def test_the_message_names_file_and_limit(self):
        self.assertEqual(limits.message("TexturePacks800/huge.tex", 1 << 32),
                         "release: TexturePacks800/huge.tex is 4294967296 bytes; the setup program holds a file of "
                         "at most 4294967295 bytes (4 GiB less one byte)")


LAYOUT = {"texture_packs": "TexturePacks", "game_talk_table": "dialog.tlk", "gui_archive": "qelt_tex_gui.erf",
          "installed_fonts": "Fonts", "patcher": "pakmendi.exe", "fonts": "fonts", "translation": "Translation",
          "texture_sets": "TexturePacks800 TexturePacks1024", "setup_uninstaller": "uninstall.exe",
          "setup_own_names": "Backup uninstall.exe .setup-new .setup-old"}

# The list as scripts/make_setup.sh made it before, for the same layout: what the Python list must equal.
OLD_PIPELINE = r"""
translation=$1 packs=TexturePacks
{
    printf '%s\n' dialog.tlk "$packs/qelt_tex_gui.erf" "$packs/Fonts" "$packs/pakmendi.exe"
    for set in TexturePacks800 TexturePacks1024; do
        (cd "$translation/$set" && find . -mindepth 1 \( -path "./fonts" -o -path "./pakmendi.exe" \) \
            -prune -o -printf "$packs/%P\n")
    done
    (cd "$translation" && find . -mindepth 1 -maxdepth 1 -printf "Translation/%P\n")
    printf '%s\n' "Translation/uninstall.exe"
} | awk '!seen[tolower($0)]++' | LC_ALL=C sort -f -s | sed 's|/|\\|g'
"""


class InstallerPaths(Fixture):
    def test_the_same_list_as_before(self):
        translation = self.path("Translation")
        for name in ["langtoggle.exe", "dialog_russian_male.tlk", "guide.txt", "Прочти меня.txt",
                     "TexturePacks800/fonts/fnt_a", "TexturePacks800/pakmendi.exe", "TexturePacks800/gui.ini",
                     "TexturePacks800/Sub/deep/a.tex", "TexturePacks800/_under", "TexturePacks800/Zeta",
                     "TexturePacks1024/fonts/fnt_a", "TexturePacks1024/pakmendi.exe", "TexturePacks1024/GUI.ini",
                     "TexturePacks1024/sub/b.tex", "TexturePacks1024/Ёлка.dds", "TexturePacks1024/ёлка2.dds"]:
            self.write(os.path.join(translation, name))
        listed = self.path("paths.txt")
        installer_paths.write(LAYOUT, translation, listed)
        with open(listed, "rb") as made:
            got = made.read()
        before = subprocess.run(["bash", "-c", OLD_PIPELINE, "_", translation], stdout=subprocess.PIPE,
                                env=dict(os.environ, LC_ALL="C.UTF-8"), check=True).stdout
        self.assertEqual(got, before)
        self.assertIn("TexturePacks\\Sub\\deep\\a.tex\n".encode(), got)
        self.assertNotIn(b"fnt_a", got)

    def test_a_control_character_is_refused(self):
        self.write(self.path("Translation", "TexturePacks800", "bad\tname"))
        os.makedirs(self.path("Translation", "TexturePacks1024"))
        with self.assertRaises(installer_paths.ControlCharacter):
            installer_paths.write(LAYOUT, self.path("Translation"), self.path("paths.txt"))


class PlayerGuide(Fixture):
    def test_converted_for_notepad(self):
        #   UTF-8 text|the guide's bytes less the byte order mark
        for text, expected in (("Привет\nмир\n", "Привет\r\nмир\r\n"), ("a\r\nb", "a\r\nb"), ("", ""),
                               ("old\rmac\n", "old\r\nmac\r\n")):
            with self.subTest(text=text):
                self.assertEqual(guide.converted(text), b"\xff\xfe" + expected.encode("utf-16-le"))

    def test_staged_and_checked(self):
        self.write(self.path("src.txt"), "Как играть\n")
        os.makedirs(self.path("Translation"))
        self.assertEqual(guide.stage(self.path("src.txt"), self.path("Translation")), guide.NAME)
        with open(self.path("Translation", guide.NAME), "rb") as staged:
            self.assertEqual(staged.read(), b"\xff\xfe" + "Как играть\r\n".encode("utf-16-le"))
        with zipfile.ZipFile(self.path("with.zip"), "w") as archive:
            archive.writestr(f"Translation/{guide.NAME}", b"")
        with zipfile.ZipFile(self.path("without.zip"), "w") as archive:
            archive.writestr("Translation/langtoggle.exe", b"")
        self.write(self.path("with.txt"), f"dialog.tlk\nTranslation\\{guide.NAME}\n")
        self.write(self.path("without.txt"), "dialog.tlk\n")
        self.assertEqual(guide.missing_from(self.path("with.zip"), "Translation", self.path("with.txt")), [])
        self.assertEqual(guide.missing_from(self.path("without.zip"), "Translation", self.path("without.txt")),
                         ["the zip", "the setup program's list of paths"])

    def test_refused(self):
        #   what is wrong|the source's bytes|a name the payload brought
        for what, data, brought in (("the payload's own guide", b"text", "Player-Guide-RU.TXT"),
                                    ("not UTF-8", b"\xcf\xf0\xe8", None)):
            with self.subTest(what=what):
                self.setUp()
                self.write(self.path("src.txt"), data)
                os.makedirs(self.path("Translation"))
                if brought:
                    self.write(self.path("Translation", brought))
                with self.assertRaises(guide.Refused):
                    guide.stage(self.path("src.txt"), self.path("Translation"))


class Options(unittest.TestCase):
    def test_command_lines(self):
        #   arguments|the problem, or the field and the value it gets
        for arguments, expected in (
                ("p --url", "--url needs a value"),
                ("p --url https://example.org/team", ("url", "https://example.org/team")),
                ('p --url a"b', '--url takes no ", $ or control character'),
                ("p --url a$b", '--url takes no ", $ or control character'),
                ("p --wizard-image", "--wizard-image needs a value"),
                ("p --wizard-image pic.bmp", ("wizard_image", "/here/pic.bmp")),
                ("p --wizard-image /abs.bmp", ("wizard_image", "/abs.bmp")),
                ("p --out -x", "--out needs a value"),
                ("p --publisher", "--publisher needs a value"),
                ("--sample p", "a payload or --sample, not both"),
                ("", "no payload given (--sample makes the built-in one)"),
                ("p q", "one payload only, not also q"),
                ("p --bogus", "unknown option --bogus"),
                ("p", ("out", "/project/build/release"))):
            with self.subTest(arguments=arguments):
                if isinstance(expected, str):
                    with self.assertRaises(options.BadUsage) as raised:
                        options.parse(arguments.split(), "/here", "/project")
                    self.assertEqual(str(raised.exception), expected)
                else:
                    parsed = options.parse(arguments.split(), "/here", "/project")
                    self.assertEqual(getattr(parsed, expected[0]), expected[1])
                    self.assertEqual(parsed.payload, "/here/p")

    def test_help_names_every_option(self):
        with self.assertRaises(SystemExit), redirect_stdout(io.StringIO()) as printed:
            options.parse(["--help"], "/here", "/project")
        for option in options.VALUED:
            self.assertIn(f" {option}", printed.getvalue())


if __name__ == "__main__":
    unittest.main()
