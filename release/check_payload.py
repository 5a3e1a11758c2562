"""check_payload, the release checks built from tools/: the layout's names it prints, its exit statuses (named
there once, in tools/check_payload.cpp, and printed by --layout), and the run that checks and stages a payload."""
import subprocess

STATUS_NAMES = ("accepted", "refused", "bad_usage", "archive_unreadable", "stage_failed")


class TooOld(Exception):
    """The tool prints no layout this command can use: it was built from older sources."""


def read_layout(tool):
    """The "key value" lines of `TOOL --layout` as a dict; statuses under "status" as name -> number."""
    try:
        done = subprocess.run([tool, "--layout"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    except (OSError, subprocess.CalledProcessError) as error:
        raise TooOld(tool) from error
    layout = {}
    for line in done.stdout.decode("utf-8", "surrogateescape").splitlines():
        key, _, value = line.partition(" ")
        layout[key] = value
    try:
        layout["status"] = {name: int(layout[f"status_{name}"]) for name in STATUS_NAMES}
        for key in ("setup_backup", "setup_uninstaller", "setup_stage_new", "setup_stage_old"):
            layout[key]  # noqa: B018 (present, or the tool is older)
    except (KeyError, ValueError) as error:
        raise TooOld(tool) from error
    return layout


def status_name(layout, status):
    """The name check_payload gives its exit STATUS, or None for one it does not name."""
    for name, number in layout["status"].items():
        if number == status:
            return name
    return None


def check_and_stage(tool, payload, archive, stage, pass_fds=()):
    """Runs the checks on PAYLOAD (against ARCHIVE when given) and copies it into STAGE; its exit status."""
    command = [tool, payload] + (["--archive", archive] if archive else []) + ["--stage", stage]
    return subprocess.run(command, pass_fds=pass_fds).returncode
