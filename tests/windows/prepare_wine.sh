#!/usr/bin/env bash
# Makes the tests' Wine prefix once (inside the build folder), with a Russian locale so Wine runs in code
# page 1251 and without the crash dialog, and leaves a persistent wineserver running so later starts are fast.
# Called through the generated wine.sh, which sets WINEPREFIX, LOCPATH, LANG and WINEDEBUG.
set -euo pipefail
: "${WINEPREFIX:?}" "${LOCPATH:?}" "${WINE:?}" "${WINESERVER:?}"
root=$(dirname "$WINEPREFIX")
mkdir -p "$root" "$LOCPATH"

if [ ! -e "$LOCPATH/ru_RU.UTF-8/LC_CTYPE" ]; then
    localedef -i ru_RU -f UTF-8 "$LOCPATH/ru_RU.UTF-8" >"$root/localedef.log" 2>&1 || true
    [ -e "$LOCPATH/ru_RU.UTF-8/LC_CTYPE" ] || { cat "$root/localedef.log"; exit 1; }
fi

# Wine's helpers keep pipes open, so their output goes to files, never through a pipe.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINE" wineboot -i >"$root/wineboot.log" 2>&1
    "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >"$root/reg.log" 2>&1
    "$WINESERVER" -w
fi
"$WINESERVER" -k 2>/dev/null || true
# Started apart from our output: a daemon holding the caller's pipe would keep it waiting.
"$WINESERVER" -p </dev/null >/dev/null 2>&1

"$WINE" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP >"$root/acp.txt" 2>&1
if ! grep -q 1251 "$root/acp.txt"; then
    echo "Wine does not run in code page 1251:"; cat "$root/acp.txt"; exit 1
fi
echo "Wine prefix ready: $WINEPREFIX (code page 1251)"
