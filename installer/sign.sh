#!/usr/bin/env bash
# Signs one Windows executable in place with the team's code-signing certificate:
#   SIGN_PKCS12=FILE SIGN_PASSWORD_FILE=FILE [SOURCE_DATE_EPOCH=T] sign.sh EXE
# The signing time is SOURCE_DATE_EPOCH, so a signed release is as reproducible as the certificate allows.
# makensis calls it for the uninstaller and the setup program; the release calls it for the programs.
set -euo pipefail
exe=$1
: "${SIGN_PKCS12:?}" "${SIGN_PASSWORD_FILE:?}"
signed=$(mktemp "$exe.signed-XXXXXX")
trap 'rm -f "$signed"' EXIT
rm -f "$signed"
args=(sign -pkcs12 "$SIGN_PKCS12" -readpass "$SIGN_PASSWORD_FILE" -h sha256 -in "$exe" -out "$signed")
[ -z "${SOURCE_DATE_EPOCH:-}" ] || args+=(-time "$SOURCE_DATE_EPOCH")
if ! osslsigncode "${args[@]}" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2; rm -f "$signed.log"
    echo "sign: $exe could not be signed" >&2
    exit 1
fi
rm -f "$signed.log"
chmod --reference="$exe" "$signed"
mv -f "$signed" "$exe"
