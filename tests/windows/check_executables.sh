#!/usr/bin/env bash
# Checks Windows executables from their headers: the machine, the subsystem, and that they import only DLLs
# that every Windows has (the compiler's runtime must be linked in statically).
#   check_executables.sh OBJDUMP i686|x86_64 EXE:console|gui...
set -euo pipefail
objdump=$1 machine=$2
shift 2
allowed='^(kernel32|msvcrt|user32|gdi32|shell32|advapi32|comctl32)\.dll$'
case $machine in
    i686) format=pei-i386 magic='(PE32)' ;;
    x86_64) format=pei-x86-64 magic='(PE32+)' ;;
    *) echo "unknown machine $machine" >&2; exit 2 ;;
esac

failed=0
for item in "$@"; do
    exe=${item%:*} kind=${item##*:}
    [ "$kind" = console ] && subsystem='(Windows CUI)' || subsystem='(Windows GUI)'
    if [ ! -f "$exe" ]; then
        echo "FAIL $exe: missing"; failed=1; continue
    fi
    headers=$("$objdump" -p "$exe")
    problems=()
    "$objdump" -f "$exe" | grep -q "file format $format\$" || problems+=("not $format")
    grep -qF "$magic" <<<"$headers" || problems+=("not $magic")
    grep -E '^Subsystem' <<<"$headers" | grep -qF "$subsystem" || problems+=("subsystem is not $subsystem")
    dlls=$(grep -E 'DLL Name:' <<<"$headers" | awk '{print $3}' | sort -u)
    for dll in $dlls; do
        grep -qiE "$allowed" <<<"$dll" || problems+=("imports $dll")
    done
    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok   $(basename "$exe"): $format $magic $subsystem, $(stat -c %s "$exe") bytes, imports" $dlls
    else
        echo "FAIL $exe: ${problems[*]}"; failed=1
    fi
done
exit "$failed"
