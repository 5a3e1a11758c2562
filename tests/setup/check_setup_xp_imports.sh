#!/usr/bin/env bash
# Checks that the setup program and every plugin DLL it carries (NSIS extracts them into a temporary folder
# when it runs, and loads them there) import only functions that Windows XP SP3 exports: the plugins are
# listed and taken out of the installer itself with 7z. EXE... are checked too (the uninstaller it writes).
#   check_setup_xp_imports.sh OBJDUMP EXPORTS SETUP_EXE [EXE...]
set -euo pipefail
objdump=$1 exports=$2 setup=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! 7z x -y -o"$work" "$setup" '$PLUGINSDIR/*.dll' >"$work/7z.log" 2>&1; then
    cat "$work/7z.log"
    echo "FAIL the plugin DLLs could not be taken out of $setup"
    exit 1
fi
plugins=("$work"/'$PLUGINSDIR'/*.dll)
# It calls kernel32 through the System plugin, runs the backup program through nsExec, and MUI's welcome and
# finish pages are nsDialogs pages.
for needed in System.dll nsExec.dll nsDialogs.dll; do
    [ -f "$work/\$PLUGINSDIR/$needed" ] || { echo "FAIL $setup carries no $needed (7z found: ${plugins[*]##*/})"; exit 1; }
done
bash "$(dirname "$0")/../windows/check_xp_imports.sh" "$objdump" "$exports" "$setup" "${plugins[@]}" "$@"
