#!/usr/bin/env bash
# The release command stopped at every step of putting a new release in place of the old one, and run twice at
# once into one --out, with stand-ins for the 32-bit programs. The run signals itself at a named step
# (RELEASE_TEST_SIGNAL=SIGNAL:STEP), so every case stops at the same point each time.
#   release_swap_test.sh      (after the native build)
set -uo pipefail
source "$(dirname "$0")/release_env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
export LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH=1700000000

mkdir "$work/programs"
echo "stand-in switcher" >"$work/programs/langtoggle.exe"
echo "stand-in patcher" >"$work/programs/pakmendi.exe"
echo "stand-in backup program" >"$work/programs/gamebackup.exe"
# The old release is made of the sample, the new one of the sample with one file more; a refused payload lacks
# a talk table, so a run of it settles what an earlier run left and then stops.
"$tools/make_sample" payload "$work/old-payload"
cp -R "$work/old-payload" "$work/new-payload"
echo "new" >"$work/new-payload/TexturePacks800/readme.txt"
cp -R "$work/old-payload" "$work/refused-payload"
rm "$work/refused-payload/${layout[talk_tables]%% *}"

run_release() {  # run_release LOG PAYLOAD OUT [VAR=VALUE...]: a run with the stand-ins, no build
    local log=$1 payload=$2 out=$3
    shift 3
    # (The braces keep this shell's own note of a killed run out of the test's output.)
    { env "$@" bash "$release" "$payload" --out "$out" --programs "$work/programs" --no-build \
        >"$log.out" 2>"$log.err"; } 2>/dev/null
}
# One part of a release (Translation, the zip, the setup program, a .sha256) in DIR, as names, sizes and bytes.
part() {
    local dir=$1 name=$2
    if [ -d "$dir/$name" ]; then
        (cd "$dir/$name" && find . -printf '%p %y %s\n' | sort && find . -type f -exec sha256sum {} + | sort)
    elif [ -e "$dir/$name" ]; then
        sha256sum <"$dir/$name"
    fi
}
parts=()  # the names a run swaps in, from its steps below
release_in() {  # release_in DIR: every part of the release in DIR
    local name
    for name in "${parts[@]}"; do echo "== $name"; part "$1" "$name"; done
}
# Which release DIR holds: old or new when whole, "none" when it holds no part, else what it is.
which_release() {
    local dir=$1 state
    state=$(release_in "$dir")
    if [ "$state" = "$old" ]; then echo old; elif [ "$state" = "$new" ]; then echo new;
    elif [ "$state" = "$(release_in "$work/nothing")" ]; then echo none; else echo "mixed or partial"; fi
}
# The parts DIR holds, each the old release's or the new one's, never some of each.
one_release_only() {
    local dir=$1 name kinds="" mine
    for name in "${parts[@]}"; do
        mine=$(part "$dir" "$name")
        [ -n "$mine" ] || continue
        if [ "$mine" = "$(part "$work/ref-old" "$name")" ]; then kinds+=" old";
        elif [ "$mine" = "$(part "$work/ref-new" "$name")" ]; then kinds+=" new";
        else kinds+=" other"; fi
    done
    [[ "$kinds" != *other* && ! ("$kinds" == *old* && "$kinds" == *new*) ]]
}
leftovers() { find "$1" -mindepth 1 -maxdepth 1 -name '.release-*' -printf '%f '; }
reset_out() {  # reset_out DIR: DIR holds the old release and nothing else
    rm -rf "$1" && cp -a "$work/ref-old" "$1"
}

mkdir "$work/nothing"
run_release "$work/ref-old" "$work/old-payload" "$work/ref-old" || fail "the old release failed: $(cat "$work/ref-old.err")"
run_release "$work/ref-new" "$work/new-payload" "$work/ref-new" || fail "the new release failed: $(cat "$work/ref-new.err")"

# The steps a run reaches, in order, as it replaces a release, and the names it swaps in.
reset_out "$work/out"
run_release "$work/steps" "$work/new-payload" "$work/out" RELEASE_TEST_STEPS="$work/steps" ||
    fail "the run that lists the steps failed: $(cat "$work/steps.err")"
mapfile -t steps <"$work/steps"
for expected in locked staged journal "aside:$translation" "in:$zip.sha256" "in:$setup" "in:$setup.sha256" committed; do
    printf '%s\n' "${steps[@]}" | grep -qxF "$expected" || fail "no step $expected among: ${steps[*]}"
done
mapfile -t parts < <(printf '%s\n' "${steps[@]}" | sed -n 's/^in://p')
old=$(release_in "$work/ref-old") new=$(release_in "$work/ref-new")
[ "$old" != "$new" ] || fail "the old and the new release are the same"

# Stopped at each step by each signal. A run that can act on the signal (INT, TERM) leaves the old release
# whole, or the new one once the swap is committed. KILL leaves parts of one release only, and the next run,
# refused or not, first puts the last whole release back.
for step in "${steps[@]}"; do
    expected=old
    [ "$step" != committed ] || expected=new
    for signal in INT TERM KILL; do
        what="$signal at $step"
        reset_out "$work/out"
        run_release "$work/cut" "$work/new-payload" "$work/out" RELEASE_TEST_SIGNAL="$signal:$step" &&
            fail "$what: the run went on to the end"
        if [ "$signal" != KILL ]; then
            got=$(which_release "$work/out")
            [ "$got" = "$expected" ] || fail "$what: --out holds the $got release, not the $expected one"
            [ -z "$(leftovers "$work/out")" ] || fail "$what: left $(leftovers "$work/out")"
            continue
        fi
        one_release_only "$work/out" || fail "$what: --out holds parts of both releases"
        run_release "$work/next" "$work/refused-payload" "$work/out" && fail "$what: the refused payload was taken"
        got=$(which_release "$work/out")
        [ "$got" = "$expected" ] || fail "$what: after the next run --out holds the $got release, not the $expected one"
        [ -z "$(leftovers "$work/out")" ] || fail "$what: the next run left $(leftovers "$work/out")"
        run_release "$work/again" "$work/new-payload" "$work/out" ||
            fail "$what: the release after it failed: $(cat "$work/again.err")"
        [ "$(which_release "$work/out")" = new ] || fail "$what: the release after it is not whole"
    done
