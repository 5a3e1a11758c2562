"""The SHA-256 files beside the zip and the setup program, in sha256sum's format ("HASH  NAME")."""
import hashlib
import os

CHUNK = 1 << 20


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as source:
        while chunk := source.read(CHUNK):
            digest.update(chunk)
    return digest.hexdigest()


def write_beside(folder, name):
    """Writes FOLDER/NAME.sha256 for FOLDER/NAME; returns the hash."""
    digest = sha256_of(os.path.join(folder, name))
    with open(os.path.join(folder, name + ".sha256"), "w", encoding="utf-8") as target:
        target.write(f"{digest}  {name}\n")
    return digest


def read_hash(path):
    with open(path, encoding="utf-8") as source:
        return source.read().split(" ", 1)[0]
