#!/usr/bin/env bash
# Times `pakmendi /p` against the I/O floor measured in the same run: `cat` of the same replacement files
# appended to a copy of the same archive, then `sync` of that file (the durability pakmendi gives). For the
# archive with a large directory (d) the floor also writes a block of the directory's size at offset 0
# (`dd conv=notrunc`), as the patcher rewrites it.
# The two alternate over several rounds, each on a fresh copy; the script prints the median ratio.
# (e) times `gamebackup install` as the setup program runs it on a game of realistic size (a 300 MB GUI archive,
# a 20 MB talk table) against its floor: the same files copied, each flushed with one fsync (copy_floor).
#   bench/run.sh [ROUNDS [WORKLOADS]]   ROUNDS: default 9, and 5 for (e); WORKLOADS: letters of those to run,
#   default abcde; scratch space: $BENCH_DIR, default build/bench (needs about 3 GiB)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" time

rounds=${1:-9}
backup_rounds=${1:-5}
only=${2:-abcde}
cmake --preset native >/dev/null
cmake --build --preset native --target pakmendi make_workload gamebackup copy_floor >/dev/null
pakmendi=$PWD/build/native/pakmendi
make_workload=$PWD/build/native/bench/make_workload
gamebackup=$PWD/build/native/gamebackup
copy_floor=$PWD/build/native/bench/copy_floor
work=${BENCH_DIR:-$PWD/build/bench}
rm -rf "$work"
mkdir -p "$work"

now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# fresh_copy WORKLOAD: a copy of the archive with everything already on the device, so the timed part
# flushes only what the contender wrote.
fresh_copy() {
    rm -f "$work/$1/run.erf"
    sync
    cp "$work/$1/archive.erf" "$work/$1/run.erf"
    sync
}

time_pakmendi() {
    fresh_copy "$1"
    local start=$(now_ns)
    (cd "$work/$1" && "$pakmendi" /p run.erf fonts >/dev/null)
    echo $(($(now_ns) - start))
}

time_floor() {
    fresh_copy "$1"
    local start=$(now_ns)
    cat "${files[@]}" >>"$work/$1/run.erf"
    sync "$work/$1/run.erf"
    echo $(($(now_ns) - start))
}

time_floor_with_block() {
    fresh_copy "$1"
    local start=$(now_ns)
    dd if="$work/$1/block" of="$work/$1/run.erf" bs="$(stat -c %s "$work/$1/block")" conv=notrunc status=none
    cat "${files[@]}" >>"$work/$1/run.erf"
    sync "$work/$1/run.erf"
    echo $(($(now_ns) - start))
}

compare() {
    local name=$1 target=$2 floor_of=${4:-time_floor}
    local ratios=() pak=() floor=()
    mapfile -t files < <(find "$work/$name/fonts" -type f | sort)
    for ((round = 0; round < rounds; ++round)); do
        # Alternate which goes first, so neither always meets the other's leftovers.
        if ((round % 2 == 0)); then
            pak+=("$(time_pakmendi "$name")")
            floor+=("$($floor_of "$name")")
        else
            floor+=("$($floor_of "$name")")
            pak+=("$(time_pakmendi "$name")")
        fi
        ratios+=("$(awk -v a="${pak[-1]}" -v b="${floor[-1]}" 'BEGIN { printf "%.3f", a / b }')")
    done
    printf '%-44s pakmendi %8.1f ms   floor %8.1f ms   median ratio %s (target %s)\n' "$3" \
        "$(printf '%s\n' "${pak[@]}" | median | awk '{ print $1 / 1e6 }')" \
        "$(printf '%s\n' "${floor[@]}" | median | awk '{ print $1 / 1e6 }')" \
        "$(printf '%s\n' "${ratios[@]}" | median)" "$target"
    rm -f "$work/$name/run.erf"
}

