# Sourced by the other scripts: installs the Debian packages a command needs, only those missing.
#   ensure_packages PACKAGE...
# One line per call that installs something ("Installing N packages: ...", then "done"); apt's own output goes
# to a log file, whose last lines and path are printed when the install fails (the function then returns 1).
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=() log noun=packages
    [ ${#missing[@]} -eq 1 ] && noun=package
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    log=$(mktemp "${TMPDIR:-/tmp}/packages-XXXXXX.log")
    printf 'Installing %d %s: %s ... ' "${#missing[@]}" "$noun" "${missing[*]}"
    if { "${sudo[@]}" apt-get update &&
         DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"; } </dev/null >"$log" 2>&1
    then
        echo done
        rm -f "$log"
        return 0
    fi
    echo failed
    {
        echo "The package install failed; the end of its log:"
        tail -n 25 "$log" | sed 's/^/    /'
        echo "The whole log: $log"
    } >&2
    return 1
}

# python3 writes the release's zip; unzip installs it in the demo; libicu-dev: the release checks' letter case;
# nsis: makensis, which writes the release's setup program; libssl-dev: libcrypto, the backup program's SHA-256
# natively.
BUILD_PACKAGES=(cmake make g++ ca-certificates python3 unzip libicu-dev nsis libssl-dev)
# GoogleTest: the test drivers, the dialog's among them, which the demo runs too.
DRIVER_PACKAGES=(libgtest-dev)
# libarchive-tools: bsdtar, the release tests' second zip reader; strace: the patcher's one-write check;
# osslsigncode and openssl: the signed release, with a certificate made for the test; p7zip-full: 7z reads
# back what the setup program holds, and takes its plugin DLLs out of it for their XP check.
TEST_PACKAGES=("${DRIVER_PACKAGES[@]}" clang libclang-rt-14-dev libarchive-tools strace osslsigncode openssl
               p7zip-full)
# The Windows builds, and Wine to run the 64-bit one (the 32-bit one runs in the guest below).
WINDOWS_PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 fonts-wine locales)
# The dialog driven on a virtual display: the X server, input, screenshots.
DISPLAY_PACKAGES=(xvfb xdotool x11-apps imagemagick)
# The emulated guest that runs the 32-bit programs under 32-bit Wine: its image is made from Debian's packages.
GUEST_PACKAGES=(qemu-system-x86 mmdebstrap e2fsprogs)

# The scripts' builds use every core unless the caller sets a level (the build presets fix none).
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
