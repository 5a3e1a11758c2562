"""The release command's run, step by step: the command line, the checks made before anything is written (tools,
overlap, mount points, sizes), the lock on --out, what stopped runs left settled, the build, the payload checked
and staged with the release's own programs, signed, zipped and made into the setup program, each with its
SHA-256, and the swap into --out. Every message and exit status is the command's (docs/release.md, "Its exit
statuses"): 0 made, 1 no release made (the reason said), 2 a wrong command line, 128 and the number for a signal."""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from release import check_payload, checksums, guide, installer_paths, limits, lock, make_setup, make_zip, mounts
from release import options as command_line
from release import overlap, swap, tools

STOPPING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
NO_COMMIT_EPOCH = 315532800  # 1980-01-01, the first time a zip can hold


class Failed(Exception):
    """No release is made; the message (one line or more) says why."""


def say(text):
    print(text, flush=True)


def complain(text):
    print(text, file=sys.stderr, flush=True)


def _stop(signum, frame):
    raise SystemExit(128 + signum)


def wizard_image_problem(root, image):
    """Why the team's picture cannot serve on the setup program's pages, or "" (installer/make_wizard_image.py
    checks it, as it does for make_setup.sh)."""
    checked = subprocess.run([sys.executable, "-B", os.path.join(root, "installer", "make_wizard_image.py"),
                              "--check", image], stdout=subprocess.PIPE, text=True)
    return "" if checked.returncode == 0 else checked.stdout.strip()


def checks_before_writing(options, root):
    """What refuses a run before it writes anything; raises Failed."""
    if options.payload and not os.path.isdir(options.payload):
        raise Failed(f"release: the payload folder {options.payload} does not exist")
    missing = tools.missing_packages(options)
    if missing:
        raise Failed(f"release: missing tools; these Debian packages provide them: {' '.join(missing)}")
    if options.wizard_image:
        problem = wizard_image_problem(root, options.wizard_image)
        if problem:
            raise Failed(f"release: --wizard-image: {problem}")
    # A folder mounted below --out would be moved aside and removed with the old release.
    if os.path.isdir(options.out):
        shown = mounts.below(options.out)
        if shown:
            raise Failed("\n".join(f"release: the output folder {options.out} holds the mount point {point}; the "
                                   f"release would replace what it shows: choose an --out that holds none"
                                   for point in shown))
    if options.payload and overlap.overlap(options.payload, options.out):
        raise Failed(f"release: the payload {options.payload} and the output folder {options.out} overlap; choose an "
                     f"--out outside the payload that does not hold it")
    if options.payload:
        large = limits.too_large(options.payload)
        if large:
            raise Failed("\n".join([limits.message(path, size) for path, size in large] + ["release: refused"]))


