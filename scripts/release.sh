#!/usr/bin/env bash
# Makes the translation's release from a team's payload: the Translation folder that players unpack into the
# game, and the same as a zip ready to publish, with its SHA-256 beside it. Run with --help for the usage.
# The payload is only read. The release is made in a fresh folder inside DIR and moved into place at the end,
# replacing DIR/Translation and the zip of the same version, and nothing else. Every name (the layout's, the
# version, the zip's) comes from check_payload --layout.
set -euo pipefail

usage="Usage: scripts/release.sh PAYLOAD|--sample [--archive qelt_tex_gui.erf] [--out DIR] [--programs DIR] [--no-build]"

print_help() {
    cat <<EOF
$usage

  PAYLOAD         the team's payload folder: the two talk tables and the two texture sets, each with its fonts
  --sample        the built-in sample payload instead of one of yours
  --archive ERF   the game's qelt_tex_gui.erf: the fonts are matched against its entries
  --out DIR       where the Translation folder and the zip go (default: build/release in the project)
  --programs DIR  take langtoggle.exe and pakmendi.exe from DIR instead of building them
  --no-build      build nothing: take the tools and programs as they were last built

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

payload="" sample=no archive="" out=$root/build/release programs="" build=yes
while [ $# -gt 0 ]; do
    case $1 in
        -h | --help)
            print_help
            exit 0
            ;;
        --sample) sample=yes ;;
        --no-build) build=no ;;
        --archive | --out | --programs)
            [ $# -ge 2 ] && [ -n "$2" ] && [ "${2#-}" = "$2" ] || bad_usage "$1 needs a value"
            case $1 in
                --archive) archive=$(absolute "$2") ;;
                --out) out=$(absolute "$2") ;;
                --programs) programs=$(absolute "$2") ;;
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
if [ "$build" = yes ]; then
    need cmake cmake
    need make make
    need g++ g++
    [ -n "$programs" ] || need i686-w64-mingw32-g++ g++-mingw-w64-i686
fi
if [ ${#missing[@]} -gt 0 ]; then
    packages=$(printf '%s\n' "${missing[@]}" | sort -u | xargs)
    echo "release: missing tools; these Debian packages provide them: $packages" >&2
    exit 1
fi

# The payload and the release must not lie in each other: the release would be written into the payload, or
# replacing the old release would remove it.
if [ -n "$payload" ]; then
    real_payload=$(realpath -e "$payload") real_out=$(realpath -m "$out")
    case "$real_out/" in "$real_payload"/*) overlap=yes ;; *) overlap=no ;; esac
    case "$real_payload/" in "$real_out"/*) overlap=yes ;; esac
    if [ "$overlap" = yes ]; then
        echo "release: the payload $payload and the output folder $out overlap; choose an --out outside the" \
             "payload that does not hold it" >&2
        exit 1
    fi
fi

scratch=$(mktemp -d)
stage=""
trap 'rm -rf "$scratch" ${stage:+"$stage"}' EXIT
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
        'cmake --preset win32 && cmake --build --preset win32 --parallel "$(nproc)" --target langtoggle pakmendi'
fi

tools=$root/build/native
programs=${programs:-$root/build/win32}
for tool in "$tools/check_payload" "$tools/make_sample"; do
    [ -x "$tool" ] || { echo "release: $tool is not built; run without --no-build" >&2; exit 1; }
done
zip=""
while read -r key value; do
    case $key in
        zip) zip=$value ;;
        translation) translation=$value ;;
        switcher) switcher=$value ;;
        patcher) patcher=$value ;;
        texture_sets) read -r -a texture_sets <<<"$value" ;;
    esac
done < <("$tools/check_payload" --layout)
[ -n "$zip" ] || { echo "release: $tools/check_payload is older than this script; run without --no-build" >&2; exit 1; }
for program in "$programs/$switcher" "$programs/$patcher"; do
    [ -f "$program" ] || { echo "release: $program is missing" >&2; exit 1; }
done

if [ "$sample" = yes ]; then
    payload=$scratch/sample
    "$tools/make_sample" payload "$payload"
    echo "Using the built-in sample payload"
fi

# A refused payload leaves no new --out folder behind.
[ -d "$out" ] || trap 'rm -rf "$scratch" ${stage:+"$stage"}; [ -e "$out/$zip" ] || rmdir "$out" 2>/dev/null' EXIT
mkdir -p "$out"
stage=$(mktemp -d "$out/.release-XXXXXX")
echo "Checking the payload"
"$tools/check_payload" "$payload" ${archive:+--archive "$archive"} --stage "$stage/$translation" || {
    echo "release: refused" >&2
    exit 1
}
# The 32-bit programs; copies the payload brought were left out by the checks.
cp "$programs/$switcher" "$stage/$translation/"
for set in "${texture_sets[@]}"; do cp "$programs/$patcher" "$stage/$translation/$set/"; done

# Entry times: SOURCE_DATE_EPOCH, else the last commit's time, so the same sources give the same zip.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)}
if [ -z "$epoch" ]; then
    epoch=315532800
    echo "No SOURCE_DATE_EPOCH and no commit: the entries are dated 1980-01-01"
fi
echo "Writing $zip"
python3 "$root/scripts/make_zip.py" "$stage/$zip" "$stage" "$translation" "$epoch"
(cd "$stage" && sha256sum "$zip" >"$zip.sha256")

# Into place: the old release goes into the stage folder, which is removed on exit.
[ ! -e "$out/$translation" ] || mv "$out/$translation" "$stage/previous"
mv "$stage/$translation" "$out/$translation"
mv -f "$stage/$zip" "$stage/$zip.sha256" "$out/"
echo "Release: $out/$translation"
echo "         $out/$zip ($(stat -c %s "$out/$zip") bytes)"
echo "SHA-256: $(cut -d' ' -f1 "$out/$zip.sha256") (in $zip.sha256)"