done

# The settling itself stopped at each of its steps: by INT, it finishes on its way out; by KILL, the run after
# it settles again.
reset_out "$work/out"
run_release "$work/cut" "$work/new-payload" "$work/out" RELEASE_TEST_SIGNAL="KILL:in:$translation"
run_release "$work/undo" "$work/refused-payload" "$work/out" RELEASE_TEST_STEPS="$work/undo-steps"
mapfile -t undo_steps < <(grep '^undo:' "$work/undo-steps")
[ ${#undo_steps[@]} -gt 0 ] || fail "a run after a killed swap settled nothing"
for step in "${undo_steps[@]}"; do
    for signal in INT KILL; do
        what="settling stopped by $signal at $step"
        reset_out "$work/out"
        run_release "$work/cut" "$work/new-payload" "$work/out" RELEASE_TEST_SIGNAL="KILL:in:$translation"
        run_release "$work/cut2" "$work/refused-payload" "$work/out" RELEASE_TEST_SIGNAL="$signal:$step"
        [ "$signal" != KILL ] || run_release "$work/next" "$work/refused-payload" "$work/out"
        [ "$(which_release "$work/out")" = old ] || fail "$what: the old release is not back whole"
        [ -z "$(leftovers "$work/out")" ] || fail "$what: left $(leftovers "$work/out")"
    done
done

# SIGHUP, as when the terminal closes, is taken like INT and TERM.
reset_out "$work/out"
run_release "$work/cut" "$work/new-payload" "$work/out" RELEASE_TEST_SIGNAL="HUP:in:$zip"
[ "$(which_release "$work/out")" = old ] || fail "HUP in the swap: the old release is not back whole"
[ -z "$(leftovers "$work/out")" ] || fail "HUP in the swap: left $(leftovers "$work/out")"

# The first release into a folder, stopped: afterwards the folder holds none of it.
for signal in INT KILL; do
    rm -rf "$work/first"
    run_release "$work/cut" "$work/new-payload" "$work/first" RELEASE_TEST_SIGNAL="$signal:in:$zip"
    [ "$signal" != KILL ] || run_release "$work/next" "$work/refused-payload" "$work/first"
    if [ -d "$work/first" ]; then
        [ "$(which_release "$work/first")" = none ] || fail "a first release stopped by $signal left parts of it"
        [ -z "$(ls -A "$work/first")" ] || fail "a first release stopped by $signal left $(ls -A "$work/first")"
    fi
done

# Two runs into one --out at once: the first holds the lock while stopped (SIGSTOP) before its stage is made
# and in the middle of the swap; the second is turned away and changes nothing, and the first then ends well.
everything() { (cd "$1" && find . -printf '%p %y %s %m %T@\n' | sort && find . -type f -exec sha256sum {} + | sort); }
for step in locked "aside:$translation"; do
    reset_out "$work/out"
    RELEASE_TEST_SIGNAL="STOP:$step" bash "$release" "$work/new-payload" --out "$work/out" \
        --programs "$work/programs" --no-build >"$work/first.out" 2>"$work/first.err" &
    first=$!
    for _ in $(seq 600); do
        [ "$(ps -o stat= -p "$first" | cut -c1)" != T ] || break
        sleep 0.1
    done
    if [ "$(ps -o stat= -p "$first" | cut -c1)" != T ]; then
        fail "two at once ($step): the first run did not stop there"
        wait "$first"
        continue
    fi
    before=$(everything "$work/out")
    run_release "$work/second" "$work/old-payload" "$work/out" && fail "two at once ($step): the second run went ahead"
    grep -qF "another release is being made into $work/out" "$work/second.err" ||
        fail "two at once ($step): the second run says: $(cat "$work/second.err")"
    [ "$(everything "$work/out")" = "$before" ] || fail "two at once ($step): the second run changed --out"
    kill -CONT "$first"
    wait "$first" || fail "two at once ($step): the first run failed: $(cat "$work/first.err")"
    [ "$(which_release "$work/out")" = new ] || fail "two at once ($step): the first run's release is not whole"
    [ -z "$(leftovers "$work/out")" ] || fail "two at once ($step): left $(leftovers "$work/out")"
done

# A work folder an earlier release command left (it may hold the previous release) is left alone, with a note.
reset_out "$work/out"
mkdir -p "$work/out/.release-Ab12Cd/previous" && echo old >"$work/out/.release-Ab12Cd/previous/file"
run_release "$work/legacy" "$work/new-payload" "$work/out" || fail "a release beside an old work folder failed"
[ -f "$work/out/.release-Ab12Cd/previous/file" ] || fail "the old work folder was removed"
grep -qF "left alone $work/out/.release-Ab12Cd" "$work/legacy.err" || fail "the old work folder is not named"

verdict "release swap: "
