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


# A render far longer than the wait before the signal, then a second render that must equal a fresh
# process's (nothing of the stopped run left in the kept sessions), and the process's thread count
# after a second interrupted render as after the first (no worker left running).
_INTERRUPTED = """
import os, sys, time
import numpy as np
import rovidiro

picture = np.random.default_rng(3).integers(0, 256, (1200, 1600, 3), dtype=np.uint8)
box = "0;1;BoxBlur;E:Radius:1:250:30:10;E:Iterations:1:10:3:3\\n"
recipe = "rovidiro-recipe 1\\n" + box * 2000
big = np.resize(picture, (3000, 4000, 3))
renders = {
    "recipe": lambda: rovidiro.render_recipe(picture, recipe, threads=4),
    # A block of 4000 x 3000 / 25 pixels at a time: about a tenth of a second each.
    "effect": lambda: rovidiro.render(big, "Median", threads=1, Radius=100),
}

def interrupted(render):
    print("rendering", flush=True)
    try:
        render()
    except KeyboardInterrupt:
        return time.monotonic()
    sys.exit("the render ran to its end")

def tasks():
    # Once the count holds still: a stopped run's threads may still be on their way out.
    count, since = len(os.listdir("/proc/self/task")), time.monotonic()
    while time.monotonic() - since < 0.3:
        time.sleep(0.02)
        now = len(os.listdir("/proc/self/task"))
        if now != count:
            count, since = now, time.monotonic()
    return count

first = interrupted(renders[sys.argv[1]])
print("latency", first - float(sys.stdin.readline()), flush=True)
interrupted(renders[sys.argv[1]])
sys.stdin.readline()
after_second = tasks()
interrupted(renders[sys.argv[1]])
sys.stdin.readline()
after_third = tasks()
small = picture[:64, :80]
print("again", rovidiro.render(small, "Median", threads=4, Radius=3).tobytes().hex())
print("tasks", after_second, after_third)
"""


def _interrupt_when_rendering(child: subprocess.Popen) -> None:
    assert child.stdout.readline().strip() == "rendering"
    time.sleep(0.3)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    child.stdin.write(f"{sent}\n")
    child.stdin.flush()


@pytest.mark.parametrize("kind", ["recipe", "effect"])
def test_ctrl_c_stops_a_render_and_the_next_one_is_whole(kind: str):
    child = subprocess.Popen(
        [sys.executable, "-c", _INTERRUPTED, kind],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    try:
        _interrupt_when_rendering(child)
        latency = float(child.stdout.readline().split()[1])
        _interrupt_when_rendering(child)
        _interrupt_when_rendering(child)
        out, err = child.communicate(timeout=120)
    finally:
        child.kill()
    assert child.returncode == 0, err
    lines = dict(line.split(" ", 1) for line in out.splitlines())
    fresh = subprocess.run(
        [
            sys.executable,
            "-c",
            "import numpy as np, rovidiro\n"
            "p = np.random.default_rng(3).integers(0, 256, (1200, 1600, 3), dtype=np.uint8)\n"
            "print(rovidiro.render(p[:64, :80], 'Median', threads=4, Radius=3).tobytes().hex())",
        ],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert lines["again"] == fresh.stdout.strip()
    # Interrupted renders leave the same threads behind each time: none leak.
    before, after = lines["tasks"].split()
    assert before == after
    print(f"\nCtrl+C answered a {kind} render in {latency * 1000:.0f} ms")