# (e): the setup's saving of the game's originals. Each round starts from the game as the player has it: the
# setup program's recover, then the release staged in Translation, then the timed install, which saves the
# originals into Translation\Backup (read, hashed, copied, flushed, the copy read back and hashed).
backup_game=$work/e/game
prepare_backup() {
    mkdir -p "$backup_game/TexturePacks" "$work/e/release"
    head -c $((300 * 1000 * 1000)) /dev/urandom >"$backup_game/TexturePacks/qelt_tex_gui.erf"
    head -c $((20 * 1000 * 1000)) /dev/urandom >"$backup_game/dialog.tlk"
    head -c 100000 /dev/urandom >"$work/e/release/langtoggle.exe"
    head -c 100000 /dev/urandom >"$work/e/release/dialog_russian_male.tlk"
    printf '%s\n' 'dialog.tlk' 'TexturePacks\qelt_tex_gui.erf' 'TexturePacks\Fonts' 'TexturePacks\pakmendi.exe' \
        'Translation\langtoggle.exe' 'Translation\dialog_russian_male.tlk' >"$work/e/paths.txt"
}

time_backup() {
    rm -rf "$backup_game/Translation"
    "$gamebackup" recover "$backup_game" "$work/e/paths.txt" >/dev/null
    mkdir -p "$backup_game/Translation/.setup-new"
    cp "$work/e/release/"* "$backup_game/Translation/.setup-new/"
    sync
    local start=$(now_ns) status=0
    "$gamebackup" install "$backup_game" "$work/e/paths.txt" --made-translation >"$work/e/install.out" || status=$?
    local took=$(($(now_ns) - start))
    if ((status != 0)); then
        echo "gamebackup install ended with status $status:" >&2
        cat "$work/e/install.out" >&2
        exit 1
    fi
    echo "$took"
}

time_copy_floor() {
    rm -rf "$work/e/floor"
    mkdir -p "$work/e/floor"
    sync
    local start=$(now_ns)
    "$copy_floor" "$backup_game/dialog.tlk" "$work/e/floor/dialog.tlk" \
        "$backup_game/TexturePacks/qelt_tex_gui.erf" "$work/e/floor/qelt_tex_gui.erf"
    echo $(($(now_ns) - start))
}

compare_backup() {
    local ratios=() backup=() floor=()
    for ((round = 0; round < backup_rounds; ++round)); do
        if ((round % 2 == 0)); then
            backup+=("$(time_backup)")
            floor+=("$(time_copy_floor)")
        else
            floor+=("$(time_copy_floor)")
            backup+=("$(time_backup)")
        fi
        ratios+=("$(awk -v a="${backup[-1]}" -v b="${floor[-1]}" 'BEGIN { printf "%.3f", a / b }')")
    done
    printf '%-44s install  %8.1f ms   floor %8.1f ms   median ratio %s (target %s)\n' \
        "(e) saving a 300 MB archive, 20 MB talk table" \
        "$(printf '%s\n' "${backup[@]}" | median | awk '{ print $1 / 1e6 }')" \
        "$(printf '%s\n' "${floor[@]}" | median | awk '{ print $1 / 1e6 }')" \
        "$(printf '%s\n' "${ratios[@]}" | median)" "<= 1.5"
    rm -rf "$work/e"
}

echo "Preparing workloads in $work ..."
wants() { [[ $only == *$1* ]]; }
wants a && "$make_workload" "$work/a" 2000 $((512 * 1024)) 200 $((1024 * 1024))
wants b && "$make_workload" "$work/b" 100000 64 2000 4096
wants c && "$make_workload" "$work/c" 16 4096 1 $((512 * 1024 * 1024))
if wants d; then
    "$make_workload" "$work/d" 1000000 16 10 4096
    # The directory block of (d): the header, 24-byte names and 8-byte locations of 1,000,000 entries.
    head -c $((160 + 32 * 1000000)) "$work/d/archive.erf" >"$work/d/block"
fi
wants e && prepare_backup

echo "Rounds: $rounds, (e) $backup_rounds"
wants a && compare a "<= 1.10" "(a) 1 GiB archive, 2,000 entries, 200 x 1 MiB"
wants b && compare b "<= 1.0" "(b) 100,000 entries, 2,000 small files"
wants d && compare d "<= 1.1" "(d) 1,000,000 entries, 10 small files" time_floor_with_block
wants e && compare_backup

if wants c; then
    fresh_copy c
    peak_kb=$( (cd "$work/c" && /usr/bin/time -f %M "$pakmendi" /p run.erf fonts 2>&1 >/dev/null) | tail -n 1)
    printf '%-44s peak resident memory %.1f MiB (target < 8 MiB)\n' "(c) one 512 MiB replacement file" \
        "$(awk -v k="$peak_kb" 'BEGIN { print k / 1024 }')"
fi
rm -rf "$work"
