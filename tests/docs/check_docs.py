#!/usr/bin/env python3
"""Checks that the documents say what is true of the checkout they lie in.

    check_docs.py ROOT            the documents of the checkout at ROOT (README.md, CHANGELOG.md, docs/*.md)
    check_docs.py --files ROOT    every source and test file is named in docs/developing.md
    check_docs.py --self-test     the table of faults the checks must catch, on documents made here

What is checked:
- README.md's quick-start commands: every command .ci/run runs is one of them (the test command is the one CI
  runs), and every one of them is run by .ci/run or by a script that .ci/run runs (the main job is what the
  test command runs at its end).
- Every relative link in the documents leads to a file or folder of the checkout, and to a heading there when
  it names one (#anchor, as the documents' renderer makes them).
- Every repository path named in backticks (one that starts with a top-level folder of the checkout) exists; a
  * in it must match at least one file.
The checkout's files are those git tracks when ROOT is a git checkout, else those on disk. Nothing outside ROOT
is read.
"""
import fnmatch
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from doc_facts import check_facts, prose_lines  # noqa: E402

DOCS_FOLDER = "docs"
README = "README.md"
CHANGELOG = "CHANGELOG.md"
DEVELOPING = "docs/developing.md"
QUICK_START_HEADING = re.compile(r"^## Quick start\b")
CI_SCRIPT = ".ci/run"
# Tracked files that are neither source nor test, and need not be named in the developers' document.
NOT_SOURCE = re.compile(r"^(docs/|README\.md$|LICENSE$|CHANGELOG\.md$|tests/data/(?!README\.md$))")


def tracked_files(root):
    """The checkout's files, relative to root, with '/' between folders."""
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True).stdout
        in_git = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"], check=True,
                                capture_output=True, text=True).stdout.strip()
        if os.path.realpath(in_git) == os.path.realpath(root):
            return sorted(name for name in out.decode("utf-8").split("\0") if name)
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for folder, subfolders, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        subfolders[:] = [s for s in subfolders if not (rel == "." and s in (".git", "build"))]
        for name in names:
            files.append(os.path.normpath(os.path.join(rel, name)).replace(os.sep, "/"))
    return sorted(files)


class Checkout:
    def __init__(self, root):
        self.root = root
        self.files = tracked_files(root)
        self.file_set = set(self.files)
        self.folders = set()
        for name in self.files:
            parts = name.split("/")
            for i in range(1, len(parts)):
                self.folders.add("/".join(parts[:i]))
        self.top_folders = {name.split("/")[0] for name in self.files if "/" in name}

    def exists(self, path):
        path = path.rstrip("/")
        if "*" in path:
            return any(fnmatch.fnmatchcase(name, path) for name in self.files)
        return path in self.file_set or path in self.folders or path == ""

    def read(self, path):
        with open(os.path.join(self.root, path), encoding="utf-8") as f:
            return f.read()

    def documents(self):
        return [name for name in self.files
                if name in (README, CHANGELOG) or (name.startswith(DOCS_FOLDER + "/") and name.endswith(".md")
                                      and name.count("/") == 1)]


