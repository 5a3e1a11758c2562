#!/usr/bin/env bash
# Checks the sample game folder after the README's main job ran headless (it chooses "Женский" and
# "1024 x 768"): the female talk table, the 1024 set's files less the patcher and the fonts, and every font
# entry of the archive pointing at that set's font bytes.
#   check_demo.sh GAME ERFLIST
set -uo pipefail
game=$1 erflist=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmp -s "$game/dialog.tlk" "$game/Translation/dialog_russian_female.tlk" || fail "dialog.tlk is not the female talk table"
[ -f "$game/TexturePacks/gui_1024.ini" ] || fail "the 1024 set's own file is not in TexturePacks"
[ ! -e "$game/TexturePacks/gui_800.ini" ] || fail "the 800 set was installed"
for gone in pakmendi.exe fonts Fonts; do
    [ ! -e "$game/TexturePacks/$gone" ] || fail "TexturePacks still holds $gone"
done

archive=$game/TexturePacks/qelt_tex_gui.erf
listing=$("$erflist" "$archive") || fail "the archive cannot be listed"
fonts=0
for font in "$game"/Translation/TexturePacks1024/fonts/*; do
    name=$(basename "$font")
    read -r offset size < <(awk -v n="$name" 'NR > 2 && $2 == n { print $3, $4 }' <<<"$listing")
    if [ -z "${offset:-}" ]; then
        fail "no entry $name"
        continue
    fi
    if ! cmp -s "$font" <(tail -c +$((offset + 1)) "$archive" | head -c "$size"); then
        fail "entry $name does not point at the font's bytes"
    fi
    fonts=$((fonts + 1))
done
[ "$fonts" -gt 0 ] || fail "the 1024 set has no fonts"
echo "sample game folder: $fonts font entries checked, $failures failure(s)"
[ "$failures" -eq 0 ]
