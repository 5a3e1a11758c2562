#!/usr/bin/env bash
# The whole system on the built-in sample: builds everything, makes a sample game folder and the release of
# the sample payload, installs the release into the game, runs langtoggle.exe under Wine, and shows what
# changed in the game folder.
#
# With a display ($DISPLAY), the dialog opens there for you to choose. Without one, the dialog test's driver
# runs it on a virtual display, picks "Женский" and "1024 x 768" and presses OK, keeping a screenshot in
# build/demo.
#
# The release's own 32-bit programs run in the tests' emulated machine (tests/vm32) when its image is built
# (scripts/test.sh builds it), or when asked with --shipped (which builds it first: minutes); there the dialog
# always runs on a virtual display. Otherwise the 64-bit build of the same sources stands in for them.
#   scripts/demo.sh [--shipped]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
source scripts/layout.sh
case ${1-} in
    "" | --shipped) ;;
    *) echo "Usage: scripts/demo.sh [--shipped]" >&2; exit 2 ;;
esac
shipped=no
if [ "${1-}" = --shipped ] || [ -f build/vm32/prefix.key ]; then shipped=yes; fi
ensure_packages "${BUILD_PACKAGES[@]}" "${DRIVER_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}"
[ "$shipped" = no ] || ensure_packages "${GUEST_PACKAGES[@]}"

echo "== Building"
cmake --preset native >/dev/null
cmake --build --preset native --target pakmendi erflist make_sample check_payload dialog_tests >/dev/null
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target langtoggle pakmendi >/dev/null

read_layout build/native/check_payload
demo=$root/build/demo
game=$demo/game
translation=$game/${layout[translation]}
texture_packs=$game/${layout[texture_packs]}
archive=$texture_packs/${layout[gui_archive]}
rm -rf "$demo"
mkdir -p "$demo"
build/native/make_sample game "$game"
build/native/erflist "$archive" >"$demo/archive-before.txt"

echo "== Making the release of the sample payload"
bash scripts/release.sh --sample --out "$demo/release"
unzip -q "$demo/release/${layout[zip]}" -d "$game"
echo "Installed into the sample game folder: $game"

# The launcher and the switcher that run the dialog. This kind of machine runs no 32-bit code, not even under
# Wine; the 64-bit build of the same sources stands in for the release's programs here.
launcher=build/win64/wine.sh
switcher=$translation/${layout[switcher]}
runner=()
if [ "$shipped" = yes ]; then
    echo "== The release's own 32-bit programs run under 32-bit Wine in the emulated machine"
    bash tests/vm32/guest.sh build
    cmake --preset win32 >/dev/null
    launcher=build/win32/wine.sh
    # Emulated, programs start several times slower: the driver waits longer for them.
    runner=(bash tests/vm32/guest.sh run env TEST_TIME_SCALE=4)
elif ! dpkg-query -W -f='${Status}' wine32 2>/dev/null | grep -q "ok installed"; then
    echo "(No 32-bit Wine here: running the 64-bit build of langtoggle.exe and pakmendi.exe instead;"
    echo " scripts/demo.sh --shipped runs the release's own in an emulated machine.)"
    cp "build/win64/${layout[switcher]}" "$switcher"
    for set in ${layout[texture_sets]}; do cp "build/win64/${layout[patcher]}" "$translation/$set/"; done
fi

# On the user's display, the user chooses. Without one, the dialog test's driver runs the switcher on a virtual
# display of its own, clicks "Женский" and "1024 x 768", takes a screenshot and presses OK.
run_dialog() {
    if [ "$shipped" = no ] && [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
        echo "== The dialog is open on your display: choose and press OK"
        "$launcher" --setup >/dev/null
        "$launcher" "$switcher" >"$demo/langtoggle.log" 2>&1
    else
        echo "== No display: langtoggle runs on a virtual one and chooses \"Женский\" and \"1024 x 768\" itself"
        if ! "${runner[@]}" build/native/tests/dialog_tests --program="$switcher" --launcher="$launcher" --game="$game" \
            --artifacts="$demo" --gtest_filter=Dialog.ClickingFemaleAnd1024ThenOkInstallsThem \
            >"$demo/dialog-test.log" 2>&1; then
            cat "$demo/dialog-test.log" >&2
            echo "The dialog could not be driven; the log above is in $demo/dialog-test.log" >&2
            exit 1
        fi
        mv "$demo/dialog-female-1024.png" "$demo/dialog.png"
        echo "Screenshot of the dialog: $demo/dialog.png"
    fi
    [ "$shipped" = yes ] || "$launcher" --stop  # the emulated machine has stopped already
}
run_dialog

echo
echo "== What changed in $game"
talk=unknown table=unknown
variants=(male female)
read -r -a talk_tables <<<"${layout[talk_tables]}"  # in the same order
for i in 0 1; do
    cmp -s "$game/${layout[game_talk_table]}" "$translation/${talk_tables[$i]}" && talk=${variants[$i]} table=${talk_tables[$i]}
done
echo "${layout[game_talk_table]} is now the $talk talk table ($table)."
echo
echo "${layout[texture_packs]} holds:"
(cd "$texture_packs" && find . -mindepth 1 | sed 's|^\./|  |' | LC_ALL=C sort)
echo
echo "${layout[gui_archive]} before and after; * marks the entries the fonts replaced:"
build/native/erflist "$archive" >"$demo/archive-after.txt"
echo "  before: $(head -n 1 "$demo/archive-before.txt")"
echo "  after:  $(head -n 1 "$demo/archive-after.txt")"
awk 'NR == FNR { if (FNR > 2) before[$1] = $3 " " $4; next }
     FNR == 2 { printf "  %6s  %-16s  %10s %8s      %10s %8s\n", "index", "name", "offset", "size", "offset", "size" }
     FNR > 2 { split(before[$1], b, " "); mark = (b[1] == $3 && b[2] == $4) ? " " : "*"
               printf "%s %6s  %-16s  %10s %8s  ->  %10s %8s\n", mark, $1, $2, b[1], b[2], $3, $4 }' \
    "$demo/archive-before.txt" "$demo/archive-after.txt"
