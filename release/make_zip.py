#!/usr/bin/env python3
"""Zips a folder the same way every time: make_zip.py ZIP PARENT NAME EPOCH (also scripts/make_zip.py)

Stores PARENT/NAME and everything below it as NAME/..., entries sorted by name, every time set to EPOCH
(seconds, taken as UTC), files 0644 and folders 0755, names in UTF-8 (the flag is set on every name that is
not plain ASCII), deflated. Links and other special files are refused: the release holds none.
Files are copied through a fixed buffer, so memory does not grow with their size; the zip's bytes are those
writestr gives for the whole file at once."""
import os
import shutil
import stat
import sys
import time
import zipfile

CHUNK = 1 << 20
LEVEL = 9


def entries(parent, name):
    found = []
    for folder, subfolders, files in os.walk(os.path.join(parent, name)):
        relative = os.path.relpath(folder, parent).replace(os.sep, "/")
        found.append((relative + "/", folder))
        for file in files:
            found.append((relative + "/" + file, os.path.join(folder, file)))
    return sorted(found, key=lambda entry: entry[0].encode("utf-8", "surrogateescape"))


def add_file(archive, info, path):
    """Deflates the file at PATH into ARCHIVE as INFO, a chunk at a time."""
    with open(path, "rb") as source:
        # What writestr sets from the data it is given: the size, which decides on zip64 before the first byte,
        # and the level (Python 3.13 calls it compress_level).
        size = info.file_size = os.fstat(source.fileno()).st_size
        if hasattr(info, "compress_level"):
            info.compress_level = LEVEL
        else:
            info._compresslevel = LEVEL
        with archive.open(info, "w") as target:
            shutil.copyfileobj(source, target, CHUNK)
    if info.file_size != size:  # now the bytes written
        sys.exit(f"make_zip.py: {path} changed size while it was read")


def main():
    if len(sys.argv) != 5:
        sys.exit("Usage: make_zip.py ZIP PARENT NAME EPOCH")
    write(*sys.argv[1:])


def write(target, parent, name, epoch):
    """Zips PARENT/NAME into TARGET, a new file, every entry dated EPOCH; the release command calls it."""
    # A zip's times are local times of no zone, from 1980 on; UTC keeps them the same on every machine.
    date_time = time.gmtime(max(int(epoch), 315532800))[:6]
    with zipfile.ZipFile(target, "x", zipfile.ZIP_DEFLATED, compresslevel=LEVEL) as archive:
        for entry, path in entries(parent, name):
            mode = os.lstat(path).st_mode
            info = zipfile.ZipInfo(entry, date_time)
            info.create_system = 3  # Unix, so the permissions below are read
            if stat.S_ISDIR(mode):
                info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
                archive.writestr(info, b"")
            elif stat.S_ISREG(mode):
                info.external_attr = (stat.S_IFREG | 0o644) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                add_file(archive, info, path)
            else:
                sys.exit(f"make_zip.py: {path} is neither a file nor a folder")


if __name__ == "__main__":
    main()
