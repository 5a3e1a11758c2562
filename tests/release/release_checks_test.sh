#!/usr/bin/env bash
# The release command run as a team would run it, on payloads made here in a folder whose path holds blanks
# and Cyrillic letters, with stand-ins for the 32-bit programs (release_test.sh runs the real ones).
#   release_checks_test.sh      (after the native build; needs python3 and bsdtar; the bind-mount cases root)
set -uo pipefail
source "$(dirname "$0")/release_env.sh"
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
work="$base/Команда перевода"
mkdir -p "$work/programs" "$work/elsewhere"
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
export LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH=1700000000

echo "stand-in switcher" >"$work/programs/langtoggle.exe"
echo "stand-in patcher" >"$work/programs/pakmendi.exe"
echo "stand-in backup program" >"$work/programs/gamebackup.exe"
"$tools/make_sample" payload "$work/sample"
"$tools/make_sample" game "$work/game"
erf=$work/game/TexturePacks/qelt_tex_gui.erf

# Every name, size, mode and time below the payload, and every file's bytes: the payload is only read.
fingerprint() {
    (cd "$1" && find . -printf '%p %y %s %m %T@\n' | sort && find . -type f -exec sha256sum {} + | sort)
}
run_release() {  # run_release LOG ARGS...: from $work/elsewhere, stand-in programs, no build
    local log=$1
    shift
    (cd "$work/elsewhere" && bash "$release" "$@" --programs ../programs --no-build) >"$log.out" 2>"$log.err"
}
zip_names() { bsdtar -tf "$1" | sort; }