def heading_anchors(text):
    """The anchors the renderer makes for a document's headings: lower case, punctuation dropped, blanks to
    hyphens, a number added to a repeated one."""
    anchors, seen = set(), {}
    for _, line in prose_lines(text):
        match = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not match:
            continue
        slug = re.sub(r"[^\w\- ]", "", match.group(1).lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        anchors.add(slug if count == 0 else f"{slug}-{count}")
    return anchors


def commands_of_script(text):
    """The command lines of a shell script: not blank, not comments, not set or cd."""
    lines = []
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#") or re.match(r"^(set|cd)\b", line):
            continue
        lines.append(line)
    return lines


def quick_start_commands(readme):
    """The commands of the first sh block under the quick-start heading, comments dropped."""
    lines = readme.splitlines()
    start = next((i for i, line in enumerate(lines) if QUICK_START_HEADING.match(line)), None)
    if start is None:
        return None
    i = start + 1
    while i < len(lines) and not lines[i].startswith("```"):
        if lines[i].startswith("## "):
            return None
        i += 1
    commands = []
    for line in lines[i + 1:]:
        if line.startswith("```"):
            return commands
        command = line.split("#", 1)[0].strip()
        if command:
            commands.append(command)
    return None


def check_quick_start(checkout):
    errors = []
    commands = quick_start_commands(checkout.read(README))
    if not commands:
        return [f"{README}: no sh block of commands under its '## Quick start' heading"]
    if not checkout.exists(CI_SCRIPT):
        return [f"{CI_SCRIPT} is missing: the quick start's commands cannot be compared with CI's"]
    ci_commands = commands_of_script(checkout.read(CI_SCRIPT))
    for command in ci_commands:
        if command not in commands:
            errors.append(f"{README}: CI runs '{command}' ({CI_SCRIPT}), which is not a quick-start command")
    # The scripts CI runs, and the command lines they run in turn.
    run_lines = list(ci_commands)
    for command in ci_commands:
        for word in command.split():
            if checkout.exists(word) and word != CI_SCRIPT:
                run_lines += commands_of_script(checkout.read(word))
    for command in commands:
        for word in command.split()[1:2]:
            if not checkout.exists(word):
                errors.append(f"{README}: the quick-start command '{command}' runs {word}, which is missing")
        pattern = re.compile(r"(^|\s)" + re.escape(command) + r"$")
        if not any(pattern.search(line) for line in run_lines):
            errors.append(f"{README}: the quick-start command '{command}' is run neither by {CI_SCRIPT} nor by "
                          "a script it runs")
    return errors


LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
CODE_SPAN = re.compile(r"`([^`]+)`")


def check_links_and_paths(checkout):
    errors = []
    anchors_of = {}

    def anchors(doc):
        if doc not in anchors_of:
            anchors_of[doc] = heading_anchors(checkout.read(doc))
        return anchors_of[doc]

    for doc in checkout.documents():
        folder = os.path.dirname(doc)
        for number, line in prose_lines(checkout.read(doc)):
            where = f"{doc}:{number}"
            for target in LINK.findall(line):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # a web address
                path, _, anchor = target.partition("#")
                linked = os.path.normpath(os.path.join(folder, path)).replace(os.sep, "/") if path else doc
                if linked.startswith("../") or linked == "..":
                    errors.append(f"{where}: the link {target} leads out of the checkout")
                    continue
                if not checkout.exists(linked):
                    errors.append(f"{where}: the link {target} leads to {linked}, which is missing")
                elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
                    errors.append(f"{where}: the link {target}: {linked} has no heading #{anchor}")
            for span in CODE_SPAN.findall(line):
                for word in span.split():
                    word = word.strip("\"'(),;:")
                    head = word.split("/")[0]
                    named = "/" in word and head in checkout.top_folders
                    if named and not checkout.exists(word):
                        errors.append(f"{where}: `{span}` names {word}, which is missing")
    return errors


def check_files_named(checkout):
    """Every source and test file is named in the developers' document, by its path or a pattern."""
    if not checkout.exists(DEVELOPING):
        return [f"{DEVELOPING} is missing"]
    named = set()
    for _, line in prose_lines(checkout.read(DEVELOPING)):
        for span in CODE_SPAN.findall(line):
            named.update(word.strip("\"'(),;:") for word in span.split())
    errors = []
    for name in checkout.files:
        if NOT_SOURCE.match(name):
            continue
        if not any(name == pattern.rstrip("/") or ("*" in pattern and fnmatch.fnmatchcase(name, pattern))
                   for pattern in named):
            errors.append(f"{DEVELOPING}: {name} is not named in 'Where each change goes'")
    return errors


def check(root, files_named=False):
    checkout = Checkout(root)
    if files_named:
        return check_files_named(checkout)
    return check_quick_start(checkout) + check_links_and_paths(checkout) + check_facts(checkout)


# The self-test: a small checkout made here, one fault put into it per case, and what the check must say.
GOOD = {
    ".ci/run": "#!/usr/bin/env bash\n# CI runs the README's test command.\nset -euo pipefail\n"
               "cd \"$(dirname \"$0\")/..\"\nbash scripts/test.sh\n",
    "scripts/test.sh": "set -e\nctest\nenv -u DISPLAY bash scripts/demo.sh\n",
    "scripts/demo.sh": "echo demo\n",
    "patcher/erf.cpp": "",
    "patcher/erf.h": "",
    "CMakeLists.txt": "",
    "README.md": "# Title\n\n## Quick start (Debian 12)\n\n```sh\n"
                 "bash scripts/demo.sh   # the demo\nbash scripts/test.sh   # every test\n```\n\n"
                 "See [the guide](docs/guide.md#the-switchers-messages), `patcher/erf.*` and `CMakeLists.txt`,\n"
                 "[the web](https://example.org/x), and `Translation/player-guide-ru.txt`.\n",
    "docs/guide.md": "# Guide\n\n## The switcher's messages\n\nBack to [the README](../README.md) and "
                     "[a heading](#guide), `scripts/test.sh`, `build/native/x`.\n\n```\ntests/gone.cpp\n```\n",
    "docs/developing.md": "`patcher/erf.*`, `CMakeLists.txt`, `.ci/run`, `scripts/test.sh` and `scripts/demo.sh`,\n"
                          "`tests/CMakeLists.txt`, `patcher/messages.h`, `switcher/messages_cp1251.h`,\n"
                          "`installer/setup.nsi`, `installer/player-guide-ru.txt`, `release/__main__.py`, `release/main.py`,\n`backup/saving.cpp`,\n"
                          "`tests/backup/*`: next runs \"setup again, then uninstall\" and \"uninstall again\".\n\n"
                          "## The programs at a glance\n\n```\nsavro2-russian-1.0-setup.exe runs gamebackup.exe;\n"
                          "explorer.exe starts langtoggle.exe, which runs pakmendi.exe\n```\n\n"
                          "## Tests by name\n\n| Test | What |\n|---|---|\n| `docs_commands` | the docs |\n"
                          "| `wine_setup`, `wine_stop`, `wine_cp1252_setup`, `wine_cp1252_stop` | the prefixes |\n",
    # The facts' sources, and the documents' copies of them.
    "tests/backup/backup_test.cpp": "{\"setup again, then uninstall\", {\"setup\", \"uninstall\"}},\n",
    "tests/backup/backup_power_cut_test.cpp": "{{\"uninstall again\", Next::kUninstall}}\n",
    "CMakeLists.txt": "add_executable(pakmendi main.cpp)\nadd_executable(gamebackup main.cpp)\n"
                      "foreach(program langtoggle langtoggle_probe)\n    add_executable(${program} WIN32 app.cpp)\n"
                      "endforeach()\n",
    "tests/CMakeLists.txt": "add_test(NAME docs_commands COMMAND check)\nadd_wine_prefix(wine wine.sh)\n"
                            "add_wine_prefix(wine_cp1252 wine-cp1252.sh)\n",
    "patcher/erf.h": "// The rules: docs/release.md, \"Its exit statuses\"; the reader in patcher/erf.cpp.\n"
                     "constexpr std::size_t kNameSize = 16;\n",
    "patcher/messages.h": "constexpr char kUsage[] =\n    \"Usage: pakmendi /p ARCHIVE\\n\"\n    \"Option: /p\\n\";\n"
                          "constexpr char kCantOpen[] = \"Can't open %s\\n\";\n",
    "docs/pakmendi.md": "# pakmendi\n\n```\nUsage: pakmendi /p ARCHIVE\nOption: /p\n```\n\n"
                        "| When | Output |\n|---|---|\n| no archive | `Can't open PATH` |\n",
    # "Ошибка замены.\nПовторите." in code page 1251
    "switcher/messages_cp1251.h": "constexpr char kFailed[] =\n"
                                  "    \"\\xCE\\xF8\\xE8\\xE1\\xEA\\xE0 \\xE7\\xE0\\xEC\\xE5\\xED\\xFB.\\n\"\n"
                                  "    \"\\xCF\\xEE\\xE2\\xF2\\xEE\\xF0\\xE8\\xF2\\xE5.\";\n",
    "installer/setup.nsi": "; Statuses: docs/release.md, \"Without the pages; the exit statuses\".\n"
                           "!define NOT_A_GAME_FOLDER 2\n!define BACKUP_PATH_TOO_LONG 6\n"
                           "MessageBox MB_OK \"В папке «$INSTDIR» нет игры.$\\r$\\nВыберите \\\n"
                           "другую папку.\"\n",
    "backup/saving.cpp": "report_.Line(\"Не удалось создать папку «\" + stage_ + \"».\");\n",
    "release/__main__.py": "print('''Usage: release PAYLOAD [--out DIR] [--programs DIR]\n\n"
                           "  --out DIR       where it goes\n"
                           "  --programs DIR  take langtoggle.exe and gamebackup.exe\n"
                           "                  from DIR\n"
                           "  --sign-pkcs12 FILE\n"
                           "                  sign langtoggle.exe and gamebackup.exe''')\n",
    "release/main.py": "def stopped(signum):\n    raise SystemExit(128 + signum)\n\n\ndef main(arguments):\n"
                       "    if not arguments:\n        return 2\n    return 1\n",
    "docs/release.md": "# Release\n\n## The release command\n\n`--out DIR` is where it writes, and `--programs DIR` takes "
                       "`langtoggle.exe` and `gamebackup.exe` from `DIR`. `--sign-pkcs12` signs.\n\n"
                       "Font names have at most 16 bytes.\n\n"
                       "### Signing\n\n`--sign-pkcs12 FILE` signs `langtoggle.exe` and `gamebackup.exe`.\n\n"
                       "### Its exit statuses\n\n| Status | Meaning |\n|---|---|\n| 0 | made |\n| 1 | not made |\n"
                       "| 2 | a wrong command line |\n| 128 + N | signal N |\n\n"
                       "## The setup program\n\n### Without the pages; the exit statuses\n\n"
                       "| Status | Meaning |\n|---|---|\n| 0 | installed |\n| 2 | not a game folder |\n",
    "docs/players.md": "# Players\n\n## The setup's boxes\n\n| When | Box |\n|---|---|\n"
                       "| not the game | \"В папке «…» нет игры.\" / \"Выберите другую папку.\" |\n\n"
                       "### The switcher's messages\n\n| When | Message |\n|---|---|\n"
                       "| it failed | \"Ошибка замены.\" / \"Повторите.\" |\n",
    "installer/player-guide-ru.txt": "Если появилось «Ошибка замены.\nПовторите.», выберите ещё раз.\n"
                                     "«В папке «…» нет игры. Выберите другую папку.» значит: не та папка.\n",
}


def replaced(path, old, new):
    def change(files):
        assert old in files[path], (path, old)
        files[path] = files[path].replace(old, new, 1)
    return change


def added(path, text):
    def change(files):
        files[path] = text
    return change


SELF_TEST_CASES = [
    # (what, change, check the files named, what the check must say; None: nothing)
    ("the documents as they should be", None, False, None),
    ("every file named", None, True, None),
    ("the test command changed in the README", replaced("README.md", "bash scripts/test.sh  ", "bash scripts/test.sh --quick"),
     False, "CI runs 'bash scripts/test.sh'"),
    ("CI runs another command", replaced(".ci/run", "bash scripts/test.sh", "bash scripts/ci.sh"), False,
     "CI runs 'bash scripts/ci.sh'"),
    ("the main job is no longer what the tests run",
     replaced("scripts/test.sh", "env -u DISPLAY bash scripts/demo.sh", "bash scripts/demo.sh --shipped"), False,
     "'bash scripts/demo.sh' is run neither"),
    ("a quick-start script gone", replaced("README.md", "bash scripts/demo.sh ", "bash scripts/show.sh "), False,
     "runs scripts/show.sh, which is missing"),
    ("no quick start", replaced("README.md", "## Quick start (Debian 12)", "## Getting going"), False,
     "no sh block of commands"),
    ("a link to a missing document", replaced("README.md", "docs/guide.md#", "docs/guides.md#"), False,
     "leads to docs/guides.md, which is missing"),
    ("a link to a missing heading", replaced("README.md", "#the-switchers-messages", "#messages"), False,
     "docs/guide.md has no heading #messages"),
    ("a link within the document to a missing heading", replaced("docs/guide.md", "(#guide)", "(#guides)"),
     False, "docs/guide.md has no heading #guides"),
    ("a link out of the checkout", replaced("docs/guide.md", "../README.md", "../../elsewhere/x.md"), False,
     "leads out of the checkout"),
    ("a path in backticks gone", replaced("docs/guide.md", "`scripts/test.sh`", "`scripts/tests.sh`"), False,
     "names scripts/tests.sh, which is missing"),
    ("a pattern that matches nothing", replaced("README.md", "`patcher/erf.*`", "`patcher/erf_check.*`"), False,
     "names patcher/erf_check.*, which is missing"),
    ("a folder gone", replaced("README.md", "`CMakeLists.txt`", "`CMakeLists.txt` and `patcher/old/`"), False,
     "names patcher/old/, which is missing"),
    ("a new source file not named", added("patcher/group.cpp", ""), True,
     "patcher/group.cpp is not named"),
    # Facts against their sources, and the stale claims once found, put back.
    ("--programs without the backup program",
     replaced("docs/release.md", "takes `langtoggle.exe` and `gamebackup.exe`", "takes `langtoggle.exe`"), False,
     "the sentence of `--programs DIR`: gamebackup.exe is not named"),
    ("the signed programs without the backup program",
     replaced("docs/release.md", "signs `langtoggle.exe` and `gamebackup.exe`", "signs `langtoggle.exe`"), False,
     "'Signing': gamebackup.exe is not named"),
    ("a bare pointer for the picture", replaced("docs/release.md", "`--sign-pkcs12` signs.", "The picture (below)."),
     False, "a bare (below) or (above)"),
    ("an entry name counted in characters", replaced("docs/release.md", "16 bytes", "16 characters"), False,
     "an entry name's limit is 16 bytes (patcher/erf.h), not characters"),
    ("a setup status the table lacks",
     replaced("installer/setup.nsi", "!define BACKUP", "!define NEWER 7\n!define BACKUP"), False,
     "status 7 (installer/setup.nsi) is not in the table"),
    ("a setup status the code lacks",
     replaced("docs/release.md", "| 2 | not a game folder |", "| 2 | no |\n| 9 | x |"), False,
     "status 9 is in the table but not in installer/setup.nsi"),
    ("a release status the table lacks", replaced("release/main.py", "return 2", "return 3"), False,
     "status 3 (release/main.py) is not in the table"),
    ("an option of --help not described", replaced("release/__main__.py", "  --out DIR ", "  --output DIR "), False,
     "the option --output of the release command's --help is not described"),
    ("an option described that --help lacks", replaced("docs/release.md", "`--out DIR`", "`--dest DIR`"), False,
     "`--dest` is not an option of the release command"),
    ("a switcher message changed in the code",
     replaced("switcher/messages_cp1251.h", "\\xCF\\xEE", "\\xCF\\xE5"), False,
     "(switcher/messages_cp1251.h) is not in the table"),
    ("the guide without a switcher message",
     replaced("installer/player-guide-ru.txt", "«Ошибка замены.", "«Ошибка."), False,
     "the switcher's message «Ошибка замены. Повторите.» is not in the guide"),
    ("the guide quoting a setup box wrongly",
     replaced("installer/player-guide-ru.txt", "Выберите другую папку.»", "Выберите папку игры.»"), False,
     "the quoted message \"В папке «…» нет игры. Выберите папку игры.\" is not a program's text"),
    ("the players' table quoting a box wrongly",
     replaced("docs/players.md", "\"Выберите другую папку.\"", "\"Укажите другую папку.\""), False,
     "docs/players.md: the quoted message \"Укажите другую папку.\""),
    ("the patcher's usage text left out", replaced("docs/pakmendi.md", "Option: /p\n", ""), False,
     "the patcher prints \"Option: /p\" (patcher/messages.h, kUsage)"),
    ("a line of the patcher left out", replaced("docs/pakmendi.md", "`Can't open PATH`", "`Cannot open PATH`"),
     False, "the patcher prints \"Can't open %s\""),
    ("a Wine fixture left out", replaced("docs/developing.md", ", `wine_cp1252_setup`", ""), False,
     "the test `wine_cp1252_setup` is not named"),
    ("a program in the picture that nothing builds",
     replaced("docs/developing.md", "runs pakmendi.exe", "runs pakmendi.exe and fontfix.exe"), False,
     "fontfix.exe is made by no build target"),
    ("a shipped program missing from the picture",
     replaced("docs/developing.md", "runs gamebackup.exe;", "runs;"), False, "gamebackup.exe is not in the picture"),
    ("a next run of the kill matrix misnamed",
     replaced("docs/developing.md", "\"setup again, then uninstall\"", "\"setup, uninstall\""), False,
     "the next run \"setup again, then uninstall\" (tests/backup/backup_test.cpp) is not named"),
    ("a claim once found false put back",
     replaced("docs/guide.md", "# Guide\n", "# Guide\n\nThe scripts never try 32-bit Wine on the host.\n"), False,
     "\"scripts never try 32-bit Wine\" is not so"),
    ("another claim once found false put back",
     replaced("docs/guide.md", "# Guide\n", "# Guide\n\nThe guest needs root.\n"), False,
     "is not so: a user who is not root makes the guest's image through sudo"),
    ("a comment naming a file that moved", replaced("patcher/erf.h", "patcher/erf.cpp", "patcher/unit/erf.cpp"),
     False, "patcher/erf.h: a comment names patcher/unit/erf.cpp, which is missing"),
    ("a comment pointing to a heading that moved",
     replaced("installer/setup.nsi", "\"Without the pages; the exit statuses\"", "\"For a translation team\""),
     False, "points to 'For a translation team' in docs/release.md"),
]


def self_test():
    failures = 0
    for what, change, files_named, expected in SELF_TEST_CASES:
        files = dict(GOOD)
        if change:
            change(files)
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            errors = check(root, files_named)
        if expected is None:
            ok = not errors
        else:
            ok = any(expected in error for error in errors)
        print(f"{'ok  ' if ok else 'FAIL'} {what}")
        if not ok:
            failures += 1
            print(f"     expected: {expected or 'nothing'}")
            for error in errors or ["(nothing)"]:
                print(f"     got: {error}")
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    files_named = len(argv) == 3 and argv[1] == "--files"
    if not (len(argv) == 2 or files_named) or argv[-1].startswith("--"):
        print("\n".join(["Usage:"] + __doc__.strip().splitlines()[2:5]), file=sys.stderr)
        return 2
    errors = check(argv[-1], files_named)
    for error in errors:
        print(error)
    if errors:
        return 1
    print("The documents agree with the checkout.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
