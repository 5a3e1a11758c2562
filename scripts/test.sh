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

# Where the time goes: each phase's wall time, and the slowest tests of the run, printed at the end, also when
# a phase failed.
phases=()
phase() {
    local name=$1 start=$SECONDS status=0
    shift
    "$@" || status=$?
    phases+=("$name $((SECONDS - start)) s")
    return $status
}
summary() {
    local status=$?
    # The summary is only told: nothing in it may change the run's status.
    set +e +o pipefail
    echo "== Phases (wall time): $(IFS=';'; echo "${phases[*]}" | sed 's/;/, /g'); in all $SECONDS s"
    local logs=(build/*/ctest-output.txt)
    if [ -e "${logs[0]}" ]; then
        echo "== The slowest ten tests"
        # "  3/125 Test  #102: NAME ....   Passed   11.29 sec", from each preset's log.
        for log in "${logs[@]}"; do
            preset=$(basename "$(dirname "$log")")
            sed -nE "s/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec\$/\2 $preset \1/p" "$log"
        done | sort -rn | sed -n '1,10p' | awk '{printf "%9.2f s  %s  %s\n", $1, $2, $3}'
    fi
    exit $status
}
trap summary EXIT

phase packages ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" \
    "${DISPLAY_PACKAGES[@]}" "${GUEST_PACKAGES[@]}"
# The guest's image is made once (a few minutes) and reused while it is current.
phase "guest image" bash tests/vm32/guest.sh build

for preset in native sanitize win32 win64; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    phase "$preset build" cmake --build --preset "$preset"
    phase "$preset tests" bash -c 'set -o pipefail; ctest --preset "$1" 2>&1 | tee "build/$1/ctest-output.txt"' _ "$preset"
done

echo "== The README's main job, headless"
phase demo env -u DISPLAY bash scripts/demo.sh
phase "demo check" bash tests/release/check_demo.sh build/demo/game build/native/erflist
