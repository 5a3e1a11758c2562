#!/usr/bin/env bash
# The release's setup program, and the signed release: the release command run as a team would run it, with
# small stand-in Windows programs made here (signing needs real executables), and a throwaway code-signing
# certificate made here with openssl. The setup program holds the release's Translation folder byte for byte,
# two releases of one payload give the same bytes, signed or not, and with a certificate every program the
# release ships verifies: langtoggle.exe and pakmendi.exe in the zip, the setup program and its uninstaller.
# The command line's checks of these options are in release_checks_test.sh.
#   release_setup_test.sh      (after the native build; needs nsis, osslsigncode, openssl, p7zip-full, bsdtar
#                               and the i686 MinGW-w64 compiler)
set -uo pipefail
source "$(dirname "$0")/release_env.sh"
switcher=${layout[switcher]} patcher=${layout[patcher]}
read -r -a texture_sets <<<"${layout[texture_sets]}"
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
work="$base/Команда перевода"
mkdir -p "$work/programs" "$work/elsewhere" "$work/bin"
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
export LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH=1700000000
objdump=i686-w64-mingw32-objdump
for tool in i686-w64-mingw32-gcc "$objdump" makensis osslsigncode openssl 7z bsdtar; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (bash scripts/test.sh installs it)"; exit 1; }
done

