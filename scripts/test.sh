#!/usr/bin/env bash
# Every test, built with warnings as errors: unit and process-level tests of the native build; the same under
# AddressSanitizer and UBSan with a bounded fuzzing run; the 32-bit Windows release build, its executables, and
# the same programs run under 32-bit Wine in an emulated guest; the 64-bit Windows build under wine64 (both
# through the native build's test drivers, so native comes first); then the README's main job, headless, and
# the state it must leave in the sample game folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
# Read by the presets; exported so the demo's builds below keep the same flags and rebuild nothing.
export WARNINGS_AS_ERRORS=ON
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}" \
    "${GUEST_PACKAGES[@]}"
# The guest's image is made once (a few minutes) and reused while it is current.
bash tests/vm32/guest.sh build

for preset in native sanitize win32 win64; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

echo "== The README's main job, headless"
env -u DISPLAY bash scripts/demo.sh
bash tests/release/check_demo.sh build/demo/game build/native/erflist
