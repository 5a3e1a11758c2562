#!/usr/bin/env bash
# Makes the translation's release from a payload: the Translation folder that players unpack into the game,
# and the same as a zip ready to publish.
#   scripts/release.sh [PAYLOAD] [--archive qelt_tex_gui.erf] [--out DIR] [--no-build]
# PAYLOAD holds dialog_russian_male.tlk, dialog_russian_female.tlk, and the texture sets TexturePacks800 and
# TexturePacks1024, each with a "fonts" folder (and whatever else the set brings to the game's TexturePacks).
# Without PAYLOAD the built-in sample payload is used. With --archive (the game's qelt_tex_gui.erf), font files
# that match none of its entries are listed too. The result is DIR/Translation and DIR/savro2-russian.zip
# (DIR is build/release by default). --no-build takes the programs as they were last built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh

payload="" archive="" out=build/release build=yes
while [ $# -gt 0 ]; do
    case $1 in
        --archive) archive=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --no-build) build=no; shift ;;
        -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
        *) payload=$1; shift ;;
    esac
done

if [ "$build" = yes ]; then
    ensure_packages "${BUILD_PACKAGES[@]}" g++-mingw-w64-i686
    cmake --preset native >/dev/null
    cmake --build --preset native --target make_sample check_payload >/dev/null
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 --target langtoggle pakmendi >/dev/null
fi

if [ -z "$payload" ]; then
    payload=$root/build/sample/payload
    rm -rf "$payload"
    build/native/make_sample payload "$payload"
    echo "Using the built-in sample payload: $payload"
fi
build/native/check_payload "$payload" ${archive:+"$archive"} || {
    echo "release: refused" >&2
    exit 1
}

mkdir -p "$out"
out=$(cd "$out" && pwd)
translation=$out/Translation
rm -rf "$translation" "$out/savro2-russian.zip"
mkdir -p "$translation"
cp -R "$payload"/. "$translation"/
# The 32-bit release builds; any copies the payload brought are replaced.
cp build/win32/langtoggle.exe "$translation"/
for set in TexturePacks800 TexturePacks1024; do
    cp build/win32/pakmendi.exe "$translation/$set"/
done
(cd "$out" && zip -q -r -X savro2-russian.zip Translation)
echo "Release: $translation"
echo "         $out/savro2-russian.zip ($(stat -c %s "$out/savro2-russian.zip") bytes)"
