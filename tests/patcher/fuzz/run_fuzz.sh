#!/usr/bin/env bash
# Runs the archive fuzzer for a bounded time from a seed corpus of sample archives. Inputs that crash it, and
# the run's log, are kept in ARTIFACTS, so a failure found in CI can be replayed: FUZZER INPUT.
#   run_fuzz.sh FUZZER MAKE_SAMPLE MAKE_SEEDS CHECK_PAYLOAD SECONDS ARTIFACTS
set -euo pipefail
fuzzer=$1 make_sample=$2 make_seeds=$3 check_payload=$4 seconds=$5 artifacts=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/sample" "$artifacts"
artifacts=$(cd "$artifacts" && pwd)
source "$(dirname "$0")/../../../scripts/layout.sh"
read_layout "$check_payload"
"$make_sample" archive "$work/sample"
cp "$work/sample/${layout[gui_archive]}" "$work/corpus/sample.erf"
head -c 200 "$work/sample/${layout[gui_archive]}" > "$work/corpus/cut.erf"
"$make_seeds" "$work/corpus"

status=0
log=$artifacts/last-run.log
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" "$work/corpus" > "$log" 2>&1 || status=$?
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log" || true
if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo
    echo "The fuzzer failed (status $status); full log: $log"
    written=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log")
    if [ -n "$written" ]; then
        echo "Input kept (replay with: $fuzzer INPUT):"
        printf '  %s\n' $written
    fi
    exit 1
fi