# Stand-ins for the 32-bit programs, built as the real ones are (no link time), each telling its name.
for program in "$switcher:-mwindows" "$patcher:" "gamebackup.exe:"; do
    name=${program%%:*}
    printf 'static const char name[] = "stand-in %s";\nint main(void) { return name[0] == 0; }\n' "$name" \
        >"$work/stand-in.c"
    i686-w64-mingw32-gcc -O2 -s ${program#*:} -Wl,--no-insert-timestamp "$work/stand-in.c" \
        -o "$work/programs/$name" || fail "can't build the stand-in $name"
done
"$tools/make_sample" payload "$work/payload"
# The same payload with other file times.
cp -R "$work/payload" "$work/touched"
find "$work/touched" -exec touch -d '2001-02-03 04:05' {} +

# A throwaway self-signed code-signing certificate and its key in a PKCS#12 file, its password in a file.
keys=$work/keys
mkdir "$keys"
password="throwaway password $RANDOM$RANDOM"
printf '%s\n' "$password" >"$keys/password.txt"
printf '%s\n' "wrong $password" >"$keys/wrong-password.txt"
if ! openssl req -x509 -newkey rsa:2048 -noenc -keyout "$keys/key.pem" -out "$keys/cert.pem" -days 30 \
        -subj "/CN=Translation test signer" -addext extendedKeyUsage=codeSigning \
        -addext keyUsage=digitalSignature >"$keys/openssl.log" 2>&1 ||
    ! openssl pkcs12 -export -in "$keys/cert.pem" -inkey "$keys/key.pem" -out "$keys/signer.p12" \
        -passout "file:$keys/password.txt" >>"$keys/openssl.log" 2>&1; then
    echo "FAIL: can't make the test certificate: $(cat "$keys/openssl.log")"
    exit 1
fi
rm "$keys/key.pem"

# Every osslsigncode and makensis the release starts goes through a shim that logs its command line, so the
# test can tell that the password is never on one.
for tool in osslsigncode makensis; do
    printf '#!/bin/sh\nprintf "%%s\\n" "%s $*" >>"%s"\nexec "%s" "$@"\n' "$tool" "$work/command-lines" \
        "$(command -v "$tool")" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done
export PATH="$work/bin:$PATH"

run_release() {  # run_release LOG OUT ARGS...: from $work/elsewhere, the stand-ins, no build
    local log=$1 out=$2
    shift 2
    (cd "$work/elsewhere" && bash "$release" "$@" --out "$out" --programs ../programs --no-build) \
        >"$log.out" 2>"$log.err"
}
signing=(--sign-pkcs12 ../keys/signer.p12 --sign-password-file ../keys/password.txt)
publisher="Команда перевода «Ы»"
verify() { osslsigncode verify -CAfile "$keys/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }
unzipped() {  # unzipped OUT: the zip of OUT unpacked, once; prints the folder
    [ -d "$1.unzipped" ] || { mkdir "$1.unzipped" && bsdtar -xf "$1/$zip" -C "$1.unzipped"; }
    echo "$1.unzipped/$translation"
}
shipped_programs() {  # shipped_programs FOLDER: the Translation folder's programs
    echo "$1/$switcher"
    for set in "${texture_sets[@]}"; do echo "$1/$set/$patcher"; done
}

# Releases of the payload and of its copy with other file times, unsigned and signed, each into a folder of
# its own. Runs of one kind must give the same bytes.
#   name|kind|payload|options
while IFS='|' read -r name kind payload options; do
    out="$work/$name"
    args=()
    case $options in
        signed) args=("${signing[@]}" --publisher "$publisher") ;;
    esac
    if ! run_release "$work/$name" "$out" "../$payload" "${args[@]}"; then
        fail "$name: the release failed: $(cat "$work/$name.err")"
        continue
    fi
    [ -f "$out/$setup" ] || { fail "$name: no $setup"; continue; }
    # The setup program beside the zip, its SHA-256 in the zip's format, both printed.
    (cd "$out" && sha256sum -c --quiet "$setup.sha256" "$zip.sha256") || fail "$name: a SHA-256 file does not match"
    [ "$(cat "$out/$setup.sha256")" = "$(sha256sum "$out/$setup" | sed "s|  .*|  $setup|")" ] ||
        fail "$name: $setup.sha256 holds: $(cat "$out/$setup.sha256")"
    grep -qxF "         $out/$setup ($(stat -c %s "$out/$setup") bytes)" "$work/$name.out" ||
        fail "$name: the setup program is not named with its size: $(cat "$work/$name.out")"
    grep -qxF "SHA-256: $(cut -d' ' -f1 "$out/$setup.sha256") (in $setup.sha256)" "$work/$name.out" ||
        fail "$name: the setup program's SHA-256 is not printed"
    [ ! -e "$out/$translation/$setup" ] && ! bsdtar -tf "$out/$zip" | grep -qF "$setup" ||
        fail "$name: the setup program is in the Translation folder or the zip"
    # A 32-bit Windows GUI program.
    "$objdump" -f "$out/$setup" | grep -q 'file format pei-i386$' || fail "$name: $setup is not pei-i386"
    "$objdump" -p "$out/$setup" >"$work/headers"
    grep -qF '(PE32)' "$work/headers" && grep -E '^Subsystem' "$work/headers" | grep -qF '(Windows GUI)' ||
        fail "$name: $setup is not a PE32 GUI program: $(grep -E '^(Magic|Subsystem)' "$work/headers")"
    # It holds the Translation folder that --out and the zip hold, byte for byte, and an uninstaller.
    mkdir "$out.setup"
    held=$out.setup/none
    # The backup program, which only the setup program carries, with the programs it checks below.
    carried=$out.setup/\$PLUGINSDIR/gamebackup.exe
    if 7z x -o"$out.setup" -bd -y "$out/$setup" >"$work/7z.log" 2>&1; then
        held=$(find "$out.setup" -name "$switcher" -printf '%h\n')
        [ -f "$held/uninstall.exe" ] || fail "$name: the setup program holds no uninstall.exe"
        diff -r -x uninstall.exe "$held" "$out/$translation" >"$work/diff" ||
            fail "$name: the setup program's files differ from Translation: $(cat "$work/diff")"
        diff -r "$(unzipped "$out")" "$out/$translation" >"$work/diff" ||
            fail "$name: the zip's files differ from Translation: $(cat "$work/diff")"
        [ -f "$carried" ] || fail "$name: the setup program carries no gamebackup.exe"
    else
        fail "$name: 7z can't read the setup program: $(cat "$work/7z.log")"
    fi

    case $kind in
        unsigned)
            # Nothing signed: the stand-ins as built, the setup program and its uninstaller with no signature.
            while read -r program; do
                cmp -s "$program" "$work/programs/$(basename "$program")" || fail "$name: ${program#"$out."} is changed"
            done < <(shipped_programs "$(unzipped "$out")"; echo "$carried")
            for exe in "$out/$setup" "$held/uninstall.exe"; do
                osslsigncode extract-signature -in "$exe" -out "$work/signature" >/dev/null 2>&1 &&
                    fail "$name: $(basename "$exe") carries a signature"
                rm -f "$work/signature"
            done
            grep -q "^Signing" "$work/$name.out" && fail "$name: the unsigned release says it signs"
            ;;
        signed)
            # The zip's programs verify and are the stand-ins plus a signature; so do the setup program and
            # the uninstaller it holds.
            while read -r program; do
                verify "$program" || fail "$name: ${program#"$out."} does not verify: $(cat "$work/verify.log")"
                osslsigncode remove-signature -in "$program" -out "$work/unsigned.exe" >/dev/null 2>&1
                cmp -s "$work/unsigned.exe" "$work/programs/$(basename "$program")" ||
                    fail "$name: ${program#"$out."} is more than the stand-in and a signature"
                rm -f "$work/unsigned.exe"
            done < <(shipped_programs "$(unzipped "$out")"; echo "$carried")
            for exe in "$out/$setup" "$held/uninstall.exe"; do
                verify "$exe" || fail "$name: $(basename "$exe") does not verify: $(cat "$work/verify.log")"
            done
            # Windows shows the publisher: it is in the version resource (UTF-16).
            printf '%s' "$publisher" | iconv -f UTF-8 -t UTF-16LE >"$work/publisher.bin"
            python3 -c 'import sys; sys.exit(open(sys.argv[2], "rb").read() not in open(sys.argv[1], "rb").read())' \
                "$out/$setup" "$work/publisher.bin" || fail "$name: the publisher is not in $setup"
            ;;
    esac
