#!/usr/bin/env bash
# Runs the archive fuzzer for a bounded time from a seed corpus of sample archives.
#   run_fuzz.sh FUZZER MAKE_SAMPLE MAKE_SEEDS SECONDS
set -euo pipefail
fuzzer=$1 make_sample=$2 make_seeds=$3 seconds=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/sample"
"$make_sample" archive "$work/sample"
cp "$work/sample/qelt_tex_gui.erf" "$work/corpus/sample.erf"
head -c 200 "$work/sample/qelt_tex_gui.erf" > "$work/corpus/cut.erf"
"$make_seeds" "$work/corpus"

status=0
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/" "$work/corpus" > "$work/log" 2>&1 || status=$?
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$work/log" || true
if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/log"
    exit 1
fi
