#!/usr/bin/env bash
# Makes the translation's release from a team's payload: the Translation folder that players unpack into the
# game, the same as a zip ready to publish and as the players' setup program, each of these two with its SHA-256
# beside it. Run with --help for the usage. The command is the Python program in release/ (its modules say what
# each step does); this is its documented name.
root=$(cd "$(dirname "$0")/.." && pwd)
# Without python3 on PATH the program still runs from Debian's place, to name every tool missing there.
python=$(command -v python3 || PATH=/usr/bin:/bin command -v python3) ||
    { echo "release: missing tools; these Debian packages provide them: python3" >&2; exit 1; }
RELEASE_ROOT=$root exec "$python" -B "$root/release/__main__.py" "$@"
