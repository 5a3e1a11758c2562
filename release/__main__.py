"""Entry point: scripts/release.sh runs this file with RELEASE_ROOT set to the project."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from release.main import main  # noqa: E402

sys.exit(main(sys.argv[1:]))
