#!/usr/bin/env bash
# Makes the translation's release from a team's payload: the Translation folder that players unpack into the
# game, the same as a zip ready to publish and as the players' setup program, each of these two with its SHA-256
# beside it. Run with --help for the usage.
# The payload is only read. One run at a time per output folder DIR (a lock on DIR itself). The release is made
# in a fresh folder inside DIR and swapped into place at the end, replacing DIR/Translation, the zip and the
# setup program of the same version, and nothing else, so that a run stopped at any moment leaves the old
# release or the new one (see swap and settle below). Every name (the layout's, the version, the zip's and the
# setup program's) comes from check_payload --layout, through scripts/layout.sh.
# For the tests: RELEASE_TEST_SIGNAL=SIGNAL:STEP makes the run send itself SIGNAL when it reaches STEP, and
# RELEASE_TEST_STEPS=FILE lists in FILE the steps it reaches.
set -euo pipefail

usage="Usage: scripts/release.sh PAYLOAD|--sample [--archive qelt_tex_gui.erf] [--out DIR] [--programs DIR] [--no-build] [--publisher NAME] [--sign-pkcs12 FILE --sign-password-file FILE] [--wizard-image FILE]"

print_help() {
    cat <<EOF
$usage

  PAYLOAD         the team's payload folder: the two talk tables and the two texture sets, each with its fonts
  --sample        the built-in sample payload instead of one of yours
  --archive ERF   the game's qelt_tex_gui.erf: the fonts are matched against its entries
  --out DIR       where the Translation folder, the zip and the setup program go (default: build/release in
                  the project)
  --programs DIR  take langtoggle.exe, pakmendi.exe and gamebackup.exe (which only the setup program carries)
                  from DIR instead of building them
  --no-build      build nothing: take the tools and programs as they were last built
  --publisher NAME
                  the team's name, shown by Windows in the setup program's properties and list of programs
  --sign-pkcs12 FILE --sign-password-file FILE
                  sign langtoggle.exe, each pakmendi.exe, gamebackup.exe, the setup program and its uninstaller with the
                  code-signing certificate and key in the PKCS#12 FILE; its password is read from the
                  password FILE only (needs osslsigncode)
  --wizard-image FILE
                  the picture on the setup program's welcome and finish pages: a BMP of 164 x 314 pixels,
                  uncompressed, 24 bits per pixel (default: the project's own)

Relative paths are taken from the folder the command is run from.
EOF
}

bad_usage() {
    echo "release: $1" >&2
    echo "$usage" >&2
    exit 2
}

caller=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
absolute() {
    case $1 in
        /*) printf '%s\n' "$1" ;;
        *) printf '%s\n' "$caller/$1" ;;
    esac
}

payload="" sample=no archive="" out=$root/build/release programs="" build=yes publisher="" pkcs12="" password_file="" wizard_image=""
while [ $# -gt 0 ]; do
    case $1 in
        -h | --help)
            print_help
            exit 0
            ;;
        --sample) sample=yes ;;
        --no-build) build=no ;;
        --archive | --out | --programs | --publisher | --sign-pkcs12 | --sign-password-file | --wizard-image)
            [ $# -ge 2 ] && [ -n "$2" ] && [ "${2#-}" = "$2" ] || bad_usage "$1 needs a value"
            case $1 in
                --archive) archive=$(absolute "$2") ;;
                --out) out=$(absolute "$2") ;;
                --programs) programs=$(absolute "$2") ;;
                --publisher) publisher=$2 ;;
                --sign-pkcs12) pkcs12=$(absolute "$2") ;;
                --sign-password-file) password_file=$(absolute "$2") ;;
                --wizard-image) wizard_image=$(absolute "$2") ;;
            esac
            shift
            ;;
        -*) bad_usage "unknown option $1" ;;
        *)
            [ -z "$payload" ] || bad_usage "one payload only, not also $1"
            payload=$(absolute "$1")
            ;;
    esac
    shift
done
if [ "$sample" = yes ] && [ -n "$payload" ]; then bad_usage "a payload or --sample, not both"; fi
if [ "$sample" = no ] && [ -z "$payload" ]; then bad_usage "no payload given (--sample makes the built-in one)"; fi
source "$root/scripts/setup_options.sh"
problem=$(setup_options_problem "$publisher" "$pkcs12" "$password_file")
[ -z "$problem" ] || bad_usage "$problem"
signing=no
[ -z "$pkcs12" ] || signing=yes
if [ -n "$payload" ] && [ ! -d "$payload" ]; then
    echo "release: the payload folder $payload does not exist" >&2
    exit 1
fi

# Nothing is installed from here; the README's test and demo commands install what they need.
missing=()
need() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need python3 python3
need sha256sum coreutils
need realpath coreutils
need flock util-linux
need makensis nsis
need iconv libc-bin
[ "$signing" = no ] || need osslsigncode osslsigncode
if [ "$build" = yes ]; then
    need cmake cmake
    need make make
    need g++ g++
    # The release checks take Windows' letter case from ICU.
    [ -e /usr/include/unicode/uchar.h ] || missing+=(libicu-dev)
    [ -n "$programs" ] || need i686-w64-mingw32-g++ g++-mingw-w64-i686
fi
if [ ${#missing[@]} -gt 0 ]; then
    packages=$(printf '%s\n' "${missing[@]}" | sort -u | xargs)
    echo "release: missing tools; these Debian packages provide them: $packages" >&2
    exit 1
fi

if [ -n "$wizard_image" ]; then
    problem=$(python3 "$root/installer/make_wizard_image.py" --check "$wizard_image") ||
        { echo "release: --wizard-image: $problem" >&2; exit 1; }
fi

# The payload and the release must not lie in each other: the release would be written into the payload, or
# replacing the old release would remove it. Folders are compared by device and inode, which a link or a bind
# mount shares with the folder it shows: the payload against --out and each folder above it that exists, and
# --out against the payload and each folder above it.
identity() { stat -L -c '%d:%i' -- "$1"; }
identities_up() {  # identities_up PATH: PATH (absolute, links resolved) and each folder above it that exists
    local path=$1
    while :; do
        if [ -e "$path" ]; then identity "$path"; fi
        [ "$path" != / ] || break
        path=$(dirname "$path")
    done
}
if [ -n "$payload" ]; then
    real_payload=$(realpath -e "$payload") real_out=$(realpath -m "$out")
    overlap=no
    above_out=$(identities_up "$real_out")
    if grep -qxF "$(identity "$real_payload")" <<<"$above_out"; then overlap=yes; fi
    if [ -e "$real_out" ]; then
        above_payload=$(identities_up "$real_payload")
        if grep -qxF "$(identity "$real_out")" <<<"$above_payload"; then overlap=yes; fi
    fi
    if [ "$overlap" = yes ]; then
        echo "release: the payload $payload and the output folder $out overlap; choose an --out outside the" \
             "payload that does not hold it" >&2
        exit 1
    fi
fi

step() {  # step NAME: the run has reached NAME (the test hook above)
    if [ -n "${RELEASE_TEST_STEPS:-}" ]; then echo "$1" >>"$RELEASE_TEST_STEPS"; fi
    local hook=${RELEASE_TEST_SIGNAL:-}
    if [ -n "$hook" ] && [ "${hook#*:}" = "$1" ]; then kill -s "${hook%%:*}" $$; fi
}
present() { [ -e "$1" ] || [ -L "$1" ]; }

# The swap. The new release lies complete in STAGE/new. Its names go into the journal STAGE/journal, one a
# line; while the journal exists the swap is under way, and settle undoes it. First each old name goes into
# STAGE/old, then each new one into --out, each with one rename, so that --out never holds parts of both
# releases; removing the journal commits the swap.
swap() {
    local stage=$1 name
    mkdir "$stage/old"
    printf '%s\n' "${release_files[@]}" >"$stage/journal.new"
    mv -T "$stage/journal.new" "$stage/journal"
    step journal
    for name in "${release_files[@]}"; do
        if present "$out/$name"; then mv -T "$out/$name" "$stage/old/$name"; fi
        step "aside:$name"
    done
    for name in "${release_files[@]}"; do
        mv -T "$stage/new/$name" "$out/$name"
        step "in:$name"
    done
    rm "$stage/journal"
    step committed
}

# Leaves --out with a whole release after the run that made STAGE stopped, and removes STAGE. Without a
# journal, --out is as that run found it or holds its new release whole, and STAGE holds nothing to keep.
# With one, each name goes back, last first: a name whose new copy left STAGE/new is the new one in --out and
# returns there, then the old one returns from STAGE/old. The journal goes before the rest of STAGE, and each
# step is one rename, so a settle cut short is simply done again by the next run.
settle() {
    local stage=$1 name names=() i unknown
    unknown=$(find "$stage" -mindepth 1 -maxdepth 1 ! -name new ! -name old ! -name journal ! -name journal.new \
                   -printf ' %f')
    if [ -n "$unknown" ]; then
        echo "release: left alone $stage (it holds$unknown): an interrupted run of an earlier release command" \
             "left it, and it may hold the previous release" >&2
        return
    fi
    if [ -f "$stage/journal" ]; then
        mapfile -t names <"$stage/journal"
        for name in "${names[@]}"; do
            case $name in
                "" | . | .. | */*)
                    echo "release: left alone $stage: its journal names \"$name\", not a name in --out" >&2
                    return
                    ;;
            esac
        done
        for ((i = ${#names[@]} - 1; i >= 0; i--)); do
            name=${names[i]}
            if ! present "$stage/new/$name" && present "$out/$name"; then mv -T "$out/$name" "$stage/new/$name"; fi
            if present "$stage/old/$name"; then mv -T "$stage/old/$name" "$out/$name"; fi
            step "undo:$name"
        done
        rm "$stage/journal"
    fi
    rm -rf "$stage"
}

scratch=$(mktemp -d)
stage="" out_made=no
# On every exit, a signal's too: the stage is settled, and an --out this run made goes if it stayed empty.
cleanup() {
    trap '' INT TERM HUP
    if [ -n "$stage" ]; then settle "$stage"; fi
    rm -rf "$scratch"
    if [ "$out_made" = yes ]; then rmdir "$out" 2>/dev/null || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# One run at a time per --out: the lock is --out itself, held until this run and all it started have ended.
# A run that finds it held changes nothing. The lock holder then settles what stopped runs left.
fresh=no
[ -d "$out" ] || fresh=yes
mkdir -p "$out"
exec 9<"$out"
if ! flock -n 9; then
    echo "release: another release is being made into $out; this run stopped without changing anything" >&2
    exit 1
fi
out_made=$fresh
step locked
for leftover in "$out"/.release-*/; do
    # Settled as this run's own stage, so that a signal meanwhile has it finished on the way out.
    if [ -d "$leftover" ]; then
        stage=${leftover%/}
        settle "$stage"
        stage=""
    fi
done

build_step() {
    echo "$1"
    shift
    if ! (cd "$root" && "$@") >"$scratch/build.log" 2>&1; then
        cat "$scratch/build.log" >&2
        echo "release: the build failed" >&2
        exit 1
    fi
}
if [ "$build" = yes ]; then
    build_step "Building the release checks (about half a minute the first time)" bash -c \
        'cmake --preset native && cmake --build --preset native --parallel "$(nproc)" --target make_sample check_payload'
    [ -n "$programs" ] || build_step "Building the 32-bit programs (about a minute the first time)" bash -c \
        'cmake --preset win32 && cmake --build --preset win32 --parallel "$(nproc)" --target langtoggle pakmendi gamebackup'
fi

tools=$root/build/native
programs=${programs:-$root/build/win32}
for tool in "$tools/check_payload" "$tools/make_sample"; do
    [ -x "$tool" ] || { echo "release: $tool is not built; run without --no-build" >&2; exit 1; }
done
source "$root/scripts/layout.sh"
read_layout "$tools/check_payload" 2>/dev/null ||
    { echo "release: $tools/check_payload is older than this script; run without --no-build" >&2; exit 1; }
zip=${layout[zip]} translation=${layout[translation]} switcher=${layout[switcher]} patcher=${layout[patcher]}
read -r -a texture_sets <<<"${layout[texture_sets]}"
# The backup program goes into the setup program only, not into Translation.
backup_program=$programs/gamebackup.exe
for program in "$programs/$switcher" "$programs/$patcher" "$backup_program"; do
    [ -f "$program" ] || { echo "release: $program is missing" >&2; exit 1; }
done
setup=${layout[setup]}
# What the release puts into --out, each name swapped in with one rename.
release_files=("$translation" "$zip" "$zip.sha256" "$setup" "$setup.sha256")

if [ "$sample" = yes ]; then
    payload=$scratch/sample
    "$tools/make_sample" payload "$payload"
    echo "Using the built-in sample payload"
fi

stage=$(mktemp -d "$out/.release-XXXXXX")
mkdir "$stage/new"
echo "Checking the payload"
checked=0
"$tools/check_payload" "$payload" ${archive:+--archive "$archive"} --stage "$stage/new/$translation" || checked=$?
case $checked in
    0) ;;
    1) echo "release: refused" >&2 ;;
    2) echo "release: $tools/check_payload does not take this script's arguments; run without --no-build" >&2 ;;
    3) echo "release: stopped before the payload was checked: the archive $archive can't be read" >&2 ;;
    4) echo "release: the payload was accepted, but it could not be copied into $out" >&2 ;;
    *) echo "release: $tools/check_payload failed (exit status $checked)" >&2 ;;
