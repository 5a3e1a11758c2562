"""One run at a time per --out: the lock is --out itself, an flock on it that this run's own processes share
(the descriptor is passed to each), so it is held until the run and all it started have ended."""
import fcntl
import os


class Held(Exception):
    """Another run holds the lock."""


def take(folder):
    """Locks FOLDER, a folder that exists; returns the descriptor that holds the lock. Raises Held."""
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        os.close(fd)
        raise Held(folder) from None
    os.set_inheritable(fd, True)
    return fd
