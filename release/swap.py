"""How a new release replaces the last one in --out, and how what a stopped run left is settled.

The release is made in a fresh hidden folder inside --out, the stage (.release-XXXXXX). Before anything else
the stage records the names the release puts into --out (STAGE/names); the new release lies complete in
STAGE/new. The swap writes those names into the journal STAGE/journal; while the journal exists the swap is
under way, and settle undoes it. First each old name goes into STAGE/old, then each new one into --out, each
with one rename, so that --out never holds parts of both releases; removing the journal commits the swap.

Settling removes only what the stage records: the recorded names in STAGE/new and STAGE/old, the record and the
journal, then the stage's empty folders. Nothing is removed through a link (a link is removed itself), nor below
a mount point or on another device: what cannot be removed so is left alone, with a note, and so is a stage
holding anything else (an earlier release command's, say).

For the tests: RELEASE_TEST_SIGNAL=SIGNAL:STEP makes the run send itself SIGNAL when it reaches STEP, and
RELEASE_TEST_STEPS=FILE lists in FILE the steps it reaches (from_environment)."""
import errno
import os
import signal
import stat
import sys
import tempfile

from release import mounts

RECORD = "names"
JOURNAL = "journal"
NEW = "new"
OLD = "old"
# Everything a stage of this command may hold; the .new files are the record and the journal being written.
KNOWN = {RECORD, RECORD + ".new", JOURNAL, JOURNAL + ".new", NEW, OLD}


class LeftAlone(Exception):
    """Settling stopped short of removing the stage; the message says why."""


def from_environment():
    """The steps' hook the environment asks for: a function of the step's name."""
    steps_file = os.environ.get("RELEASE_TEST_STEPS", "")
    hook = os.environ.get("RELEASE_TEST_SIGNAL", "")
    signal_name, _, at = hook.partition(":")

    def reach(step):
        if steps_file:
            with open(steps_file, "a", encoding="utf-8") as steps:
                steps.write(step + "\n")
        if hook and at == step:
            os.kill(os.getpid(), getattr(signal, "SIG" + signal_name))

    return reach


def present(path):
    return os.path.lexists(path)


def _write_lines(path, names):
    """PATH holds NAMES, one a line, or is not there: written aside, then renamed."""
    with open(path + ".new", "w", encoding="utf-8", errors="surrogateescape") as lines:
        lines.write("".join(name + "\n" for name in names))
    os.rename(path + ".new", path)


def _read_lines(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as lines:
        text = lines.read()
    return text.split("\n")[:-1] if text.endswith("\n") else (text.split("\n") if text else [])


def make_stage(out, names):
    """A fresh stage in OUT recording NAMES, with its empty STAGE/new; returns its path."""
    stage = tempfile.mkdtemp(prefix=".release-", dir=out)
    _write_lines(os.path.join(stage, RECORD), names)
    os.mkdir(os.path.join(stage, NEW))
    return stage


def swap(stage, out, names, reach):
    os.mkdir(os.path.join(stage, OLD))
    _write_lines(os.path.join(stage, JOURNAL), names)
    reach("journal")
    for name in names:
        if present(os.path.join(out, name)):
            os.rename(os.path.join(out, name), os.path.join(stage, OLD, name))
        reach(f"aside:{name}")
    for name in names:
        os.rename(os.path.join(stage, NEW, name), os.path.join(out, name))
        reach(f"in:{name}")
    os.remove(os.path.join(stage, JOURNAL))
    reach("committed")


def _sound(name):
    return name not in ("", ".", "..") and "/" not in name


def remove(path, device, points):
    """Removes PATH without following a link or leaving DEVICE, or crossing a mount point in POINTS.
    Raises LeftAlone (after removing what it could) where it stops."""
    st = os.lstat(path)
    # The path itself, not what a link there points to.
    real = os.path.join(os.path.realpath(os.path.dirname(path)), os.path.basename(path))
    if st.st_dev != device or real in points:
        raise LeftAlone(f"{path} is a mount point")
    if not stat.S_ISDIR(st.st_mode):
        os.remove(path)
        return
    stopped = None
    with os.scandir(path) as entries:
        names = [entry.name for entry in entries]
    for name in names:
        try:
            remove(os.path.join(path, name), device, points)
        except LeftAlone as error:
            stopped = stopped or error
    if stopped:
        raise stopped
    os.rmdir(path)


def settle(stage, out, reach, note=None):
    """Leaves OUT with a whole release after the run that made STAGE stopped, and removes STAGE. Without a
    journal, OUT is as that run found it or holds its new release whole, and STAGE holds nothing to keep. With
    one, each name goes back, last first: a name whose new copy left STAGE/new is the new one in OUT and returns
    there, then the old one returns from STAGE/old. The journal goes before the rest of STAGE, and each step is
    one rename, so a settle cut short is simply done again by the next run. Notes what it leaves alone."""
    note = note or (lambda text: print(text, file=sys.stderr, flush=True))
    held = os.listdir(stage)
    unknown = [name for name in held if name not in KNOWN]
    if unknown:
        note(f"release: left alone {stage} (it holds{''.join(' ' + name for name in unknown)}): an interrupted "
             f"run of an earlier release command left it, and it may hold the previous release")
        return
    journal = os.path.join(stage, JOURNAL)
    if os.path.isfile(journal):
        names = _read_lines(journal)
        for name in names:
            if not _sound(name):
                note(f"release: left alone {stage}: its journal names \"{name}\", not a name in --out")
                return
        for name in reversed(names):
            if not present(os.path.join(stage, NEW, name)) and present(os.path.join(out, name)):
                os.rename(os.path.join(out, name), os.path.join(stage, NEW, name))
            if present(os.path.join(stage, OLD, name)):
                os.rename(os.path.join(stage, OLD, name), os.path.join(out, name))
            reach(f"undo:{name}")
        os.remove(journal)
    record = os.path.join(stage, RECORD)
    names = _read_lines(record) if os.path.isfile(record) else []
    if not all(_sound(name) for name in names):
        note(f"release: left alone {stage}: its record of names is damaged")
        return
    device = os.lstat(stage).st_dev
    points = mounts.mount_points()
    try:
        for folder in (NEW, OLD):
            for name in names:
                if present(os.path.join(stage, folder, name)):
                    remove(os.path.join(stage, folder, name), device, points)
            if present(os.path.join(stage, folder)):
                os.rmdir(os.path.join(stage, folder))
        for name in (JOURNAL + ".new", RECORD + ".new", RECORD):
            if present(os.path.join(stage, name)):
                os.remove(os.path.join(stage, name))
        os.rmdir(stage)
    except LeftAlone as error:
        note(f"release: left alone {stage}: {error}, and what it shows is kept")
    except OSError as error:
        if error.errno not in (errno.ENOTEMPTY, errno.EEXIST):
            raise
        note(f"release: left alone {stage}: it holds what this command did not write there")
