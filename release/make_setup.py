"""The players' setup program, made by scripts/make_setup.sh (the makensis caller) from the staged Translation
folder and the list of paths the release made for it."""
import os
import subprocess


def make(root, translation, setup, backup_program, check_payload, paths, epoch, options, pass_fds=()):
    """Runs make_setup.sh; whether it made the setup program."""
    command = ["bash", os.path.join(root, "scripts", "make_setup.sh"), translation, setup,
               "--backup-program", backup_program, "--check-payload", check_payload, "--paths", paths]
    for option, value in (("--publisher", options.publisher), ("--url", options.url),
                          ("--wizard-image", options.wizard_image)):
        if value:
            command += [option, value]
    if options.signing:
        command += ["--sign-pkcs12", options.pkcs12, "--sign-password-file", options.password_file]
    environment = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
    return subprocess.run(command, env=environment, pass_fds=pass_fds).returncode == 0
