#!/usr/bin/env bash
# Checks that every function a 32-bit Windows executable imports is exported by name by that DLL on Windows
# XP SP3, so the loader finds them all there. EXPORTS has one "DLL NAME" per line; DLL names compare without
# regard to case, function names exactly. An import by ordinal cannot be checked and fails too.
#   check_xp_imports.sh OBJDUMP EXPORTS EXE...
set -euo pipefail
export LC_ALL=C
objdump=$1 exports=$2
shift 2
[ -s "$exports" ] || { echo "FAIL no export list at $exports"; exit 2; }

failed=0
for exe in "$@"; do
    if [ ! -f "$exe" ]; then
        echo "FAIL $exe: missing"; failed=1; continue
    fi
    # objdump lists each DLL's imports under "DLL Name:" as "vma  hint  name", or "vma  ordinal  <none>".
    imports=$("$objdump" -p "$exe" | awk '
        /^\tDLL Name: / { dll = toupper($3); next }
        /^[^\t]/ { dll = "" }
        dll != "" && /^\t[0-9a-f]+\t/ { print dll, ($3 == "<none>" ? "#" $2 : $3) }')
    [ -n "$imports" ] || { echo "FAIL $exe: no imports found (objdump output changed?)"; failed=1; continue; }
    missing=$(LC_ALL=C comm -23 <(sort -u <<<"$imports") <(LC_ALL=C awk '{print toupper($1), $2}' "$exports" | sort -u))
    if [ -z "$missing" ]; then
        echo "ok   $(basename "$exe"): all $(wc -l <<<"$imports") imports exist on Windows XP SP3"
    else
        while read -r dll name; do
            echo "FAIL $(basename "$exe"): $dll!$name is missing from Windows XP SP3"
        done <<<"$missing"
        failed=1
    fi
done
exit "$failed"