done <<'CASES'
plain|unsigned|payload|
plain, other file times|unsigned|touched|
signed|signed|payload|signed
signed, other file times|signed|touched|signed
CASES
for name in plain signed; do
    for file in "$setup" "$setup.sha256" "$zip" "$zip.sha256"; do
        cmp -s "$work/$name/$file" "$work/$name, other file times/$file" ||
            fail "$name: two releases of the same payload give other bytes of $file"
    done
done
cmp -s "$work/plain/$setup" "$work/signed/$setup" && fail "the signed setup program is the unsigned one"

# The uninstaller as makensis writes it: make_setup.sh, given what the release gave it, makes the release's
# setup program again, and copies out its uninstaller, which is signed and is the one the setup program holds.
out=$work/signed
if bash "$root/scripts/make_setup.sh" "$out/$translation" "$work/again/$setup" \
        --check-payload "$tools/check_payload" --publisher "$publisher" --sign-pkcs12 "$keys/signer.p12" \
        --sign-password-file "$keys/password.txt" --uninstaller-copy "$work/again/uninstall.exe" \
        --backup-program "$work/programs/gamebackup.exe" \
        >"$work/again.log" 2>&1; then
    cmp -s "$work/again/$setup" "$out/$setup" || fail "make_setup.sh made another setup program than the release's"
    verify "$work/again/uninstall.exe" || fail "uninstall.exe does not verify: $(cat "$work/verify.log")"
    cmp -s "$work/again/uninstall.exe" "$(find "$out.setup" -name uninstall.exe)" ||
        fail "the uninstaller copied out is not the one the setup program holds"
else
    fail "make_setup.sh --uninstaller-copy failed: $(cat "$work/again.log")"
fi

# make_setup.sh on its own refuses a file NSIS would store short (its size kept in 32 bits), as the release does:
# a sparse file of 4 GiB costs no disk.
cp -R "$work/payload" "$work/huge" && truncate -s 4294967296 "$work/huge/${texture_sets[0]}/huge.tex"
if bash "$root/scripts/make_setup.sh" "$work/huge" "$work/huge-setup/$setup" --check-payload "$tools/check_payload" \
        --backup-program "$work/programs/gamebackup.exe" >"$work/huge.log" 2>&1; then
    fail "make_setup.sh took a file of 4 GiB"
else
    grep -qF "make_setup: ${texture_sets[0]}/huge.tex is 4294967296 bytes" "$work/huge.log" ||
        fail "make_setup.sh did not name the file of 4 GiB: $(cat "$work/huge.log")"
    [ ! -e "$work/huge-setup" ] || fail "make_setup.sh wrote something for a payload it refused"
fi
rm -rf "$work/huge"

