#!/usr/bin/env bash
# The release command on the sample payload and on payloads spoiled one piece at a time.
#   release_test.sh OBJDUMP      (after the native and win32 builds)
set -uo pipefail
objdump=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
release=$root/scripts/release.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$root/build/native/make_sample" payload "$work/sample"
"$root/build/native/make_sample" game "$work/game"

# The sample payload: the zip holds exactly the Translation folder the switcher expects.
if bash "$release" "$work/sample" --out "$work/out" --no-build >"$work/log" 2>&1; then
    expected=$(cat <<'LIST'
Translation/
Translation/TexturePacks1024/
Translation/TexturePacks1024/fonts/
Translation/TexturePacks1024/fonts/fnt_default
Translation/TexturePacks1024/fonts/fnt_dialog
Translation/TexturePacks1024/fonts/fnt_dialog_bold1
Translation/TexturePacks1024/fonts/fnt_small
Translation/TexturePacks1024/fonts/fnt_title
Translation/TexturePacks1024/gui_1024.ini
Translation/TexturePacks1024/pakmendi.exe
Translation/TexturePacks800/
Translation/TexturePacks800/fonts/
Translation/TexturePacks800/fonts/fnt_default
Translation/TexturePacks800/fonts/fnt_dialog
Translation/TexturePacks800/fonts/fnt_dialog_bold1
Translation/TexturePacks800/fonts/fnt_small
Translation/TexturePacks800/fonts/fnt_title
Translation/TexturePacks800/gui_800.ini
Translation/TexturePacks800/pakmendi.exe
Translation/dialog_russian_female.tlk
Translation/dialog_russian_male.tlk
Translation/langtoggle.exe
LIST
)
    listed=$(unzip -Z1 "$work/out/savro2-russian.zip" | LC_ALL=C sort)
    [ "$listed" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "zip lists:"$'\n'"$listed"
    mkdir "$work/unzipped" && unzip -q "$work/out/savro2-russian.zip" -d "$work/unzipped"
    bash "$root/tests/windows/check_executables.sh" "$objdump" i686 \
        "$work/unzipped/Translation/langtoggle.exe:gui" \
        "$work/unzipped/Translation/TexturePacks800/pakmendi.exe:console" \
        "$work/unzipped/Translation/TexturePacks1024/pakmendi.exe:console" || fail "executables are not the 32-bit builds"
    cmp -s "$work/unzipped/Translation/TexturePacks800/fonts/fnt_title" "$work/sample/TexturePacks800/fonts/fnt_title" ||
        fail "font files differ from the payload's"
else
    fail "the sample payload was refused: $(cat "$work/log")"
fi

# Each piece the switcher needs, missing in turn: refused, naming it.
for piece in dialog_russian_male.tlk dialog_russian_female.tlk TexturePacks800/fonts TexturePacks1024/fonts \
             TexturePacks800 TexturePacks1024; do
    rm -rf "$work/spoilt" "$work/out2"
    cp -R "$work/sample" "$work/spoilt"
    rm -rf "${work:?}/spoilt/$piece"
    if bash "$release" "$work/spoilt" --out "$work/out2" --no-build >"$work/log" 2>&1; then
        fail "a payload without $piece was accepted"
    elif ! grep -qF "lacks $piece" "$work/log"; then
        fail "refusing a payload without $piece, the message does not name it: $(cat "$work/log")"
    fi
    [ ! -e "$work/out2/savro2-russian.zip" ] || fail "a zip was made without $piece"
done

# Font files the patcher would never use are reported; the release is still made.
rm -rf "$work/odd" && cp -R "$work/sample" "$work/odd"
touch "$work/odd/TexturePacks800/fonts/fnt_name_of_17chr" "$work/odd/TexturePacks800/fonts/sub\\name" \
      "$work/odd/TexturePacks1024/fonts/fnt_nothing"
bash "$release" "$work/odd" --archive "$work/game/TexturePacks/qelt_tex_gui.erf" --out "$work/out3" --no-build \
    >"$work/log" 2>&1 || fail "a payload with odd font names was refused: $(cat "$work/log")"
for report in "TexturePacks800/fonts/fnt_name_of_17chr: an entry name has at most 16 bytes" \
              "TexturePacks800/fonts/sub\\name: a name with a separator" \
              "TexturePacks1024/fonts/fnt_nothing matches no entry of"; do
    grep -qF "$report" "$work/log" || fail "not reported: $report"$'\n'"$(cat "$work/log")"
done
grep -q "fnt_title matches no entry" "$work/log" && fail "a font file that matches an entry was reported"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
