#!/usr/bin/env bash
# The release of the built-in sample with the real 32-bit programs: the zip holds exactly the Translation folder
# the switcher expects, with the 32-bit builds, and those carry no link time, so the same sources give the same
# zip. The checks themselves are tested by release_checks_test.sh.
#   release_test.sh OBJDUMP VERSION      (after the native and win32 builds of VERSION)
set -uo pipefail
objdump=$1 version=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$root/scripts/layout.sh"
read_layout "$root/build/native/check_payload" || exit 1
zip=${layout[zip]}
[ "${layout[version]}" = "$version" ] || fail "the native build's tools are of version ${layout[version]}, not $version"

if bash "$root/scripts/release.sh" --sample --out "$work/out" --no-build >"$work/log" 2>&1; then
    listed=$(bsdtar -tf "$work/out/$zip")
    [ "$listed" = "$(cat "$root/tests/release/sample_release.txt")" ] || fail "$zip lists:"$'\n'"$listed"
    mkdir "$work/unzipped" && bsdtar -xf "$work/out/$zip" -C "$work/unzipped"
    translation=$work/unzipped/Translation
    bash "$root/tests/windows/check_executables.sh" "$objdump" i686 "$translation/langtoggle.exe:gui" \
        "$translation/TexturePacks800/pakmendi.exe:console" "$translation/TexturePacks1024/pakmendi.exe:console" ||
        fail "the executables are not the 32-bit builds"
    for exe in langtoggle.exe TexturePacks800/pakmendi.exe; do
        stamp=$(TZ=UTC "$objdump" -p "$translation/$exe" | grep '^Time/Date')
        [ "$stamp" = $'Time/Date\t\tThu Jan  1 00:00:00 1970' ] || fail "$exe carries a link time: $stamp"
    done
    cmp -s "$translation/langtoggle.exe" "$root/build/win32/langtoggle.exe" || fail "langtoggle.exe is not the build's"
    # The setup program carries the backup program of the same build.
    7z x -y -o"$work/setup" "$work/out/${layout[setup]}" '$PLUGINSDIR/gamebackup.exe' >/dev/null 2>&1 &&
        cmp -s "$work/setup/\$PLUGINSDIR/gamebackup.exe" "$root/build/win32/gamebackup.exe" ||
        fail "the setup program does not carry the build's 32-bit gamebackup.exe"
else
    fail "the sample payload was refused: $(cat "$work/log")"
fi

verdict ""
