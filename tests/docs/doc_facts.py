"""The documents' facts, each compared with its one source in the checkout.

Each check takes the checkout (check_docs.Checkout) and returns its errors. A fact whose source cannot be found
is an error too: a moved source must take its check along.
"""
import os
import re
import subprocess
import sys

RELEASE_DOC = "docs/release.md"
PLAYERS_DOC = "docs/players.md"
DEVELOPING_DOC = "docs/developing.md"
PAKMENDI_DOC = "docs/pakmendi.md"
GUIDE = "installer/player-guide-ru.txt"
SETUP_SCRIPT = "installer/setup.nsi"
RELEASE_MAIN = "release/main.py"
SWITCHER_MESSAGES = "switcher/messages_cp1251.h"
PATCHER_MESSAGES = "patcher/messages.h"
ARCHIVE_FORMAT = "patcher/erf.h"
# The programs a release ships, each a build target, each in the developers' picture.
SHIPPED_PROGRAMS = ("langtoggle", "pakmendi", "gamebackup")
# Programs of the picture that no build target makes: the setup program (named by version), its uninstaller,
# and Windows' shell, which starts what the finish page offers.
NOT_BUILT = re.compile(r"^(uninstall|[\w.-]*-setup|explorer)$")
GLANCE_HEADING = "The programs at a glance"
SOURCE_SUFFIXES = (".cpp", ".h", ".py", ".sh", ".nsi", ".cmake", ".txt.in", ".in")


