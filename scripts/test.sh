#!/usr/bin/env bash
# Every test, built with warnings as errors: unit and process-level tests of the native build; the same under
# AddressSanitizer and UBSan with a bounded fuzzing run; the 32-bit Windows release build, its executables, and
# the same programs run under 32-bit Wine in an emulated guest; the 64-bit Windows build under wine64 (both
# through the native build's test drivers, so native comes first); then the README's main job, headless, and
# the state it must leave in the sample game folder.
#
# Two lanes share the machine's two cores. Beside the programs' builds the guest's image is made; then one lane
# runs the guest's tests (its emulated processor keeps a core busy) and the 64-bit build with its Wine tests
# (which wait on windows as much as they compute), the other the native tests and the sanitizers'.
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

# A lane beside the main one, in a process group of its own (so that a failed run stops it whole): a command
# (the functions below, exported), its output kept in build/logs/NAME.log and shown once it is joined, with the
# phases it timed.
logs=build/logs
declare -A beside=()
start_beside() {
    local name=$1
    shift
    mkdir -p "$logs"
    echo "== $name: beside the rest (its output follows once it has ended)"
    setsid bash -c 'phases=() status=0
                    "${@:3}" >"$2/$1.log" 2>&1 </dev/null || status=$?
                    printf "%s\n" "${phases[@]}" >"$2/$1.phases"
                    exit $status' _ "$name" "$logs" "$@" &
    beside[$name]=$!
}
join_beside() {
    local name=$1 status=0 timed
    wait "${beside[$name]}" || status=$?
    unset "beside[$name]"
    echo "== $name (beside the rest)"
    cat "$logs/$name.log"
    while IFS= read -r timed; do
        [ -n "$timed" ] && phases+=("$timed beside")
    done <"$logs/$name.phases"
    return $status
}

summary() {
    local status=$?
    # The summary is only told: nothing in it may change the run's status.
    set +e +o pipefail
    # A phase still beside the rest when another failed: stopped with the run, and the guest with it.
    if [ "${#beside[@]}" -gt 0 ]; then
        for pid in "${beside[@]}"; do kill -- "-$pid" 2>/dev/null; done
        VM32_INSTANCE=i686 bash tests/vm32/guest.sh stop >/dev/null 2>&1
    fi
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

build_preset() {
    echo "== $1 build"
    cmake --preset "$1" >/dev/null
    phase "$1 build" cmake --build --preset "$1"
}
test_preset() {
    echo "== $1 tests"
    bash -c 'set -o pipefail; ctest --preset "$1" 2>&1 | tee "build/$1/ctest-output.txt"' _ "$1"
}
# The guest's tests, then the 64-bit build and its Wine tests; each is run even when one before it failed.
wine_lane() {
    local status=0
    phase "win32 tests" test_preset win32 || status=1
    build_preset win64 || status=1
    phase "win64 tests" test_preset win64 || status=1
    return $status
}
export -f phase build_preset test_preset wine_lane

phase packages ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" \
    "${DISPLAY_PACKAGES[@]}" "${GUEST_PACKAGES[@]}"
# The guest's image is made once (a few minutes) and reused while it is current.
start_beside "guest image" phase "guest image" bash tests/vm32/guest.sh build
# Every Windows test needs the native test drivers; the guest's, the 32-bit programs too.
build_preset native
build_preset win32
join_beside "guest image"
start_beside "Wine" wine_lane

phase "native tests" test_preset native
build_preset sanitize
phase "sanitize tests" test_preset sanitize
join_beside "Wine"

echo "== The README's main job, headless"
phase demo env -u DISPLAY bash scripts/demo.sh
phase "demo check" bash tests/release/check_demo.sh build/demo/game build/native/erflist
