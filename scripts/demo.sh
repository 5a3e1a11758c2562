#!/usr/bin/env bash
# The whole system on the built-in sample: builds everything, makes a sample game folder and the release of
# the sample payload, installs the release into the game, runs langtoggle.exe under Wine, and shows what
# changed in the game folder.
#
# With a display ($DISPLAY), the dialog opens there for you to choose. Without one, it runs on a virtual
# display, picks "Женский" and "1024 x 768" and presses OK itself, keeping a screenshot in build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${DISPLAY_PACKAGES[@]}"

echo "== Building"
cmake --preset native >/dev/null
cmake --build --preset native --target pakmendi erflist make_sample check_payload >/dev/null
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target langtoggle pakmendi >/dev/null

demo=$root/build/demo
game=$demo/game
rm -rf "$demo"
mkdir -p "$demo"
build/native/make_sample game "$game"
build/native/erflist "$game/TexturePacks/qelt_tex_gui.erf" >"$demo/archive-before.txt"

echo "== Making the release of the sample payload"
bash scripts/release.sh --sample --out "$demo/release"
unzip -q "$demo/release/$(build/native/check_payload --layout | awk '$1 == "zip" { print $2 }')" -d "$game"
echo "Installed into the sample game folder: $game"

# This kind of machine runs no 32-bit code, not even under Wine; the 64-bit build of the same sources stands
# in for the release's programs here.
if ! dpkg-query -W -f='${Status}' wine32 2>/dev/null | grep -q "ok installed"; then
    echo "(No 32-bit Wine here: running the 64-bit build of langtoggle.exe and pakmendi.exe instead.)"
    cp build/win64/langtoggle.exe "$game/Translation/"
    for set in TexturePacks800 TexturePacks1024; do cp build/win64/pakmendi.exe "$game/Translation/$set/"; done
fi

wine=build/win64/wine.sh
switcher=$game/Translation/langtoggle.exe

# Clicks the middle of a control given in dialog units; the dialog's X window is its client area.
click() {
    local window=$1 x=$2 y=$3 w=$4 h=$5 width height
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
    xdotool mousemove --window "$window" $(((2 * x + w) * WIDTH / 320)) $(((2 * y + h) * HEIGHT / 286)) click 1
}

find_dialog() {
    local id
    for _ in $(seq 100); do
        for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
            [ "$(xdotool getwindowname "$id")" = "Русский перевод SAVRO II" ] && { echo "$id"; return 0; }
        done
        sleep 0.2
    done
    return 1
}

if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "== The dialog is open on your display: choose and press OK"
    "$wine" --setup >/dev/null
    "$wine" "$switcher" >"$demo/langtoggle.log" 2>&1
else
    echo "== No display: langtoggle runs on a virtual one and chooses \"Женский\" and \"1024 x 768\" itself"
    display=90
    while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
    export DISPLAY=:$display
    "$wine" --setup >/dev/null
    "$wine" "$switcher" >"$demo/langtoggle.log" 2>&1 &
    program=$!
    window=$(find_dialog) || { echo "The dialog did not open" >&2; exit 1; }
    click "$window" 10 35 47 10   # Женский
    click "$window" 10 90 51 10   # 1024 x 768
    xwd -root -silent | convert xwd:- "$demo/dialog.png"
    echo "Screenshot of the dialog: $demo/dialog.png"
    click "$window" 25 125 50 14  # OK
    wait "$program"
    unset DISPLAY
    "$wine" --setup >/dev/null
fi
"$wine" --stop

echo
echo "== What changed in $game"
talk=unknown
for variant in male female; do
    cmp -s "$game/dialog.tlk" "$game/Translation/dialog_russian_$variant.tlk" && talk=$variant
done
echo "dialog.tlk is now the $talk talk table (dialog_russian_$talk.tlk)."
echo
echo "TexturePacks holds:"
(cd "$game/TexturePacks" && find . -mindepth 1 | sed 's|^\./|  |' | LC_ALL=C sort)
echo
echo "qelt_tex_gui.erf before and after; * marks the entries the fonts replaced:"
build/native/erflist "$game/TexturePacks/qelt_tex_gui.erf" >"$demo/archive-after.txt"
echo "  before: $(head -n 1 "$demo/archive-before.txt")"
echo "  after:  $(head -n 1 "$demo/archive-after.txt")"
awk 'NR == FNR { if (FNR > 2) before[$1] = $3 " " $4; next }
     FNR == 2 { printf "  %6s  %-16s  %10s %8s      %10s %8s\n", "index", "name", "offset", "size", "offset", "size" }
     FNR > 2 { split(before[$1], b, " "); mark = (b[1] == $3 && b[2] == $4) ? " " : "*"
               printf "%s %6s  %-16s  %10s %8s  ->  %10s %8s\n", mark, $1, $2, b[1], b[2], $3, $4 }' \
    "$demo/archive-before.txt" "$demo/archive-after.txt"
