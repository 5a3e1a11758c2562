"""The payload and --out must not lie in each other: the release would be written into the payload, or
replacing the old release would remove it. Folders are compared by device and inode, which a link or a bind
mount shares with the folder it shows, both ways round:
  - --out, or a folder above it, is the payload or any folder inside it (so a bind mount of a payload's folder
    above --out is caught, whatever path shows it);
  - the payload, or a folder above it, is --out or any folder inside --out."""
import os


def identity(path):
    st = os.stat(path)
    return st.st_dev, st.st_ino


def up(path):
    """PATH (absolute, links resolved) and each folder above it that exists."""
    while True:
        if os.path.exists(path):
            yield path
        if path == "/":
            return
        path = os.path.dirname(path)


def folders(top):
    """TOP and every folder below it, links not followed."""
    yield top
    for folder, subfolders, _ in os.walk(top, followlinks=False):
        for name in subfolders:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                yield path


def _identities(paths):
    found = set()
    for path in paths:
        try:
            found.add(identity(path))
        except OSError:
            pass
    return found


def overlap(payload, out):
    """Whether the payload folder and the output folder lie in each other (either may be reached by any path)."""
    real_payload = os.path.realpath(payload, strict=True)
    real_out = os.path.realpath(out)
    inside_payload = _identities(folders(real_payload))
    if _identities(up(real_out)) & inside_payload:
        return True
    if os.path.exists(real_out):
        above_payload = _identities(up(real_payload))
        if _identities(folders(real_out)) & above_payload:
            return True
    return False