def prose_lines(text):
    """The lines outside fenced code blocks, with their numbers."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def section(text, heading):
    """The lines under the heading (its text, any level), up to the next heading of its level or above; None
    when there is no such heading."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        match = re.match(r"^(#{1,6})\s+(.*?)\s*$", line)
        if match and match.group(2) == heading:
            level = len(match.group(1))
            end = i + 1
            while end < len(lines):
                other = re.match(r"^(#{1,6})\s", lines[end])
                if other and len(other.group(1)) <= level:
                    break
                end += 1
            return lines[i + 1:end]
    return None


def table_rows(lines):
    """The cells of each row of the tables in lines, the header's and the rule's left out."""
    rows = []
    for line in lines:
        if not line.startswith("|") or re.match(r"^\|[\s|:-]+\|$", line):
            continue
        rows.append([cell.strip() for cell in line.strip().strip("|").split("|")])
    return [row for row in rows if not (row and row[0] in ("Status", "When", "Test", "Change"))]


def squeeze(text):
    return re.sub(r"\s+", " ", text).strip()


def c_string_literals(text):
    """name -> the bytes of each `constexpr char name[] = "..." "...";` in a header."""
    found = {}
    for match in re.finditer(r'constexpr\s+char\s+(\w+)\[\]\s*=\s*((?:\s*"(?:[^"\\]|\\.)*")+)\s*;', text):
        data = bytearray()
        for piece in re.findall(r'"((?:[^"\\]|\\.)*)"', match.group(2)):
            i = 0
            while i < len(piece):
                if piece[i] == "\\":
                    kind = piece[i + 1]
                    if kind == "x":
                        digits = re.match(r"[0-9A-Fa-f]{1,2}", piece[i + 2:]).group(0)
                        data.append(int(digits, 16))
                        i += 2 + len(digits)
                        continue
                    data += {"n": b"\n", "t": b"\t", '"': b'"', "\\": b"\\", "'": b"'"}[kind]
                    i += 2
                    continue
                data += piece[i].encode("utf-8")
                i += 1
        found[match.group(1)] = bytes(data)
    return found


def need(checkout, *paths):
    """The errors for sources or documents a fact needs that are missing."""
    return [f"{path} is missing: a fact of the documents is compared with it" for path in paths
            if not checkout.exists(path)]


# ---- Exit statuses ----

def status_column(lines):
    return [row[0] for row in table_rows(lines) if row and re.match(r"^(\d+|128 \+ N)$", row[0])]


def compare_statuses(doc, heading, documented, defined, source):
    errors = []
    for status in sorted(set(defined) - set(documented)):
        errors.append(f"{doc}, '{heading}': status {status} ({source}) is not in the table")
    for status in sorted(set(documented) - set(defined)):
        errors.append(f"{doc}, '{heading}': status {status} is in the table but not in {source}")
    return errors


def check_status_table(checkout, heading, source, defined_in):
    """The table under heading in docs/release.md against the statuses defined_in(source text) gives."""
    missing = need(checkout, RELEASE_DOC, source)
    if missing:
        return missing
    lines = section(checkout.read(RELEASE_DOC), heading)
    if lines is None:
        return [f"{RELEASE_DOC} has no heading '{heading}'"]
    defined = {"0"} | defined_in(checkout.read(source))
    return compare_statuses(RELEASE_DOC, heading, status_column(lines), defined, source)


def setup_statuses(script):
    return {value for name, value in re.findall(r"(?m)^!define ([A-Z_]+) (\d+)\s*$", script)
            if not name.startswith("BACKUP_")}


def release_statuses(code):
    statuses = set(re.findall(r"\breturn (\d+)\b", code[code.find("def main("):]))
    return statuses | {"128 + N"} if re.search(r"128 \+ signum", code) else statuses


def check_setup_statuses(checkout):
    return check_status_table(checkout, "Without the pages; the exit statuses", SETUP_SCRIPT, setup_statuses)


def check_release_statuses(checkout):
    return check_status_table(checkout, "Its exit statuses", RELEASE_MAIN, release_statuses)


# ---- The release command's options, against its --help ----

def release_help(checkout):
    result = subprocess.run([sys.executable, "-B", "-m", "release", "--help"], cwd=checkout.root,
                            capture_output=True, text=True, env=dict(os.environ, RELEASE_ROOT=checkout.root))
    return result.stdout if result.returncode == 0 else None


def help_entries(text):
    """option -> the text of its entry in the help (the option's line and the lines indented under it)."""
    entries, current = {}, None
    for line in text.splitlines():
        match = re.match(r"^  (--[a-z][\w-]*)", line)
        if match:
            current = match.group(1)
            entries[current] = line
        elif current and line.startswith("      "):
            entries[current] += " " + line.strip()
        else:
            current = None
    return entries


OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")


def check_release_options(checkout):
    missing = need(checkout, RELEASE_DOC, "release/__main__.py")
    if missing:
        return missing
    text = release_help(checkout)
    if text is None:
        return ["the release command's --help failed: its options cannot be compared with docs/release.md"]
    in_help = set(OPTION.findall(text)) | {"--help"}
    doc = checkout.read(RELEASE_DOC)
    lines = section(doc, "The release command") or []
    in_doc = set()
    for line in lines:
        for span in re.findall(r"`([^`]+)`", line):
            in_doc |= set(OPTION.findall(span))
    errors = [f"{RELEASE_DOC}: the option {option} of the release command's --help is not described"
              for option in sorted(in_help - in_doc - {"--help"})]
    errors += [f"{RELEASE_DOC}: `{option}` is not an option of the release command (see its --help)"
               for option in sorted(in_doc - in_help)]
    entries = help_entries(text)
    # What --programs takes and what signing signs: the help's list, every name in the document too.
    named = {
        "--programs": ("--programs", "the sentence of `--programs DIR`",
                       [squeeze(s) for s in re.split(r"(?<=\.)\s", squeeze(" ".join(lines)))
                        if "`--programs DIR`" in s]),
        "--sign-pkcs12": ("--sign-pkcs12", "'Signing'", [squeeze(" ".join(section(doc, "Signing") or []))]),
    }
    for option, (_, where, texts) in named.items():
        programs = set(re.findall(r"\b[\w-]+\.exe\b", entries.get(option, "")))
        if not programs:
            errors.append(f"the release command's --help names no program for {option}")
        for program in sorted(programs):
            if not any(program in t for t in texts):
                errors.append(f"{RELEASE_DOC}, {where}: {program} is not named ({option} in --help names it)")
    return errors


# ---- Names of the archive's entries ----

def check_name_limit(checkout):
    missing = need(checkout, ARCHIVE_FORMAT)
    if missing:
        return missing
    size = re.search(r"kNameSize\s*=\s*(\d+)", checkout.read(ARCHIVE_FORMAT))
    if not size:
        return [f"{ARCHIVE_FORMAT}: kNameSize is gone: the documents' name limit cannot be compared"]
    errors = []
    for doc in checkout.documents() + [GUIDE]:
        if not checkout.exists(doc):
            continue
        for number, line in enumerate(checkout.read(doc).splitlines(), 1):
            for match in re.finditer(r"\b(?:at most|longer than|up to|more than) %s (\w+)" % size.group(1), line):
                if match.group(1) != "bytes":
                    errors.append(f"{doc}:{number}: an entry name's limit is {size.group(1)} bytes "
                                  f"({ARCHIVE_FORMAT}), not {match.group(1)}")
    return errors


# ---- Messages ----

def switcher_messages(checkout):
    """Each message of the switcher as its two lines."""
    return [tuple(data.decode("cp1251").split("\n", 1))
            for data in c_string_literals(checkout.read(SWITCHER_MESSAGES)).values()]


def check_switcher_messages(checkout):
    heading = "The switcher's messages"
    missing = need(checkout, PLAYERS_DOC, SWITCHER_MESSAGES, GUIDE)
    if missing:
        return missing
    lines = section(checkout.read(PLAYERS_DOC), heading)
    if lines is None:
        return [f"{PLAYERS_DOC} has no heading '{heading}'"]
    documented = set()
    for row in table_rows(lines):
        cell = row[-1]
        if cell.startswith('"') and cell.endswith('"') and '" / "' in cell:
            first, second = cell[1:-1].split('" / "', 1)
            documented.add((first, second))
    messages = set(switcher_messages(checkout))
    errors = [f"{PLAYERS_DOC}, '{heading}': the message \"{a}\" / \"{b}\" ({SWITCHER_MESSAGES}) is not in the table"
              for a, b in sorted(messages - documented)]
    errors += [f"{PLAYERS_DOC}, '{heading}': \"{a}\" / \"{b}\" is no message of {SWITCHER_MESSAGES}"
               for a, b in sorted(documented - messages)]
    guide = squeeze(checkout.read(GUIDE))
    errors += [f"{GUIDE}: the switcher's message «{a} {b}» is not in the guide as the program shows it"
               for a, b in sorted(messages) if f"«{a} {b}»" not in guide]
    return errors


def program_texts(checkout):
    """Every text the setup program, the backup program and the switcher show, on one line, with "…" where
    the program puts a value of its own."""
    texts = []
    if checkout.exists(SETUP_SCRIPT):
        nsis = checkout.read(SETUP_SCRIPT)
        nsis = re.sub(r"\\\n", "", nsis)
        nsis = nsis.replace("$\\r$\\n", " ").replace('$\\"', '"')
        nsis = re.sub(r"\$\([^)]*\)|\$\{[^}]*\}|\$\w+", "…", nsis)
        texts.append(nsis)
    for name in checkout.files:
        if name.startswith("backup/") and name.endswith(".cpp"):
            code = checkout.read(name)
            code = re.sub(r'"\s*\+?\s*\n\s*"', "", code)
            code = re.sub(r'"\s*\+[^";]*?\+\s*"', "…", code)
            texts.append(code)
    if checkout.exists(SWITCHER_MESSAGES):
        texts += [f"{a} {b}" for a, b in switcher_messages(checkout)]
    return squeeze("\n".join(texts))


def guillemet_quotes(text):
    """The «…» quotes of a text, nested ones kept inside the outer."""
    quotes, depth, start = [], 0, 0
    for i, char in enumerate(text):
        if char == "«":
            if depth == 0:
                start = i + 1
            depth += 1
        elif char == "»" and depth:
            depth -= 1
            if depth == 0:
                quotes.append(text[start:i])
    return quotes


def is_message(quote):
    """A quoted sentence in Russian: a text a program shows, as opposed to a button's or a folder's name."""
    return re.search(r"[А-Яа-яЁё]", quote) and re.search(r"[.!?]$", quote.strip())


def check_quoted_messages(checkout):
    """Every message the players' documents quote is one the programs show, word for word ("…" standing for
    what the program fills in)."""
    missing = need(checkout, SETUP_SCRIPT, SWITCHER_MESSAGES)
    if missing:
        return missing
    corpus = program_texts(checkout)
    quoted = []
    if checkout.exists(GUIDE):
        quoted += [(GUIDE, q) for q in guillemet_quotes(squeeze(checkout.read(GUIDE))) if is_message(q)]
    if checkout.exists(PLAYERS_DOC):
        for row in table_rows(checkout.read(PLAYERS_DOC).splitlines()):
            for cell in row:
                if cell.startswith('"') and cell.endswith('"') and len(cell) > 2:
                    quoted += [(PLAYERS_DOC, part) for part in cell[1:-1].split('" / "') if is_message(part)]
    errors = []
    for doc, quote in quoted:
        for fragment in re.split(r"…|\.\.\.", squeeze(quote)):
            fragment = fragment.strip()
            if len(fragment) >= 10 and fragment not in corpus:
                errors.append(f"{doc}: the quoted message \"{squeeze(quote)}\" is not a program's text "
                              f"(\"{fragment}\" is in none)")
                break
    return errors


def check_patcher_lines(checkout):
    """docs/pakmendi.md holds every line the patcher prints: its usage text as printed, every other line with
    its values written in capitals."""
    missing = need(checkout, PAKMENDI_DOC, PATCHER_MESSAGES)
    if missing:
        return missing
    doc = checkout.read(PAKMENDI_DOC)
    errors = []
    for name, data in c_string_literals(checkout.read(PATCHER_MESSAGES)).items():
        text = data.decode("utf-8")
        for line in text.splitlines():
            if not line.strip() or line == "%s":
                continue
            pattern = re.escape(line).replace("%s", "[A-Z][A-Z_]*")
            if not re.search(pattern, doc):
                errors.append(f"{PAKMENDI_DOC}: the patcher prints \"{line}\" ({PATCHER_MESSAGES}, {name}), "
                              "which the page does not show")
    return errors


# ---- Programs and tests, against the build ----

def build_targets(checkout):
    targets = set()
    for name in checkout.files:
        if not name.endswith("CMakeLists.txt") or name.startswith("tests/"):
            continue
        text = checkout.read(name)
        for target in re.findall(r"add_executable\(\s*([\w${}]+)", text):
            if target.startswith("${"):
                variable = target[2:-1]
                for values in re.findall(r"foreach\(\s*%s\s+([^)]*)\)" % re.escape(variable), text):
                    targets.update(values.split())
            else:
                targets.add(target)
    return targets


def check_programs_at_a_glance(checkout):
    missing = need(checkout, DEVELOPING_DOC)
    if missing:
        return missing
    lines = section(checkout.read(DEVELOPING_DOC), GLANCE_HEADING)
    if lines is None:
        return [f"{DEVELOPING_DOC} has no heading '{GLANCE_HEADING}'"]
    picture = "\n".join(lines)
    targets = build_targets(checkout)
    errors = []
    for program in sorted(set(re.findall(r"\b([\w-]+(?:\.[\w-]+)*)\.exe\b", picture))):
        if program not in targets and not NOT_BUILT.match(program):
            errors.append(f"{DEVELOPING_DOC}, '{GLANCE_HEADING}': {program}.exe is made by no build target")
    for program in SHIPPED_PROGRAMS:
        if program not in targets:
            errors.append(f"no build target makes {program}, which the release ships")
        if f"{program}.exe" not in picture:
            errors.append(f"{DEVELOPING_DOC}, '{GLANCE_HEADING}': {program}.exe is not in the picture")
    return errors


def registered_tests(checkout):
    """The tests CMake registers under a name of their own: add_test's literal names, and each Wine prefix's
    fixture pair."""
    names = set()
    for name in checkout.files:
        if not (name.endswith("CMakeLists.txt") or name.endswith(".cmake")):
            continue
        text = checkout.read(name)
        names.update(re.findall(r"add_test\(\s*NAME\s+([A-Za-z][\w.]*)\b", text))
        for fixture in re.findall(r"(?<!function\()\badd_wine_(?:fixture|prefix)\(\s*([a-z]\w*)", text):
            names.update({f"{fixture}_setup", f"{fixture}_stop"})
    return names


def check_tests_named(checkout):
    missing = need(checkout, DEVELOPING_DOC)
    if missing:
        return missing
    spans = set()
    for _, line in prose_lines(checkout.read(DEVELOPING_DOC)):
        for span in re.findall(r"`([^`]+)`", line):
            spans.update(word.strip(",;") for word in span.split())
    return [f"{DEVELOPING_DOC}: the test `{test}` is not named in 'Tests by name'"
            for test in sorted(registered_tests(checkout) - spans)]


# ---- The backup program's kill and power-cut matrices ----

KILL_MATRICES = ("tests/backup/backup_test.cpp", "tests/backup/backup_power_cut_test.cpp")


def check_next_runs(checkout):
    """The developers' document names the runs a player makes next in the kill and power-cut matrices as the
    tests name them."""
    missing = need(checkout, DEVELOPING_DOC, *KILL_MATRICES)
    if missing:
        return missing
    doc = squeeze(checkout.read(DEVELOPING_DOC))
    errors = []
    for source in KILL_MATRICES:
        for name in re.findall(r'\{"([^"]+)",\s*(?:\{"|Next::)', checkout.read(source)):
            if f'"{name}"' not in doc:
                errors.append(f"{DEVELOPING_DOC}: the next run \"{name}\" ({source}) is not named as the test names it")
    return errors


# ---- Pointers ----

def comment_text(name, text):
    """What a source file says in comments (a Python file whole: its docstrings are its comments)."""
    if name.endswith(".py"):
        return text
    marker = {".nsi": ";", ".sh": "#", ".cmake": "#", "CMakeLists.txt": "#"}
    mark = next((m for suffix, m in marker.items() if name.endswith(suffix)), "//")
    said = []
    for line in text.splitlines():
        at = line.find(mark)
        if at >= 0 and (mark != "#" or at == 0 or line[at - 1] in " \t"):
            said.append(line[at + len(mark):])
    return "\n".join(said)


def check_source_pointers(checkout):
    """A path that a source file's comments name exists, and a document they point into has the heading
    named ("docs/release.md, "Its exit statuses"")."""
    errors = []
    tops = "|".join(sorted(map(re.escape, checkout.top_folders)))
    if not tops:
        return errors
    path = re.compile(r"(?<![\w$./{}-])((?:%s)/[\w./*-]*[\w*])" % tops)
    pointer = re.compile(r"\b(README(?:\.md)?|docs/[\w-]+\.md)(?:'s)?,?\s+\"([^\"]+)\"")
    for name in checkout.files:
        if not (name.endswith(SOURCE_SUFFIXES) or name.endswith("CMakeLists.txt")) or name.startswith("tests/docs/"):
            continue
        try:
            said = comment_text(name, checkout.read(name))
        except UnicodeDecodeError:
            continue
        for word in path.findall(said):
            if not word.startswith("build/") and not checkout.exists(word.rstrip(".")):
                errors.append(f"{name}: a comment names {word}, which is missing")
        for doc, heading in pointer.findall(squeeze(re.sub(r"(?m)^\s*(#|//|;)", " ", said))):
            doc = "README.md" if doc.startswith("README") else doc
            if not checkout.exists(doc):
                errors.append(f"{name}: a comment points into {doc}, which is missing")
            elif section(checkout.read(doc), squeeze(heading)) is None:
                errors.append(f"{name}: a comment points to '{squeeze(heading)}' in {doc}, which has no such heading")
    return errors


def check_bare_pointers(checkout):
    """"(below)" and "(above)" lead nowhere: the documents link the heading meant."""
    errors = []
    for doc in checkout.documents():
        for number, line in prose_lines(checkout.read(doc)):
            if re.search(r"\((?:see )?(?:below|above)\)", line):
                errors.append(f"{doc}:{number}: a bare (below) or (above): link the heading meant")
    return errors


# Claims once found false that no source can be compared with: each with what is true instead.
KNOWN_FALSE = [
    (re.compile(r"scripts\s+never\s+try\s+32-bit\s+Wine"),
     "the demo runs the release's programs under the host's 32-bit Wine where wine32 is installed (scripts/demo.sh)"),
    (re.compile(r"(?:the\s+)?guest(?:'s\s+image)?\s+(?:needs|must\s+be\s+built\s+as|is\s+built\s+only\s+as)\s+root"),
     "a user who is not root makes the guest's image through sudo (tests/vm32/guest.sh)"),
]


def check_known_false(checkout):
    errors = []
    for doc in checkout.documents():
        text = squeeze(checkout.read(doc))
        for claim, truth in KNOWN_FALSE:
            if claim.search(text):
                errors.append(f"{doc}: \"{claim.search(text).group(0)}\" is not so: {truth}")
    return errors


CHECKS = [
    check_setup_statuses,
    check_release_statuses,
    check_release_options,
    check_name_limit,
    check_switcher_messages,
    check_quoted_messages,
    check_patcher_lines,
    check_programs_at_a_glance,
    check_tests_named,
    check_next_runs,
    check_source_pointers,
    check_bare_pointers,
    check_known_false,
]


def check_facts(checkout):
    errors = []
    for fact in CHECKS:
        errors += fact(checkout)
    return errors