# The password went to osslsigncode as a file, and nothing printed it.
grep -q -- "-readpass" "$work/command-lines" || fail "osslsigncode was not given the password file"
grep -qF -- "$password" "$work/command-lines" && fail "the password was on a command line"
cat "$work"/*.out "$work"/*.err "$work/again.log" | grep -qF -- "$password" && fail "the password was printed"

# Failures, at the checks or after them: exit 1, the reason named, the last release kept as it was.
#   what|payload|options|message
everything() { (cd "$1" && find . -printf '%p %y %s\n' | sort && find . -type f -exec sha256sum {} + | sort); }
cp -R "$work/payload" "$work/with-backup" && mkdir "$work/with-backup/Backup"
while IFS='|' read -r what payload options message; do
    rm -rf "$work/kept" && cp -a "$work/plain" "$work/kept"
    before=$(everything "$work/kept")
    args=()
    [ "$options" != wrong-password ] || args=(--sign-pkcs12 ../keys/signer.p12 --sign-password-file ../keys/wrong-password.txt)
    run_release "$work/failed" "$work/kept" "../$payload" "${args[@]}"
    got=$?
    [ "$got" = 1 ] || fail "$what: exit $got, not 1"
    grep -qF -- "$message" "$work/failed.err" || fail "$what: no \"$message\" in: $(cat "$work/failed.err")"
    [ "$(everything "$work/kept")" = "$before" ] || fail "$what: the last release changed"
done <<'CASES'
a wrong password|payload|wrong-password|release: Translation/langtoggle.exe could not be signed
a name the setup program keeps for its own|with-backup||release: Backup: the setup program keeps this name in Translation for its own; rename it
CASES

# A player's guide in the project (installer/player-guide-ru.txt, UTF-8): the release ships it in Translation as
# UTF-16LE with a byte order mark and CRLF line ends, in the zip and in the setup program, whose list of paths
# names it. The project is a copy of the command's own files here, the build the real one.
project=$work/project
mkdir -p "$project/switcher"
cp -R "$root/scripts" "$root/release" "$root/installer" "$project/" && cp -R "$root/switcher/res" "$project/switcher/"
ln -s "$root/build" "$project/build"
printf 'Как выбрать пол персонажа\nЗапустите langtoggle.exe.\n' >"$project/installer/player-guide-ru.txt"
{ printf '\xff\xfe'; sed 's/$/\r/' "$project/installer/player-guide-ru.txt" | iconv -f UTF-8 -t UTF-16LE; } >"$work/guide.txt"
if (cd "$work/elsewhere" && bash "$project/scripts/release.sh" ../payload --out "$work/guided" --programs ../programs \
        --no-build) >"$work/guided.out" 2>"$work/guided.err"; then
    guided=$work/guided
    cmp -s "$guided/$translation/player-guide-ru.txt" "$work/guide.txt" || fail "the guide in Translation is not UTF-16LE"
    cmp -s "$(unzipped "$guided")/player-guide-ru.txt" "$work/guide.txt" || fail "the zip's guide differs"
    if 7z x -o"$guided.setup" -bd -y "$guided/$setup" >"$work/7z.log" 2>&1; then
        cmp -s "$(find "$guided.setup" -name player-guide-ru.txt)" "$work/guide.txt" ||
            fail "the setup program's guide differs"
        grep -qxF 'Translation\player-guide-ru.txt' "$guided.setup/\$PLUGINSDIR/paths.txt" ||
            fail "the setup program's list of paths lacks the guide: $(cat "$guided.setup/\$PLUGINSDIR/paths.txt")"
    else
        fail "7z can't read the guided setup program: $(cat "$work/7z.log")"
    fi
    # Apart from the guide, the release is the one made without it.
    diff -r -x player-guide-ru.txt "$guided/$translation" "$work/plain/$translation" >"$work/diff" ||
        fail "the guided release differs beyond the guide: $(cat "$work/diff")"
else
    fail "the release with a player's guide failed: $(cat "$work/guided.err")"
fi
cp -R "$work/payload" "$work/with-guide" && echo "the team's" >"$work/with-guide/Player-Guide-RU.txt"
(cd "$work/elsewhere" && bash "$project/scripts/release.sh" ../with-guide --out "$work/guided" --programs ../programs \
    --no-build) >"$work/guided.out" 2>"$work/guided.err" && fail "a payload bringing its own guide was taken"
grep -qxF "release: Player-Guide-RU.txt: the release brings its own player-guide-ru.txt; rename or remove the payload's" \
    "$work/guided.err" || fail "a payload bringing its own guide: $(cat "$work/guided.err")"

echo "sample: $zip $(stat -c %s "$work/plain/$zip") bytes, $setup $(stat -c %s "$work/plain/$setup") bytes;" \
    "signed: $(stat -c %s "$work/signed/$zip") and $(stat -c %s "$work/signed/$setup") bytes"
verdict "release setup: "
