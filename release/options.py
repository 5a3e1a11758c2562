"""The release command's command line: its usage, --help, and the checks of each value. A wrong command line
exits with 2, naming what is wrong above the usage line."""
import os
import sys
from dataclasses import dataclass

USAGE = ("Usage: scripts/release.sh PAYLOAD|--sample [--archive qelt_tex_gui.erf] [--out DIR] [--programs DIR] "
         "[--no-build] [--publisher NAME] [--url URL] [--wizard-image FILE] "
         "[--sign-pkcs12 FILE --sign-password-file FILE]")

HELP = f"""{USAGE}

  PAYLOAD         the team's payload folder: the two talk tables and the two texture sets, each with its fonts
  --sample        the built-in sample payload instead of one of yours
  --archive ERF   the game's qelt_tex_gui.erf: the fonts are matched against its entries
  --out DIR       where the Translation folder, the zip and the setup program go (default: build/release in
                  the project)
  --programs DIR  take langtoggle.exe, pakmendi.exe and gamebackup.exe (which only the setup program carries)
                  from DIR instead of building them
  --no-build      build nothing: take the tools and programs as they were last built
  --publisher NAME
                  the team's name, shown by Windows in the setup program's properties and list of programs
  --url URL       the team's web address, shown by Windows in the list of programs
  --wizard-image FILE
                  the picture on the setup program's welcome and finish pages: a BMP of 164 x 314 pixels,
                  uncompressed, 24 bits per pixel (default: the project's own)
  --sign-pkcs12 FILE --sign-password-file FILE
                  sign langtoggle.exe, each pakmendi.exe, gamebackup.exe, the setup program and its uninstaller with the
                  code-signing certificate and key in the PKCS#12 FILE; its password is read from the
                  password FILE only (needs osslsigncode)

Relative paths are taken from the folder the command is run from.
"""

# Options that take a value: the field it sets, and whether it is a path (taken from the caller's folder).
VALUED = {"--archive": ("archive", True), "--out": ("out", True), "--programs": ("programs", True),
          "--publisher": ("publisher", False), "--url": ("url", False), "--wizard-image": ("wizard_image", True),
          "--sign-pkcs12": ("pkcs12", True), "--sign-password-file": ("password_file", True)}


@dataclass
class Options:
    payload: str = ""
    sample: bool = False
    archive: str = ""
    out: str = ""
    programs: str = ""
    build: bool = True
    publisher: str = ""
    url: str = ""
    wizard_image: str = ""
    pkcs12: str = ""
    password_file: str = ""

    @property
    def signing(self):
        return bool(self.pkcs12)


class BadUsage(Exception):
    pass


def caller_folder():
    """The folder the command was run from, as the shell names it (links in it kept)."""
    shown = os.environ.get("PWD", "")
    try:
        if os.path.isabs(shown) and os.path.samestat(os.stat(shown), os.stat(".")):
            return shown
    except OSError:
        pass
    return os.getcwd()


def absolute(path, caller):
    return path if path.startswith("/") else f"{caller}/{path}"


def has_script_characters(text):
    """A quote, a dollar sign or a control character: the installer's script would read it as script."""
    return any(c in '"$' or ord(c) < 32 or ord(c) == 127 for c in text)


def setup_options_problem(publisher, url, pkcs12, password_file):
    """What is wrong with the setup program's options, or "" (as scripts/setup_options.sh tells make_setup.sh)."""
    for option, value in (("--publisher", publisher), ("--url", url)):
        if has_script_characters(value):
            return f"{option} takes no \", $ or control character"
    if not pkcs12 and not password_file:
        return ""
    if not pkcs12 or not password_file:
        return "--sign-pkcs12 and --sign-password-file go together"
    for option, path in (("--sign-pkcs12", pkcs12), ("--sign-password-file", password_file)):
        if not os.path.isfile(path) or not os.access(path, os.R_OK):
            return f"{option} {path} is no readable file"
    return ""


def parse(arguments, caller, root):
    """The options, or BadUsage naming what is wrong. --help prints the help and exits."""
    options = Options(out=f"{root}/build/release")
    at = 0
    while at < len(arguments):
        argument = arguments[at]
        if argument in ("-h", "--help"):
            sys.stdout.write(HELP)
            sys.exit(0)
        elif argument == "--sample":
            options.sample = True
        elif argument == "--no-build":
            options.build = False
        elif argument in VALUED:
            value = arguments[at + 1] if at + 1 < len(arguments) else ""
            if not value or value.startswith("-"):
                raise BadUsage(f"{argument} needs a value")
            field, is_path = VALUED[argument]
            setattr(options, field, absolute(value, caller) if is_path else value)
            at += 1
        elif argument.startswith("-"):
            raise BadUsage(f"unknown option {argument}")
        else:
            if options.payload:
                raise BadUsage(f"one payload only, not also {argument}")
            options.payload = absolute(argument, caller)
        at += 1
    if options.sample and options.payload:
        raise BadUsage("a payload or --sample, not both")
    if not options.sample and not options.payload:
        raise BadUsage("no payload given (--sample makes the built-in one)")
    problem = setup_options_problem(options.publisher, options.url, options.pkcs12, options.password_file)
    if problem:
        raise BadUsage(problem)
    return options
