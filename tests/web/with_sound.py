"""Runs a command with a desktop's sound server of its own (the suite's
private PipeWire session), as a player's browser has one:

    python3 tests/web/with_sound.py COMMAND [ARGUMENT...]

Its exit status is the command's. A browser without a sound server keeps a
page's sound suspended even after the player's gesture.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import sound_session  # noqa: E402


def main():
    folder = tempfile.mkdtemp(prefix="halvenor-sound-")
    session = None
    try:
        session = sound_session.SoundSession(os.path.join(folder, "sound"))
        return subprocess.call(sys.argv[1:], env=session.client_env(dict(os.environ)))
    finally:
        if session:
            session.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
