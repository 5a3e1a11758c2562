#!/usr/bin/env bash
# Makes the players' setup program from a staged Translation folder (the one the zip holds), with NSIS:
# installer/setup.nsi, the backup program it carries, the list of paths the release can change, and the
# release's names and version.
#   make_setup.sh TRANSLATION SETUP_EXE --backup-program BACKUP_EXE [--publisher NAME] [--url URL]
#                 [--wizard-image FILE] [--sign-pkcs12 FILE --sign-password-file FILE] [--target x86|amd64]
#                 [--check-payload PATH] [--uninstaller-copy FILE] [--paths LIST] [--version VERSION]
# BACKUP_EXE is gamebackup.exe of the same build as the release's other programs (build/win32 for players).
# The names come from check_payload --layout (default: build/native/check_payload). Every time the installer
# stores is SOURCE_DATE_EPOCH (else 1980-01-01), so the same Translation gives the same bytes. With the signing
# options the uninstaller and the setup program are signed as makensis writes them. --target amd64 makes a
# 64-bit build of the same installer, for the tests under a 64-bit-only Wine; players get the x86 one.
# --uninstaller-copy writes the uninstaller the setup program carries (signed, with the signing options) to FILE
# as well, for the tests. The backup program is signed too, in a copy, with the signing options. The list of
# paths the setup program can change is made by release/installer_paths.py, or given made (--paths, as the
# release command does, which checks it). --url is the team's page, shown in the list of programs (as its about
# and help links). --version stands in for the layout's version, for the tests (a setup of another release over
# this one's install). --wizard-image is the team's picture for the welcome and finish pages, a BMP of
# 164 x 314, uncompressed 24-bit; without it the pages show the one installer/make_wizard_image.py draws.
set -euo pipefail

usage="Usage: scripts/make_setup.sh TRANSLATION SETUP_EXE --backup-program BACKUP_EXE [--publisher NAME] [--url URL] [--wizard-image FILE] [--sign-pkcs12 FILE --sign-password-file FILE] [--target x86|amd64] [--check-payload PATH] [--uninstaller-copy FILE] [--paths LIST] [--version VERSION]"
bad_usage() {
    echo "make_setup: $1" >&2
    echo "$usage" >&2
    exit 2
}

root=$(cd "$(dirname "$0")/.." && pwd)
translation="" setup="" publisher="" pkcs12="" password_file="" target=x86 check_payload=$root/build/native/check_payload
uninstaller_copy="" backup_program="" url="" wizard_image="" paths="" version=""
while [ $# -gt 0 ]; do
    case $1 in
        --publisher | --sign-pkcs12 | --sign-password-file | --target | --check-payload | --uninstaller-copy | \
            --backup-program | --url | --wizard-image | --paths | --version)
            [ $# -ge 2 ] && [ -n "$2" ] || bad_usage "$1 needs a value"
            case $1 in
                --publisher) publisher=$2 ;;
                --sign-pkcs12) pkcs12=$(realpath -m -- "$2") ;;
                --sign-password-file) password_file=$(realpath -m -- "$2") ;;
                --target) target=$2 ;;
                --check-payload) check_payload=$2 ;;
                --uninstaller-copy) uninstaller_copy=$(realpath -m -- "$2") ;;
                --backup-program) backup_program=$(realpath -m -- "$2") ;;
                --url) url=$2 ;;
                --wizard-image) wizard_image=$(realpath -m -- "$2") ;;
                --paths) paths=$(realpath -m -- "$2") ;;
                --version) version=$2 ;;
            esac
            shift
            ;;
        -*) bad_usage "unknown option $1" ;;
        *)
            if [ -z "$translation" ]; then translation=$(realpath -m -- "$1")
            elif [ -z "$setup" ]; then setup=$(realpath -m -- "$1")
            else bad_usage "unexpected argument $1"; fi
            ;;
    esac
    shift
done
[ -n "$setup" ] || bad_usage "a Translation folder and the setup program's path are needed"
[ -n "$backup_program" ] || bad_usage "--backup-program is needed"
case $target in x86 | amd64) ;; *) bad_usage "--target is x86 or amd64, not $target" ;; esac
source "$root/scripts/setup_options.sh"
problem=$(setup_options_problem "$publisher" "$pkcs12" "$password_file" "$url")
[ -z "$problem" ] || bad_usage "$problem"
# Four numbers, as Windows' version resource holds them.
[ -z "$version" ] || [[ $version =~ ^[0-9]{1,5}(\.[0-9]{1,5}){3}$ ]] || bad_usage "--version is four numbers, not $version"
[ -d "$translation" ] || { echo "make_setup: $translation is no folder" >&2; exit 1; }
[ -f "$backup_program" ] || { echo "make_setup: the backup program $backup_program is missing" >&2; exit 1; }
command -v makensis >/dev/null || { echo "make_setup: makensis is missing; Debian package nsis provides it" >&2; exit 1; }
command -v python3 >/dev/null || { echo "make_setup: python3 is missing; Debian package python3 provides it" >&2; exit 1; }
if [ -n "$wizard_image" ]; then
    problem=$(python3 "$root/installer/make_wizard_image.py" --check "$wizard_image") ||
        { echo "make_setup: --wizard-image: $problem" >&2; exit 1; }
