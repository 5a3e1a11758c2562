#!/usr/bin/env bash
# Makes the setup program that the setup tests run: the release of the built-in sample with the given build's
# programs into OUT/release, then the installer of its Translation folder as OUT/setup-test.exe (makensis warns
# about an installer called setup.exe, and make_setup.sh takes its warnings for errors), and the uninstaller it
# carries as OUT/uninstall.exe (with a publisher and a page, as a team gives them); and the same installer as a newer release's, its first version number one
# higher, as OUT/setup-newer.exe.
#   make_test_setup.sh PROGRAMS OUT TARGET      (TARGET x86 or amd64; after the native build)
set -euo pipefail
programs=$1 out=$2 target=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/layout.sh"
read_layout "$root/build/native/check_payload"
translation=$out/release/${layout[translation]}
rm -rf "$out"
mkdir -p "$out"
if ! bash "$root/scripts/release.sh" --sample --no-build --programs "$programs" --out "$out/release" \
    >"$out/release.log" 2>&1; then
    cat "$out/release.log"
    exit 1
fi
bash "$root/scripts/make_setup.sh" "$translation" "$out/setup-test.exe" --target "$target" \
    --backup-program "$programs/gamebackup.exe" --uninstaller-copy "$out/uninstall.exe" \
    --publisher "Команда перевода" --url "https://example.org/savro2-russian"
echo "setup program: $out/setup-test.exe ($target), of $translation"
IFS=. read -r major rest <<<"${layout[version]}"
bash "$root/scripts/make_setup.sh" "$translation" "$out/setup-newer.exe" --target "$target" \
    --backup-program "$programs/gamebackup.exe" --version "$((major + 1)).$rest"
echo "newer setup program: $out/setup-newer.exe ($((major + 1)).$rest)"
