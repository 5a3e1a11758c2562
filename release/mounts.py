"""Mount points, as this process's mount namespace shows them. A bind mount of a folder on the same file system
shares its device with the folder above it, so only the kernel's list tells it apart."""
import os
import re

MOUNTINFO = "/proc/self/mountinfo"


def _unescape(field):
    # The kernel writes a blank, a tab, a line end and a backslash in a path as \ and three octal digits.
    return re.sub(rb"\\([0-7]{3})", lambda m: bytes([int(m.group(1), 8)]), field)


def mount_points():
    """Every mount point's path (bytes decoded as the file system does)."""
    points = set()
    try:
        with open(MOUNTINFO, "rb") as table:
            for line in table:
                fields = line.split(b" ")
                if len(fields) > 4:
                    points.add(os.fsdecode(_unescape(fields[4])))
    except OSError:
        pass
    return points


def below(folder, points=None):
    """The mount points strictly below FOLDER (an absolute path without links), sorted."""
    real = os.path.realpath(folder)
    prefix = real.rstrip("/") + "/"
    return sorted(point for point in (mount_points() if points is None else points)
                  if point.startswith(prefix) and point != real)
