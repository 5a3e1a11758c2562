#!/usr/bin/env python3
"""Zips a folder the same way every time: make_zip.py ZIP PARENT NAME EPOCH

Stores PARENT/NAME and everything below it as NAME/..., entries sorted by name, every time set to EPOCH
(seconds, taken as UTC), files 0644 and folders 0755, names in UTF-8 (the flag is set on every name that is
not plain ASCII), deflated. Links and other special files are refused: the release holds none."""
import os
import stat
import sys
import time
import zipfile


def entries(parent, name):
    found = []
    for folder, subfolders, files in os.walk(os.path.join(parent, name)):
        relative = os.path.relpath(folder, parent).replace(os.sep, "/")
        found.append((relative + "/", folder))
        for file in files:
            found.append((relative + "/" + file, os.path.join(folder, file)))
    return sorted(found, key=lambda entry: entry[0].encode("utf-8", "surrogateescape"))


def main():
    if len(sys.argv) != 5:
        sys.exit("Usage: make_zip.py ZIP PARENT NAME EPOCH")
    target, parent, name, epoch = sys.argv[1:]
    # A zip's times are local times of no zone, from 1980 on; UTC keeps them the same on every machine.
    date_time = time.gmtime(max(int(epoch), 315532800))[:6]
    with zipfile.ZipFile(target, "x", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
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
                with open(path, "rb") as source:
                    archive.writestr(info, source.read(), compresslevel=9)
            else:
                sys.exit(f"make_zip.py: {path} is neither a file nor a folder")


if __name__ == "__main__":
    main()
