"""What the setup program can hold: NSIS keeps a file's size in 32 bits, so a file of 4 GiB or more would be
stored as its size less a multiple of 4 GiB (a file of 4 GiB and one byte as one byte). The zip has no such
limit (zip64), but the release ships both, so a payload file past the limit is refused before anything is
written."""
import os
import stat

SETUP_FILE_LIMIT = (1 << 32) - 1  # bytes


def too_large(payload, limit=SETUP_FILE_LIMIT):
    """(path relative to PAYLOAD, size) of each file past LIMIT, in name order; links are not followed."""
    found = []
    for folder, subfolders, files in os.walk(payload, followlinks=False):
        subfolders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            st = os.lstat(path)
            if stat.S_ISREG(st.st_mode) and st.st_size > limit:
                found.append((os.path.relpath(path, payload), st.st_size))
    return found


def message(relative, size, limit=SETUP_FILE_LIMIT, program="release"):
    return (f"{program}: {relative} is {size} bytes; the setup program holds a file of at most {limit} bytes "
            f"(4 GiB less one byte)")


def main():
    """limits.py FOLDER: each file past the limit said on standard error, and status 1; make_setup.sh runs it."""
    import sys
    if len(sys.argv) != 2:
        sys.exit("Usage: limits.py FOLDER")
    large = too_large(sys.argv[1])
    for relative, size in large:
        print(message(relative, size, program="make_setup"), file=sys.stderr)
    sys.exit(1 if large else 0)


if __name__ == "__main__":
    main()
