"""The module in whole processes: their exit whatever thread used it first, forks, and Ctrl+C."""

from __future__ import annotations

import os
import signal
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import pytest

# Pictures written and read back in every format the module saves to without an extra codec.
_IO = """
import os, sys, threading
import numpy as np

def io(folder, formats=("png", "jpg", "webp", "tif", "bmp")):
    image = np.arange(8 * 8 * 3, dtype=np.uint8).reshape(8, 8, 3)
    for ext in formats:
        path = os.path.join(folder, "t." + ext)
        rovidiro.save(path, image)
        rovidiro.load(path, with_metadata=True)

def in_thread(target, *args):
    t = threading.Thread(target=target, args=args)
    t.start()
    t.join()

def render_small():
    rovidiro.render(np.zeros((9, 9, 3), np.uint8), "Median", threads=4)
"""

_FORK = """
pid = os.fork()
if pid == 0:
    in_thread(io, sys.argv[1])
    render_small()
    sys.exit(0)
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status))
"""

# Qt's image plugins, first loaded on a thread that ends before the exit, were destroyed at the exit
# through that thread's freed data ("corrupted double-linked list", exit 134, in 12 of 12 runs).
EXIT_CASES = {
    "first PNG save and load on a thread": "import rovidiro\n"
    + _IO
    + "in_thread(io, sys.argv[1], ['png'])\n",
    "first save and load of each format on a thread": "import rovidiro\n"
    + _IO
    + "in_thread(io, sys.argv[1])\n",
    "first use in a thread pool": "import rovidiro\n"
    + _IO
    + "from concurrent.futures import ThreadPoolExecutor\n"
    + "with ThreadPoolExecutor(4) as ex:\n    list(ex.map(io, [sys.argv[1]] * 4))\n",
    "imported on a thread that ends": _IO
    + "def first():\n    global rovidiro\n    import rovidiro\n    io(sys.argv[1])\n"
    + "in_thread(first)\nin_thread(io, sys.argv[1])\n",
    "forked before any use": "import rovidiro\n" + _IO + _FORK,
    "forked after renders and files": "import rovidiro\n"
    + _IO
    + "io(sys.argv[1])\nrender_small()\n"
    + _FORK,
}


@pytest.mark.parametrize("case", list(EXIT_CASES))
def test_process_exits_cleanly(case: str, tmp_path: Path):
    for run in range(3):
        done = subprocess.run(
            [sys.executable, "-c", EXIT_CASES[case], str(tmp_path)],
            capture_output=True,
            text=True,
            timeout=120,
        )
        assert done.returncode == 0, (case, run, done.returncode, done.stderr[-2000:])
