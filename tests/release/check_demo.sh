#!/usr/bin/env bash
# Checks the sample game folder after the README's main job ran headless (it chooses "Женский" and
# "1024 x 768"): the female talk table, the 1024 set's files less the patcher and the fonts, and every font
# entry of the archive pointing at that set's font bytes.
# The names come from check_payload --layout, built beside ERFLIST.
#   check_demo.sh GAME ERFLIST
set -uo pipefail
game=$1 erflist=$2
source "$(dirname "$0")/../../scripts/layout.sh"
read_layout "$(dirname "$erflist")/check_payload" || exit 1
read -r _ female <<<"${layout[talk_tables]}"
read -r _ set1024 <<<"${layout[texture_sets]}"
translation=$game/${layout[translation]}
texture_packs=$game/${layout[texture_packs]}
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

cmp -s "$game/${layout[game_talk_table]}" "$translation/$female" || fail "${layout[game_talk_table]} is not the female talk table"
# The sample's texture sets each bring a file of their own.
[ -f "$texture_packs/gui_1024.ini" ] || fail "the 1024 set's own file is not in ${layout[texture_packs]}"
[ ! -e "$texture_packs/gui_800.ini" ] || fail "the 800 set was installed"
for gone in "${layout[patcher]}" "${layout[fonts]}" "${layout[installed_fonts]}"; do
    [ ! -e "$texture_packs/$gone" ] || fail "${layout[texture_packs]} still holds $gone"
done

archive=$texture_packs/${layout[gui_archive]}
listing=$("$erflist" "$archive") || fail "the archive cannot be listed"
fonts=0
for font in "$translation/$set1024/${layout[fonts]}"/*; do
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
verdict "sample game folder: $fonts font entries checked, "
