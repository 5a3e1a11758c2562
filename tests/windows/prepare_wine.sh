#!/usr/bin/env bash
# Makes one of the tests' Wine prefixes once (inside the build folder), in the locale LANG names, built
# privately so Wine runs in that locale's code page, and without the crash dialog; then leaves a persistent
# wineserver running so later starts are fast.
# Called through a generated wine script, which sets WINEPREFIX, LOCPATH, LANG, WINE_CODEPAGE and WINEDEBUG, and
# passes itself, through which Wine's programs run here as everywhere else.
#   prepare_wine.sh WINE_SCRIPT
set -euo pipefail
wine=${1:?usage: prepare_wine.sh WINE_SCRIPT}
: "${WINEPREFIX:?}" "${LOCPATH:?}" "${LANG:?}" "${WINE_CODEPAGE:?}" "${WINESERVER:?}"
# A prefix made with the menu builder on would put the tests' Start-menu links into the user's desktop menu.
case ";${WINEDLLOVERRIDES-};" in
    *[\;,]winemenubuilder.exe=d\;* | *[\;,]winemenubuilder.exe,*=d\;*) ;;
    *) echo "prepare_wine.sh: WINEDLLOVERRIDES must turn winemenubuilder.exe off (=d)"; exit 1 ;;
esac
root=$(dirname "$WINEPREFIX")
name=$(basename "$WINEPREFIX")
locale=${LANG%.UTF-8}
mkdir -p "$root" "$LOCPATH"

if [ ! -e "$LOCPATH/$LANG/LC_CTYPE" ]; then
    localedef -i "$locale" -f UTF-8 "$LOCPATH/$LANG" >"$root/localedef-$locale.log" 2>&1 || true
    [ -e "$LOCPATH/$LANG/LC_CTYPE" ] || { cat "$root/localedef-$locale.log"; exit 1; }
fi

# Wine's helpers keep pipes open, so their output goes to files, never through a pipe.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    bash "$wine" wineboot -i >"$root/wineboot-$name.log" 2>&1 || { cat "$root/wineboot-$name.log"; exit 1; }
    bash "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        >"$root/reg-$name.log" 2>&1 || { cat "$root/reg-$name.log"; exit 1; }
    "$WINESERVER" -w
fi
"$WINESERVER" -k 2>/dev/null || true
# A server still on its way out would take the new one's socket with it.
"$WINESERVER" -w 2>/dev/null || true
# Started apart from our output: a daemon holding the caller's pipe would keep it waiting.
"$WINESERVER" -p </dev/null >/dev/null 2>&1

bash "$wine" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP >"$root/acp-$name.txt" 2>&1 || true
if ! grep -q "$WINE_CODEPAGE" "$root/acp-$name.txt"; then
    echo "Wine does not run in code page $WINE_CODEPAGE:"; cat "$root/acp-$name.txt"; exit 1
fi
echo "Wine prefix ready: $WINEPREFIX (code page $WINE_CODEPAGE)"