fi

source "$root/scripts/layout.sh"
read_layout "$check_payload"
packs=${layout[texture_packs]}

# What the setup program adds to Translation itself must not be in the release already (the release checks
# refuse such a payload; this holds for a folder made by other means too).
read -r -a own_names <<<"${layout[setup_own_names]}"
for own in "${own_names[@]}"; do
    if find "$translation" -mindepth 1 -maxdepth 1 -iname "$own" | grep -q .; then
        echo "make_setup: $translation holds $own, a name the setup program keeps for its own" >&2
        exit 1
    fi
done

# NSIS keeps a file's size in 32 bits: a larger file would be stored short, so it is refused here.
python3 "$root/release/limits.py" "$translation" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every path the release can change, one a line (release/installer_paths.py says which).
if [ -z "$paths" ]; then
    paths=$work/paths.txt
    python3 "$root/release/installer_paths.py" "$check_payload" "$translation" "$paths"
fi
# Every file and folder the setup program puts into Translation: the length of the game folder's path is
# checked against them before anything is written.
python3 "$root/release/installer_paths.py" --release "$translation" "${layout[setup_uninstaller]}" "$work/release.txt"

epoch=${SOURCE_DATE_EPOCH:-315532800}
# The backup program the setup program carries: a copy, signed as the release's other programs are.
cp -- "$backup_program" "$work/gamebackup.exe"
if [ -n "$pkcs12" ]; then
    SIGN_PKCS12=$pkcs12 SIGN_PASSWORD_FILE=$password_file SOURCE_DATE_EPOCH=$epoch \
        bash "$root/installer/sign.sh" "$work/gamebackup.exe" ||
        { echo "make_setup: the backup program could not be signed with $pkcs12" >&2; exit 1; }
fi

# The pages' picture: the team's, or ours, drawn afresh.
if [ -z "$wizard_image" ]; then
    wizard_image=$work/wizard.bmp
    python3 "$root/installer/make_wizard_image.py" "$wizard_image"
fi

[ -n "$version" ] || version=${layout[version]}
defines=(
    -DTRANSLATION="$translation" -DPATHS_FILE="$paths" -DRELEASE_FILES="$work/release.txt" -DBACKUP_PROGRAM="$work/gamebackup.exe"
    -DOUT_FILE="$setup"
    -DVERSION="$version" -DTRANSLATION_FOLDER="${layout[translation]}" -DSWITCHER="${layout[switcher]}"
    -DGAME_TALK_TABLE="${layout[game_talk_table]}" -DGUI_ARCHIVE="$packs\\${layout[gui_archive]}"
    -DICON="$root/switcher/res/langtoggle.ico" -DWIZARD_IMAGE="$wizard_image" -DPLAYER_GUIDE="player-guide-ru.txt"
    -DBACKUP_NAME="${layout[setup_backup]}" -DUNINSTALLER="${layout[setup_uninstaller]}"
    -DSTAGE_NEW_NAME="${layout[setup_stage_new]}"
)
[ "$target" = amd64 ] && defines+=(-DTARGET_AMD64)
[ -n "$publisher" ] && defines+=(-DPUBLISHER="$publisher")
[ -n "$url" ] && defines+=(-DURL="$url")
if [ -n "$pkcs12" ]; then
    # makensis quotes the command in single quotes, and sh takes the script's path from the environment, so
    # no path needs quoting in the command itself.
    defines+=(-DSIGN='bash "$SETUP_SIGN_SCRIPT"')
    export SETUP_SIGN_SCRIPT=$root/installer/sign.sh SIGN_PKCS12=$pkcs12 SIGN_PASSWORD_FILE=$password_file \
        SOURCE_DATE_EPOCH=$epoch
fi
# Given after the script, the copy runs after the script's own !uninstfinalize, which signs.
after=()
if [ -n "$uninstaller_copy" ]; then
    export SETUP_UNINSTALLER_COPY=$uninstaller_copy
    after+=("-X!uninstfinalize 'cp -- \"%1\" \"\$SETUP_UNINSTALLER_COPY\"' = 0")
fi
mkdir -p "$(dirname "$setup")"
# makensis reads no clock for what it writes; its own log goes aside, shown when it fails. It takes its
# arguments in the locale's encoding, and the paths and names are UTF-8 whatever the caller's locale.
if ! LC_ALL=C.UTF-8 makensis -V2 -WX -INPUTCHARSET UTF8 "${defines[@]}" "$root/installer/setup.nsi" "${after[@]}" \
    >"$work/makensis.log" 2>&1; then
    cat "$work/makensis.log" >&2
    echo "make_setup: makensis failed" >&2
    exit 1
fi
[ -z "$uninstaller_copy" ] || chmod --reference="$setup" "$uninstaller_copy"
