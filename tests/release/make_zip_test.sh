#!/usr/bin/env bash
# make_zip.py, which streams each file through a buffer, against the same script writing each file whole with
# writestr, as it did before: the same bytes for the sample payload and for files larger than the buffer. Then
# a sparse file past 4 GiB: stored with zip64 sizes, read back whole by two readers, while make_zip.py's peak
# resident memory (printed) stays far below the file's size.
#   make_zip_test.sh      (after the native build; needs python3 and bsdtar)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
make_zip=$root/scripts/make_zip.py
tools=$root/build/native
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
epoch=1700000000

# make_zip.py with its add_file replaced by writestr of the whole file: the zip as it was written before.
whole_file_zip() {
    python3 - "$make_zip" "$@" <<'PY'
import importlib.util
import sys

spec = importlib.util.spec_from_file_location("make_zip", sys.argv[1])
make_zip = importlib.util.module_from_spec(spec)
spec.loader.exec_module(make_zip)


def add_whole_file(archive, info, path):
    with open(path, "rb") as source:
        archive.writestr(info, source.read(), compresslevel=9)


make_zip.add_file = add_whole_file
sys.argv = sys.argv[1:]
make_zip.main()
PY
}

# The sample, and files around the 1 MiB buffer: empty, exactly one buffer, one byte more, several buffers of
# text (which deflate carries over from one buffer to the next) and of random bytes.
"$tools/make_sample" payload "$work/sample/Translation"
large=$work/large/Translation
mkdir -p "$large/Текстуры"
: >"$large/empty"
head -c 1048576 /dev/zero >"$large/one buffer"
head -c 1048577 /dev/urandom >"$large/Текстуры/one byte more"
seq 1 1500000 >"$large/Текстуры/text"
{ head -c 3000000 /dev/urandom; seq 1 300000; } >"$large/mixed"
for payload in sample large; do
    python3 "$make_zip" "$work/$payload-streamed.zip" "$work/$payload" Translation "$epoch" ||
        fail "$payload: make_zip.py failed"
    whole_file_zip "$work/$payload-whole.zip" "$work/$payload" Translation "$epoch" ||
        fail "$payload: the whole-file zip failed"
    cmp -s "$work/$payload-streamed.zip" "$work/$payload-whole.zip" ||
        fail "$payload: the streamed zip differs from the whole-file one"
done

# A file of 4 GiB and 5 MiB, sparse but for random bytes at its start, middle and end.
huge=$work/huge/Translation/huge.tex
size=$((4 * 1024 * 1024 * 1024 + 5 * 1024 * 1024))
mkdir -p "$(dirname "$huge")"
truncate -s "$size" "$huge"
for at in 0 2048 $((size / 1048576 - 1)); do
    dd if=/dev/urandom of="$huge" bs=1M count=1 seek="$at" conv=notrunc status=none
done
peak=$(python3 - "$make_zip" "$work/huge.zip" "$work/huge" Translation "$epoch" <<'PY'
import resource
import subprocess
import sys

done = subprocess.run([sys.executable] + sys.argv[1:])
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024 if done.returncode == 0 else "failed")
PY
)
echo "make_zip.py on a file of $((size / 1048576)) MiB: peak resident memory $peak MiB"
if [ "$peak" = failed ]; then
    fail "make_zip.py failed on the file past 4 GiB"
elif [ "$peak" -ge 100 ]; then
    fail "make_zip.py took $peak MiB for a file of $((size / 1048576)) MiB: it does not stream"
fi

# Read back: zip64 sizes in the local and the central header, and every byte.
python3 - "$work/huge.zip" "$huge" <<'PY' || fail "the zip of the file past 4 GiB does not read back"
import os
import struct
import sys
import zipfile

target, source = sys.argv[1:]


def zip64_sizes(extra):
    """The uncompressed size in a zip64 extra field (id 1), or None."""
    at = 0
    while at + 4 <= len(extra):
        kind, length = struct.unpack_from("<HH", extra, at)
        if kind == 1:
            return struct.unpack_from("<Q", extra, at + 4)[0]
        at += 4 + length
    return None


size = os.path.getsize(source)
with zipfile.ZipFile(target) as archive:
    info = archive.getinfo("Translation/huge.tex")
    assert info.file_size == size, (info.file_size, size)
    assert zip64_sizes(info.extra) == size, "no zip64 size in the central header"
    with open(target, "rb") as raw:
        raw.seek(info.header_offset)
        header = raw.read(30)
        name_length, extra_length = struct.unpack_from("<HH", header, 26)
        raw.seek(name_length, 1)
        assert zip64_sizes(raw.read(extra_length)) is not None, "no zip64 sizes in the local header"
    # The stored bytes against the file's, a buffer at a time; the reader checks the CRC at the end.
    with archive.open(info) as stored, open(source, "rb") as original:
        while chunk := stored.read(1 << 20):
            assert chunk == original.read(len(chunk)), f"the bytes differ before {original.tell()}"
        assert original.read(1) == b"", "the stored file is shorter"
PY
listed=$(bsdtar -tvf "$work/huge.zip" | awk '$NF == "Translation/huge.tex" { print $5 }')
[ "$listed" = "$size" ] || fail "bsdtar lists the file past 4 GiB with $listed bytes, not $size"

verdict "make_zip: "