esac
[ "$checked" = 0 ] || exit 1
# The 32-bit programs; copies the payload brought were left out by the checks.
staged_programs=("$stage/new/$translation/$switcher")
cp "$programs/$switcher" "$stage/new/$translation/"
for set in "${texture_sets[@]}"; do
    cp "$programs/$patcher" "$stage/new/$translation/$set/"
    staged_programs+=("$stage/new/$translation/$set/$patcher")
done

# The players' guide, for Notepad on Windows XP: UTF-16LE with a byte order mark, CRLF line ends.
guide=$stage/new/$translation/player-guide-ru.txt
{ printf '\xff\xfe' && sed 's/$/\r/' "$root/installer/player-guide-ru.txt" | iconv -f UTF-8 -t UTF-16LE; } >"$guide" ||
    { echo "release: the players' guide could not be staged" >&2; exit 1; }

# Entry times, and the signing time: SOURCE_DATE_EPOCH, else the last commit's time, so the same sources give
# the same zip and setup program.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)}
if [ -z "$epoch" ]; then
    epoch=315532800
    echo "No SOURCE_DATE_EPOCH and no commit: the entries are dated 1980-01-01"
fi
# The programs are signed where they lie in the stage, so that the zip and the setup program carry the same
# signed copies. The password stays in its file: sign.sh hands osslsigncode the file's path.
signing_options=()
if [ "$signing" = yes ]; then
    echo "Signing the programs"
    signing_options=(--sign-pkcs12 "$pkcs12" --sign-password-file "$password_file")
    for program in "${staged_programs[@]}"; do
        SIGN_PKCS12=$pkcs12 SIGN_PASSWORD_FILE=$password_file SOURCE_DATE_EPOCH=$epoch \
            bash "$root/installer/sign.sh" "$program" ||
            { echo "release: ${program#"$stage/new/"} could not be signed with $pkcs12" >&2; exit 1; }
    done
fi
echo "Writing $zip"
python3 "$root/scripts/make_zip.py" "$stage/new/$zip" "$stage/new" "$translation" "$epoch"
echo "Writing $setup"
SOURCE_DATE_EPOCH=$epoch bash "$root/scripts/make_setup.sh" "$stage/new/$translation" "$stage/new/$setup" \
    --backup-program "$backup_program" --check-payload "$tools/check_payload" ${publisher:+--publisher "$publisher"} \
    ${wizard_image:+--wizard-image "$wizard_image"} \
    "${signing_options[@]}" ||
    { echo "release: the setup program could not be made" >&2; exit 1; }
(cd "$stage/new" && sha256sum "$zip" >"$zip.sha256" && sha256sum "$setup" >"$setup.sha256")
step staged

swap "$stage"
echo "Release: $out/$translation"
echo "         $out/$zip ($(stat -c %s "$out/$zip") bytes)"
echo "SHA-256: $(cut -d' ' -f1 "$out/$zip.sha256") (in $zip.sha256)"
echo "         $out/$setup ($(stat -c %s "$out/$setup") bytes)"
echo "SHA-256: $(cut -d' ' -f1 "$out/$setup.sha256") (in $setup.sha256)"