class Run:
    def __init__(self, options, root):
        self.options = options
        self.root = root
        self.out = options.out
        self.scratch = None
        self.stage = None
        self.out_made = False
        self.lock_fd = None
        self.reach = swap.from_environment()

    def run(self, command, **keywords):
        """A program this run starts, sharing its lock."""
        pass_fds = () if self.lock_fd is None else (self.lock_fd,)
        return subprocess.run(command, pass_fds=pass_fds, **keywords)

    def cleanup(self):
        # On every exit, a signal's too: the stage is settled, and an --out this run made goes if it stayed empty.
        for number in STOPPING_SIGNALS:
            signal.signal(number, signal.SIG_IGN)
        try:
            if self.stage:
                swap.settle(self.stage, self.out, self.reach)
        except OSError as error:
            complain(f"release: {error}")
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
        if self.out_made:
            try:
                os.rmdir(self.out)
            except OSError:
                pass

    def go(self):
        try:
            self.scratch = tempfile.mkdtemp()
            for number in STOPPING_SIGNALS:
                signal.signal(number, _stop)
            self.make()
            return 0
        finally:
            self.cleanup()

    def lock_and_settle(self):
        # One run at a time per --out. A run that finds it held changes nothing; the holder then settles what
        # stopped runs left, each as this run's own stage, so that a signal meanwhile has it finished on the way out.
        fresh = not os.path.isdir(self.out)
        os.makedirs(self.out, exist_ok=True)
        try:
            self.lock_fd = lock.take(self.out)
        except lock.Held:
            raise Failed(f"release: another release is being made into {self.out}; this run stopped without "
                         f"changing anything") from None
        self.out_made = fresh
        self.reach("locked")
        for leftover in sorted(glob.glob(glob.escape(self.out) + "/.release-*/")):
            leftover = leftover.rstrip("/")
            if os.path.isdir(leftover) and not os.path.islink(leftover):
                self.stage = leftover
                swap.settle(self.stage, self.out, self.reach)
                self.stage = None

    def build_step(self, text, script):
        say(text)
        log = os.path.join(self.scratch, "build.log")
        with open(log, "wb") as output:
            done = self.run(["bash", "-c", script], cwd=self.root, stdout=output, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            with open(log, "rb") as output:
                sys.stderr.buffer.write(output.read())
            raise Failed("release: the build failed")

    def epoch(self):
        # Entry times, and the signing time: SOURCE_DATE_EPOCH, else the last commit's time, so the same sources
        # give the same zip and setup program.
        epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
        if not epoch:
            try:
                epoch = self.run(["git", "-C", self.root, "log", "-1", "--format=%ct"], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL).stdout.decode().strip()
            except OSError:
                epoch = ""
        if not epoch:
            epoch = str(NO_COMMIT_EPOCH)
            say("No SOURCE_DATE_EPOCH and no commit: the entries are dated 1980-01-01")
        return epoch

    def make(self):
        options, root = self.options, self.root
        self.lock_and_settle()
        if options.build:
            self.build_step("Building the release checks (about half a minute the first time)",
                            'cmake --preset native && cmake --build --preset native --parallel "$(nproc)" '
                            '--target make_sample check_payload')
            if not options.programs:
                self.build_step("Building the 32-bit programs (about a minute the first time)",
                                'cmake --preset win32 && cmake --build --preset win32 --parallel "$(nproc)" '
                                '--target langtoggle pakmendi gamebackup')
        tools_folder = f"{root}/build/native"
        programs = options.programs or f"{root}/build/win32"
        checker, sampler = f"{tools_folder}/check_payload", f"{tools_folder}/make_sample"
        for tool in (checker, sampler):
            if not os.access(tool, os.X_OK):
                raise Failed(f"release: {tool} is not built; run without --no-build")
        try:
            layout = check_payload.read_layout(checker)
        except check_payload.TooOld:
            raise Failed(f"release: {checker} is older than this script; run without --no-build") from None
        zip_name, setup_name = layout["zip"], layout["setup"]
        translation, switcher, patcher = layout["translation"], layout["switcher"], layout["patcher"]
        texture_sets = layout["texture_sets"].split()
        # The backup program goes into the setup program only, not into Translation.
        backup_program = f"{programs}/gamebackup.exe"
        for program in (f"{programs}/{switcher}", f"{programs}/{patcher}", backup_program):
            if not os.path.isfile(program):
                raise Failed(f"release: {program} is missing")
        # What the release puts into --out, each name swapped in with one rename.
        release_files = [translation, zip_name, zip_name + ".sha256", setup_name, setup_name + ".sha256"]

        payload = options.payload
        if options.sample:
            payload = f"{self.scratch}/sample"
            sys.stdout.flush()
            if self.run([sampler, "payload", payload]).returncode != 0:
                raise Failed(f"release: {sampler} failed")
            say("Using the built-in sample payload")

        self.stage = swap.make_stage(self.out, release_files)
        new = f"{self.stage}/{swap.NEW}"
        staged = f"{new}/{translation}"
        say("Checking the payload")
        checked = check_payload.check_and_stage(checker, payload, options.archive, staged,
                                                pass_fds=(self.lock_fd,))
        if checked < 0:
            checked = 128 - checked
        named = check_payload.status_name(layout, checked)
        if named != "accepted":
            raise Failed({
                "refused": "release: refused",
                "bad_usage": f"release: {checker} does not take this script's arguments; run without --no-build",
                "archive_unreadable": f"release: stopped before the payload was checked: the archive "
                                      f"{options.archive} can't be read",
                "stage_failed": f"release: the payload was accepted, but it could not be copied into {self.out}",
            }.get(named, f"release: {checker} failed (exit status {checked})"))
        # The 32-bit programs; copies the payload brought were left out by the checks.
        staged_programs = [f"{staged}/{switcher}"]
        shutil.copy(f"{programs}/{switcher}", staged_programs[0])
        for texture_set in texture_sets:
            staged_programs.append(f"{staged}/{texture_set}/{patcher}")
            shutil.copy(f"{programs}/{patcher}", staged_programs[-1])
        guide_source = guide.source(root)
        if guide_source:
            try:
                guide.stage(guide_source, staged)
            except guide.Refused as refusal:
                raise Failed(f"release: {refusal}") from None

        epoch = self.epoch()
        # The programs are signed where they lie in the stage, so that the zip and the setup program carry the
        # same signed copies. The password stays in its file: sign.sh hands osslsigncode the file's path.
        if options.signing:
            say("Signing the programs")
            environment = dict(os.environ, SIGN_PKCS12=options.pkcs12, SIGN_PASSWORD_FILE=options.password_file,
                               SOURCE_DATE_EPOCH=epoch)
            for program in staged_programs:
                if self.run(["bash", f"{root}/installer/sign.sh", program], env=environment).returncode != 0:
                    raise Failed(f"release: {program[len(new) + 1:]} could not be signed with {options.pkcs12}")
        say(f"Writing {zip_name}")
        make_zip.write(f"{new}/{zip_name}", new, translation, epoch)
        say(f"Writing {setup_name}")
        paths = f"{self.scratch}/paths.txt"
        try:
            installer_paths.write(layout, staged, paths)
        except installer_paths.ControlCharacter:
            complain(f"make_setup: a name in {staged} holds a control character")
            raise Failed("release: the setup program could not be made") from None
        if not make_setup.make(root, staged, f"{new}/{setup_name}", backup_program, checker, paths, epoch, options,
                               pass_fds=(self.lock_fd,)):
            raise Failed("release: the setup program could not be made")
        if guide_source:
            lacking = guide.missing_from(f"{new}/{zip_name}", translation, paths)
            if lacking:
                raise Failed(f"release: {guide.NAME} is missing from {' and '.join(lacking)}")
        checksums.write_beside(new, zip_name)
        checksums.write_beside(new, setup_name)
        self.reach("staged")

        swap.swap(self.stage, self.out, release_files, self.reach)
        out = self.out
        say(f"Release: {out}/{translation}")
        for name in (zip_name, setup_name):
            say(f"         {out}/{name} ({os.stat(f'{out}/{name}').st_size} bytes)")
            say(f"SHA-256: {checksums.read_hash(f'{out}/{name}.sha256')} (in {name}.sha256)")


def main(arguments):
    root = os.environ.get("RELEASE_ROOT") or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        options = command_line.parse(arguments, command_line.caller_folder(), root)
    except command_line.BadUsage as problem:
        complain(f"release: {problem}")
        complain(command_line.USAGE)
        return 2
    try:
        checks_before_writing(options, root)
        return Run(options, root).go()
    except Failed as failure:
        complain(str(failure))
        return 1
    except OSError as error:
        complain(f"release: {error}")
        return 1