# Usage errors: exit 2 and the usage line on stderr, nothing written; --help prints the usage alone.
# The signing files lie in a folder anyone may read: a file root cannot read is made only by taking root's
# override away, so as root a case with the unreadable file runs as nobody, with a copy of the command there.
signing=$(mktemp -d)
trap 'rm -rf "$base" "$signing"' EXIT
chmod 755 "$signing"
mkdir -m 755 "$signing/elsewhere" "$signing/scripts"
echo password >"$signing/password.txt" && echo key >"$signing/signer.p12" && echo secret >"$signing/unreadable.txt"
chmod 644 "$signing"/*.txt "$signing/signer.p12" && chmod 000 "$signing/unreadable.txt"
# Pictures the setup program's pages can't show: the wrong height, and 256 colours.
python3 - "$signing" <<'PYTHON'
import struct, sys
for name, height, bits in (("small.bmp", 300, 24), ("palette.bmp", 314, 8)):
    row = (164 * bits // 8 + 3) // 4 * 4
    palette = 4 * 256 if bits == 8 else 0
    data = bytes(row * height)
    header = struct.pack("<IiiHHIIiiII", 40, 164, height, 1, bits, 0, len(data), 0, 0, 0, 0)
    with open(f"{sys.argv[1]}/{name}", "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 54 + palette + len(data), 0, 0, 54 + palette) + header +
                bytes(palette) + data)
PYTHON
cp "$release" "$(dirname "$release")/setup_options.sh" "$signing/scripts/" && chmod 644 "$signing"/scripts/*
# The command is scripts/release.sh and the Python program it runs, in release/.
cp -R "$root/release" "$signing/" && rm -rf "$signing/release/__pycache__" && chmod -R a+rX "$signing/release"
while IFS='|' read -r args status message; do
    read -r -a words <<<"$args"
    words=("${words[@]/#PAYLOAD/$work/sample}")
    words=("${words[@]/#KEY/$signing/signer.p12}")
    words=("${words[@]/#PASSWORD/$signing/password.txt}")
    words=("${words[@]/#UNREADABLE/$signing/unreadable.txt}")
    words=("${words[@]/#NO_FILE/$signing/no-such-file}")
    words=("${words[@]/#FOLDER/$signing/elsewhere}")
    words=("${words[@]/#SMALL_BMP/$signing/small.bmp}")
    words=("${words[@]/#PALETTE_BMP/$signing/palette.bmp}")
    run=(bash "$release") where=$work/elsewhere
    if [[ "$args" == *UNREADABLE* && "$(id -u)" = 0 ]]; then
        run=(setpriv --reuid=65534 --regid=65534 --clear-groups bash "$signing/scripts/release.sh")
        where=$signing/elsewhere
    fi
    (cd "$where" && "${run[@]}" "${words[@]}") >"$work/log.out" 2>"$work/log.err"
    got=$?
    [ "$got" = "$status" ] || fail "release.sh $args: exit $got, not $status"
    grep -qF -- "$message" "$work/log.err" "$work/log.out" || fail "release.sh $args: no \"$message\" in: $(cat "$work/log.err")"
    if [ "$status" = 2 ]; then
        grep -q '^Usage: scripts/release.sh' "$work/log.err" || fail "release.sh $args: no usage line on stderr"
    fi
    [ -z "$(ls -A "$where")" ] || fail "release.sh $args wrote $(ls -A "$where")"
done <<'CASES'
|2|no payload given
PAYLOAD --bogus|2|unknown option --bogus
PAYLOAD --out|2|--out needs a value
PAYLOAD --archive|2|--archive needs a value
PAYLOAD --out --no-build|2|--out needs a value
PAYLOAD PAYLOAD|2|one payload only
--sample PAYLOAD|2|a payload or --sample, not both
no-such-folder --no-build|1|the payload folder
PAYLOAD --publisher|2|--publisher needs a value
PAYLOAD --publisher --no-build|2|--publisher needs a value
PAYLOAD --publisher Team"Q"|2|--publisher takes no "
PAYLOAD --publisher $Team|2|--publisher takes no "
PAYLOAD --url|2|--url needs a value
PAYLOAD --url --no-build|2|--url needs a value
PAYLOAD --url https://example.org/"q"|2|--url takes no "
PAYLOAD --url https://example.org/$page|2|--url takes no "
PAYLOAD --sign-pkcs12|2|--sign-pkcs12 needs a value
PAYLOAD --sign-password-file|2|--sign-password-file needs a value
PAYLOAD --sign-pkcs12 KEY|2|--sign-pkcs12 and --sign-password-file go together
PAYLOAD --sign-password-file PASSWORD|2|--sign-pkcs12 and --sign-password-file go together
PAYLOAD --sign-pkcs12 NO_FILE --sign-password-file PASSWORD|2|no-such-file is no readable file
PAYLOAD --sign-pkcs12 FOLDER --sign-password-file PASSWORD|2|elsewhere is no readable file
PAYLOAD --sign-pkcs12 KEY --sign-password-file NO_FILE|2|no-such-file is no readable file
PAYLOAD --sign-pkcs12 KEY --sign-password-file UNREADABLE|2|unreadable.txt is no readable file
PAYLOAD --wizard-image|2|--wizard-image needs a value
PAYLOAD --wizard-image NO_FILE|1|no-such-file can't be read
PAYLOAD --wizard-image PASSWORD|1|password.txt is no BMP image; it must be a BMP of 164 x 314 pixels, uncompressed, 24 bits per pixel
PAYLOAD --wizard-image SMALL_BMP|1|small.bmp is 164 x 300 pixels; it must be
PAYLOAD --wizard-image PALETTE_BMP|1|palette.bmp has 8 bits per pixel; it must be
CASES
(cd "$work/elsewhere" && bash "$release" --help) >"$work/log.out" 2>"$work/log.err" || fail "--help failed"
head -n 1 "$work/log.out" | grep -q '^Usage: scripts/release.sh' || fail "--help does not start with the usage line"
grep -q 'set -euo\|^#' "$work/log.out" && fail "--help prints the script's own lines"
for option in --archive --out --programs --no-build --publisher --url --wizard-image "--sign-pkcs12 FILE --sign-password-file FILE"; do
    grep -qF -- "  $option" "$work/log.out" || fail "--help does not explain $option"
done
[ ! -s "$work/log.err" ] || fail "--help writes to stderr"
grep -qF "$work/elsewhere/no-such-folder does not exist" <(cd "$work/elsewhere" &&
    bash "$release" no-such-folder --no-build 2>&1) || fail "a missing payload folder is not named"

# A missing tool is named with its Debian package, and nothing is installed; osslsigncode only when signing.
#   tools taken away|signing or not|the packages named
while IFS='|' read -r gone signs packages; do
    rm -rf "$work/bin" && mkdir "$work/bin"
    ln -s /usr/bin/* "$work/bin/" && (cd "$work/bin" && rm -f $gone)
    args=()
    [ "$signs" = no ] || args=(--sign-pkcs12 "$signing/signer.p12" --sign-password-file "$signing/password.txt")
    (cd "$work/elsewhere" && PATH=$work/bin bash "$release" --sample --out out "${args[@]}") >"$work/log.out" 2>"$work/log.err"
    [ $? = 1 ] && grep -q "Debian packages provide them: $packages$" "$work/log.err" ||
        fail "with $gone missing (signing: $signs), not named as $packages: $(cat "$work/log.err")"
    [ -z "$(ls -A "$work/elsewhere")" ] || fail "with $gone missing, the release wrote $(ls -A "$work/elsewhere")"
done <<'CASES'
python3*|no|python3
makensis|no|nsis
makensis osslsigncode|no|nsis
osslsigncode|yes|osslsigncode
python3* makensis osslsigncode|yes|nsis osslsigncode python3
CASES

# Relative paths from another folder; the zip is read back with a second reader.
cp -R "$work/sample" "$work/payload"
printf 'Как установить\n' >"$work/payload/TexturePacks800/Прочти меня.txt"
before=$(fingerprint "$work/payload")
if run_release "$work/rel" ../payload --archive "../game/TexturePacks/qelt_tex_gui.erf" --out "вывод 1"; then
    out="$work/elsewhere/вывод 1"
    listed=$(zip_names "$out/$zip")
    expected=$(printf '%s\n' "Translation/TexturePacks800/Прочти меня.txt" | sort - "$root/tests/release/sample_release.txt")
    [ "$listed" = "$expected" ] || fail "the zip lists:"$'\n'"$listed"
    # Stored in sorted order, every entry with the same time and fixed permissions.
    order=$(bsdtar -tf "$out/$zip")
    [ "$order" = "$(LC_ALL=C sort <<<"$order")" ] || fail "entries are not stored in sorted order"
    bsdtar -tvf "$out/$zip" | awk '{ print $1, $6, $7, $8 }' | sort -u >"$work/modes"
    [ "$(cat "$work/modes")" = "$(printf '%s\n' "-rw-r--r-- Nov 14 2023" "drwxr-xr-x Nov 14 2023")" ] ||
        fail "modes and times differ: $(cat "$work/modes")"
    # The UTF-8 flag on the name that needs it, read from the central directory.
    python3 - "$out/$zip" >"$work/flags" <<'PY' || fail "the central directory can't be read"
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.index(b"PK\x01\x02")
while data[at:at + 4] == b"PK\x01\x02":
    flags, = struct.unpack_from("<H", data, at + 8)
    length, extra, comment = struct.unpack_from("<HHH", data, at + 28)
    name = data[at + 46:at + 46 + length]
    print(("utf8" if flags & 0x800 else "plain"), name.decode("utf-8"))
    at += 46 + length + extra + comment
PY
    grep -qx "utf8 Translation/TexturePacks800/Прочти меня.txt" "$work/flags" || fail "no UTF-8 flag: $(grep меня "$work/flags")"
    mkdir "$work/unpacked" && bsdtar -xf "$out/$zip" -C "$work/unpacked"
    cmp -s "$work/unpacked/Translation/TexturePacks800/Прочти меня.txt" "$work/payload/TexturePacks800/Прочти меня.txt" ||
        fail "a file's bytes differ after the round trip"
    cmp -s "$work/unpacked/Translation/TexturePacks1024/pakmendi.exe" "$work/programs/pakmendi.exe" ||
        fail "the patcher is not the given build"
    (cd "$out" && sha256sum -c --quiet "$zip.sha256") || fail "the SHA-256 file does not match the zip"
    grep -qF "SHA-256: $(sha256sum "$out/$zip" | cut -d' ' -f1)" "$work/rel.out" || fail "the SHA-256 is not printed"
    [ -z "$(find "$out" -name '.release-*')" ] || fail "the temporary folder is left in the output"
    [ ! -e "$root/build/release/вывод 1" ] && [ ! -e "$root/вывод 1" ] || fail "--out was taken against the project"

    # The same payload again, other file times, into another folder: the same bytes.
    find "$work/payload" -exec touch -d '2001-02-03 04:05' {} +
    before=$(fingerprint "$work/payload")
    run_release "$work/rel2" "$work/payload" --archive "$erf" --out "$work/вывод 2" ||
        fail "the second run failed: $(cat "$work/rel2.err")"
    cmp -s "$out/$zip" "$work/вывод 2/$zip" || fail "two releases of the same payload differ"

    # Again into the first folder: Translation and the zip are replaced, nothing else in --out is touched.
    echo keep >"$out/notes.txt"
    touch "$out/Translation/stale" "$out/savro2-russian-0.9.zip"
    run_release "$work/rel3" ../payload --out "вывод 1" || fail "the third run failed: $(cat "$work/rel3.err")"
    [ -f "$out/notes.txt" ] && [ -f "$out/savro2-russian-0.9.zip" ] || fail "other files in --out were removed"
    [ ! -e "$out/Translation/stale" ] || fail "the old Translation folder was not replaced"
    cmp -s "$out/$zip" "$work/вывод 2/$zip" || fail "the zip made over an old release differs"
    [ "$(fingerprint "$work/payload")" = "$before" ] || fail "the payload changed"
else
    fail "the payload was refused: $(cat "$work/rel.err")"
fi

# The payload and the output in each other, either way: refused before anything is written.
mkdir -p "$work/outer/Translation" "$work/linked"
cp -R "$work/sample/." "$work/outer/Translation/"
ln -s "$work/payload" "$work/linked/into-payload"
for pair in "outer/Translation|outer" "payload|payload" "payload|payload/release" "payload|linked/into-payload/x"; do
    payload=$work/${pair%|*} out=$work/${pair#*|}
    before=$(fingerprint "$payload")
    if run_release "$work/overlap" "$payload" --out "$out"; then
        fail "payload ${pair%|*} with --out ${pair#*|} was accepted"
    elif ! grep -q "overlap" "$work/overlap.err"; then
        fail "payload ${pair%|*} with --out ${pair#*|}: $(cat "$work/overlap.err")"
    fi
    [ "$(fingerprint "$payload")" = "$before" ] || fail "payload ${pair%|*} changed"
    [ ! -e "$work/payload/release" ] && [ ! -e "$work/payload/x" ] || fail "an output folder was made in the payload"
done
# The same through a bind mount, which shows a folder under another path that no link resolves. The mounts are
# made in a mount namespace of the test's own (unshare -m), so they vanish with it; they need root.
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
    echo "SKIP: the bind-mount cases of the overlap check need root (for unshare -m and mount --bind)"
else
    mkdir -p "$work/payload-seen" "$work/outer-seen"
    # SEEN shows SOURCE; then the release of PAYLOAD into OUT.
    while IFS='|' read -r source seen payload out; do
        what="payload $payload, --out $out, with $seen showing $source"
        before=$(fingerprint "$work/$source")  # which holds the payload
        unshare -m bash -c 'mount --bind "$1" "$2" && shift 2 && cd "$1" && shift && bash "$@"' _ \
            "$work/$source" "$work/$seen" "$work/elsewhere" "$release" "$work/$payload" --out "$work/$out" \
            --programs ../programs --no-build >"$work/bind.out" 2>"$work/bind.err"
        got=$?
        [ "$got" = 1 ] || fail "$what: exit $got, not 1: $(cat "$work/bind.err")"
        grep -q "overlap" "$work/bind.err" || fail "$what: $(cat "$work/bind.err")"
        [ "$(fingerprint "$work/$source")" = "$before" ] || fail "$what: $source changed"
    done <<'CASES'
payload|payload-seen|payload|payload-seen/release
payload|payload-seen|payload|payload-seen
payload|payload-seen|payload-seen|payload
outer|outer-seen|outer-seen/Translation|outer
outer|outer-seen|outer/Translation|outer-seen
payload/TexturePacks800|payload-seen|payload|payload-seen/release
payload/TexturePacks800/fonts|payload-seen|payload|payload-seen
CASES
    [ -z "$(ls -A "$work/payload-seen")$(ls -A "$work/outer-seen")" ] || fail "a bind mount stayed after its test"

    # An --out holding a mount point (here the payload, shown inside the last release): refused, naming it,
    # before anything is written; the swap would move the mount point aside with the old release and remove
    # what it shows.
    while read -r point; do
        rm -rf "$work/mounted-out" "$work/shown" && mkdir -p "$work/mounted-out/$point"
        cp -R "$work/sample" "$work/shown"
        before=$(fingerprint "$work/shown") out_before=$(fingerprint "$work/mounted-out")
        unshare -m bash -c 'mount --bind "$1" "$2" && shift 2 && cd "$1" && shift && bash "$@"' _ \
            "$work/shown" "$work/mounted-out/$point" "$work/elsewhere" "$release" "$work/shown" \
            --out "$work/mounted-out" --programs ../programs --no-build >"$work/bind.out" 2>"$work/bind.err"
        got=$?
        what="the payload shown at --out's $point"
        [ "$got" = 1 ] || fail "$what: exit $got, not 1: $(cat "$work/bind.err")"
        grep -qF "release: the output folder $work/mounted-out holds the mount point $work/mounted-out/$point;" \
            "$work/bind.err" || fail "$what: the mount point is not named: $(cat "$work/bind.err")"
        [ "$(fingerprint "$work/shown")" = "$before" ] || fail "$what: the payload changed"
        [ "$(fingerprint "$work/mounted-out")" = "$out_before" ] || fail "$what: --out changed"
    done <<'CASES'
Translation
Translation/TexturePacks800
CASES
fi

# A payload file the setup program cannot hold (NSIS keeps 32-bit sizes): refused, naming the file and the limit,
# before anything is written. The file is sparse.
rm -rf "$work/huge-payload" "$work/huge-out"
cp -R "$work/sample" "$work/huge-payload"
truncate -s 4G "$work/huge-payload/TexturePacks800/huge.tex"
run_release "$work/huge" "$work/huge-payload" --out "$work/huge-out"
got=$?
[ "$got" = 1 ] || fail "a file of 4 GiB: exit $got, not 1: $(cat "$work/huge.err")"
grep -qxF "release: TexturePacks800/huge.tex is 4294967296 bytes; the setup program holds a file of at most\
 4294967295 bytes (4 GiB less one byte)" "$work/huge.err" && grep -qx "release: refused" "$work/huge.err" ||
    fail "a file of 4 GiB is not named with the limit: $(cat "$work/huge.err")"
[ ! -e "$work/huge-out" ] || fail "a file of 4 GiB: refused, yet made the output folder"
rm -rf "$work/huge-payload"

# The checks. Each case spoils a copy of the sample payload, runs the release, and names the exit status,
# the reports (one a line), and entries the zip holds (+) or lacks (-).
check() {
    local what=$1 status=$2 spoil=$3 reports=$4 entries=${5:-} report entry got
    rm -rf "$work/case" "$work/case-out"
    cp -R "$work/sample" "$work/case"
    (cd "$work/case" && eval "$spoil") || { fail "$what: can't make the payload"; return; }
    local before
    before=$(fingerprint "$work/case")
    run_release "$work/check" "$work/case" --out "$work/case-out" ${archive:+--archive "$archive"}
    got=$?
    [ "$got" = "$status" ] || fail "$what: exit $got, not $status: $(cat "$work/check.err")"
    while read -r report; do
        [ -n "$report" ] || continue
        grep -qF -- "$report" "$work/check.err" || fail "$what: not reported: $report"$'\n'"$(cat "$work/check.err")"
    done <<<"$reports"
    [ "$(fingerprint "$work/case")" = "$before" ] || fail "$what: the payload changed"
    if [ "$status" != 0 ]; then
        [ ! -e "$work/case-out" ] || fail "$what: refused, yet made the output folder: $(ls -A "$work/case-out")"
        return
    fi
    zip_names "$work/case-out/$zip" >"$work/names"
    for entry in $entries; do
        case $entry in
            +*) grep -qxF "Translation/${entry#+}" "$work/names" || fail "$what: the zip lacks ${entry#+}" ;;
            -*) grep -qF -- "${entry#-}" "$work/names" && fail "$what: the zip holds ${entry#-}" ;;
        esac
    done
}

archive=""
check "male talk table missing" 1 'rm dialog_russian_male.tlk' "lacks dialog_russian_male.tlk"
check "female talk table missing" 1 'rm dialog_russian_female.tlk' "lacks dialog_russian_female.tlk"
check "800 set missing" 1 'rm -r TexturePacks800' "lacks TexturePacks800/"
check "1024 set missing" 1 'rm -r TexturePacks1024' "lacks TexturePacks1024/"
check "800 fonts missing" 1 'rm -r TexturePacks800/fonts' "lacks TexturePacks800/fonts/"
check "1024 fonts missing, all else there" 1 'rm -r TexturePacks1024/fonts' \
    "lacks TexturePacks1024/fonts/
     release: refused"
check "a talk table that is a folder" 1 'rm dialog_russian_male.tlk; mkdir dialog_russian_male.tlk' \
    "lacks dialog_russian_male.tlk"
check "names in other letter case, as Windows finds them" 0 \
    'mv TexturePacks800/fonts TexturePacks800/Fonts; mv dialog_russian_female.tlk dialog_russian_Female.tlk;
     mv TexturePacks1024 texturepacks1024' "" \
    "+TexturePacks800/fonts/fnt_title +dialog_russian_female.tlk +TexturePacks1024/fonts/fnt_small
     -TexturePacks800/Fonts/ -texturepacks1024/"
check "two fonts differing only in case" 1 'cp TexturePacks800/fonts/fnt_title TexturePacks800/fonts/FNT_Title' \
    "TexturePacks800/fonts/fnt_title and TexturePacks800/fonts/FNT_Title differ only in letter case"
check "two talk tables differing only in case" 1 'cp dialog_russian_male.tlk Dialog_Russian_Male.tlk' \
    "dialog_russian_male.tlk and Dialog_Russian_Male.tlk differ only in letter case"
check "two font folders differing only in case" 1 'cp -R TexturePacks1024/fonts TexturePacks1024/FONTS' \
    "differ only in letter case"
check "Cyrillic names differing only in case" 1 'touch TexturePacks800/Шрифты.txt TexturePacks800/шрифты.txt' \
    "differ only in letter case"
check "empty font set" 1 'rm TexturePacks1024/fonts/*' "TexturePacks1024/fonts holds no font the patcher can use"
check "font set of unusable names only" 1 'rm TexturePacks800/fonts/*; touch TexturePacks800/fonts/fnt_name_of_17chr' \
    "fnt_name_of_17chr: an entry name has at most 16 bytes
     TexturePacks800/fonts holds no font"
check "odd fonts beside good ones" 0 \
    'touch TexturePacks800/fonts/fnt_name_of_17chr; mkdir TexturePacks800/fonts/sub; : >TexturePacks1024/fonts/fnt_small' \
    "TexturePacks800/fonts/fnt_name_of_17chr: an entry name has at most 16 bytes
     TexturePacks800/fonts/sub is a folder
     TexturePacks1024/fonts/fnt_small is empty (0 bytes)"
check "junk" 0 \
    'touch Thumbs.db TexturePacks800/desktop.ini TexturePacks800/fonts/.DS_Store TexturePacks1024/gui_1024.ini~
     touch TexturePacks1024/gui_1024.ini.bak TexturePacks1024/.gui_1024.ini.swp TexturePacks800/fonts/THUMBS.DB
     mkdir -p .git/objects && touch .git/config' \
    "left out Thumbs.db
     left out TexturePacks800/desktop.ini
     left out TexturePacks800/fonts/.DS_Store
     left out TexturePacks800/fonts/THUMBS.DB
     left out .git
     left out TexturePacks1024/gui_1024.ini~
     left out TexturePacks1024/gui_1024.ini.bak
     left out TexturePacks1024/.gui_1024.ini.swp" \
    "+TexturePacks1024/gui_1024.ini -Thumbs.db -desktop.ini -.DS_Store -.git -gui_1024.ini~ -.bak -.swp"
check "copies of the programs in the payload" 0 \
    'echo old >Langtoggle.exe; echo old >TexturePacks800/PAKMENDI.EXE' \
    "left out Langtoggle.exe: the release brings its own build
     left out TexturePacks800/PAKMENDI.EXE" \
    "+langtoggle.exe +TexturePacks800/pakmendi.exe -Langtoggle.exe -PAKMENDI.EXE"
check "a link" 1 'ln -s /etc/hostname TexturePacks800/hostname' "TexturePacks800/hostname is a link"
check "names Windows can't hold" 1 "touch 'TexturePacks800/a:b.txt' TexturePacks1024/aux.txt 'TexturePacks1024/end.'" \
    "TexturePacks800/a:b.txt: a character Windows forbids
     TexturePacks1024/aux.txt: a device name
     TexturePacks1024/end.: a trailing dot"
check "a name in another code page" 1 'touch "TexturePacks800/$(printf "\\xcf\\xf0\\xe8").txt"' "not a UTF-8 name"
check "device names with superscript digits, and the console's" 1 \
    "touch TexturePacks800/COM¹ TexturePacks800/com².txt TexturePacks800/Lpt³.log TexturePacks1024/LPT¹
     touch 'TexturePacks1024/CONIN\$' 'TexturePacks1024/conout\$.txt'" \
    "TexturePacks800/COM¹: a device name
     TexturePacks800/com².txt: a device name
     TexturePacks800/Lpt³.log: a device name
     TexturePacks1024/LPT¹: a device name
     TexturePacks1024/CONIN\$: a device name
     TexturePacks1024/conout\$.txt: a device name"

# Case twins as Windows finds them, in many scripts: it upper-cases each UTF-16 unit one to one. Each pair is
# reported, the name sorting first last.
twins=(Élan élan ÿ.txt Ÿ.txt Łódź łÓDŹ Ǆemal ǆemal Ẁales ẁales Ωmega ωmega Άλφα άλφα Ґанок ґанок Աբ աԲ
       Ⴀ.txt ⴀ.txt Ａx ａx)
spoil="" reports=""
for ((i = 0; i < ${#twins[@]}; i += 2)); do
    spoil+="touch 'TexturePacks800/${twins[i]}' 'TexturePacks800/${twins[i + 1]}'"$'\n'
    { read -r first; read -r second; } < <(printf '%s\n' "${twins[i]}" "${twins[i + 1]}" | LC_ALL=C sort)
    reports+="TexturePacks800/$second and TexturePacks800/$first differ only in letter case"$'\n'
done
check "case twins beyond ASCII and Cyrillic" 1 "$spoil" "$reports"
# Names that only look alike, or differ only by a mapping that is not one to one, are all shipped.
# (é and e with a combining accent are apart too, but bsdtar reads both as one name.)
apart=(straße STRASSE ﬁle FILE 𐐀 𐐨 $'\u212B' Å $'\u212A' K İ i)
spoil="" entries=""
for name in "${apart[@]}"; do
    spoil+="touch 'TexturePacks1024/$name'"$'\n'
    entries+=" +TexturePacks1024/$name"
done
check "names that are not case twins on Windows" 0 "$spoil" "" "$entries"
grep -q "differ only in letter case" "$work/check.err" && fail "names that are not case twins are reported as such"

archive=$erf
check "fonts against the game's archive" 0 '' \
    "TexturePacks800: 5 of 5 fonts match entries of $erf
     TexturePacks1024: 5 of 5 fonts match entries of $erf"
grep -q "matches no entry\|font-like" "$work/check.err" && fail "the sample's fonts are reported against the archive"
check "a font no entry has, an entry no font replaces" 0 \
    'touch TexturePacks1024/fonts/fnt_nothing; rm TexturePacks1024/fonts/fnt_title' \
    "TexturePacks1024/fonts/fnt_nothing matches no entry of $erf
     TexturePacks1024: 4 of 5 fonts match
     TexturePacks1024: for information, font-like entries no font replaces: fnt_title"
archive=$work/no.erf
check "an archive that is not there" 1 '' "can't open the archive $work/no.erf
     the archive $work/no.erf can't be read"
head -c 100 /dev/urandom >"$work/not-an.erf"
archive=$work/not-an.erf
check "an archive that is not an archive" 1 '' "can't read the archive $work/not-an.erf
     the archive $work/not-an.erf can't be read"
grep -q "refused" "$work/check.err" && fail "an unreadable archive is reported as a refused payload"

# check_payload's exit statuses, one for each outcome release.sh tells apart.
mkdir -p "$work/staged"
cp -R "$work/sample" "$work/no-table" && rm "$work/no-table/dialog_russian_male.tlk"
while IFS='|' read -r what status args; do
    words=()
    for word in $args; do
        case $word in
            SAMPLE) words+=("$work/sample") ;;
            REFUSED) words+=("$work/no-table") ;;
            MISSING) words+=("$work/nothing-here") ;;
            ERF) words+=("$erf") ;;
            NO_ERF) words+=("$work/no.erf") ;;
            BAD_ERF) words+=("$work/not-an.erf") ;;
            STAGE) words+=("$work/staged/new") ;;
            *) words+=("$word") ;;
        esac
    done
    "$tools/check_payload" "${words[@]}" >/dev/null 2>"$work/status.err"
    got=$?
    [ "$got" = "$status" ] || fail "check_payload, $what: exit $got, not $status: $(cat "$work/status.err")"
done <<'CASES'
accepted|0|SAMPLE --archive ERF --stage STAGE
no payload|2|
an unknown option|2|SAMPLE --bogus
--stage without a folder|2|SAMPLE --stage
a refused payload|1|REFUSED
a payload folder that is not there|1|MISSING
an archive that is not there|3|SAMPLE --archive NO_ERF
an archive that is not an archive|3|SAMPLE --archive BAD_ERF
a refused payload with an unreadable archive|3|REFUSED --archive NO_ERF
a stage folder that exists|4|SAMPLE --stage STAGE
CASES

verdict "release checks: "
