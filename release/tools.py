"""The tools the release command runs and does not install: those missing are named with their Debian packages."""
import os
import shutil


def missing_packages(options):
    """The Debian packages of the tools missing for a run with OPTIONS, sorted, each once."""
    missing = []

    def need(tool, package):
        if shutil.which(tool) is None:
            missing.append(package)

    need("python3", "python3")  # make_setup.sh and the tests' helpers run it
    need("sha256sum", "coreutils")
    need("realpath", "coreutils")
    need("flock", "util-linux")
    need("makensis", "nsis")
    if options.signing:
        need("osslsigncode", "osslsigncode")
    if options.build:
        need("cmake", "cmake")
        need("make", "make")
        need("g++", "g++")
        # The release checks take Windows' letter case from ICU.
        if not os.path.exists("/usr/include/unicode/uchar.h"):
            missing.append("libicu-dev")
        if not options.programs:
            need("i686-w64-mingw32-g++", "g++-mingw-w64-i686")
    return sorted(set(missing))
