"""python3 -m rovidiro.batch on a local Dask cluster, against rovidiro-render --out-dir."""

from __future__ import annotations

import json
import os
import signal
import subprocess
import sys
import time
import warnings
from pathlib import Path

import numpy as np
import pytest

import rovidiro
from conftest import run_tool

EFFECT = ["Diffuse", "--set", "Max distance=20", "--seed", "5", "--threads", "2"]


def run_batch(*args: str) -> subprocess.CompletedProcess:
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run(
        [sys.executable, "-m", "rovidiro.batch", *args],
        capture_output=True,
        text=True,
        env=env,
        timeout=180,
    )


def write_ppm(path: Path, image: np.ndarray) -> None:
    """A format that is read but not written: its result becomes a .png."""
    h, w, _ = image.shape
    path.write_bytes(b"P6\n%d %d\n255\n" % (w, h) + np.ascontiguousarray(image).tobytes())


@pytest.fixture
def inputs(tmp_path: Path, demo: np.ndarray) -> list[Path]:
    folder = tmp_path / "in"
    folder.mkdir()
    pictures = []
    for i, name in enumerate(["a.png", "b.bmp", "c.tif", "d.jpg", "e.webp"]):
        rovidiro.save(folder / name, demo[i * 20 : 200 + i * 30, i * 40 : 300 + i * 25])
        pictures.append(folder / name)
    write_ppm(folder / "f.ppm", demo[::2, ::3])
    pictures.append(folder / "f.ppm")
    (folder / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\n but nothing after the signature")
    pictures.insert(3, folder / "broken.png")
    return pictures


def test_a_batch_on_two_local_workers_writes_what_the_tool_writes(render_tool, inputs, tmp_path):
    names = [str(p) for p in inputs]
    tool = run_tool(render_tool, *EFFECT, *names, "--out-dir", str(tmp_path / "tool"))
    batch = run_batch(*EFFECT, *names, "--out-dir", str(tmp_path / "batch"), "--workers", "2")

    assert tool.returncode == 3, tool.stderr
    assert batch.returncode == tool.returncode, batch.stderr
    assert f'{inputs[3]}: Cannot open "broken.png"' in batch.stderr
    assert f"1 of 7 pictures failed: {inputs[3]}" in batch.stderr
    written = sorted(p.name for p in (tmp_path / "batch").iterdir())
    assert written == sorted(p.name for p in (tmp_path / "tool").iterdir())
    assert written == ["a.png", "b.bmp", "c.tif", "d.jpg", "e.webp", "f.png"]
    for name in written:
        ours, theirs = rovidiro.load(tmp_path / "batch" / name), rovidiro.load(
            tmp_path / "tool" / name
        )
        assert np.array_equal(ours, theirs), name
    assert batch.stdout.count(": done") == 6 and batch.stdout.count(": FAILED") == 1
    assert batch.stdout.count(" pictures/s, ") == 7 and "left)" in batch.stdout


@pytest.mark.parametrize(
    "args,message",
    [
        (["No such effect", "x.png"], 'unknown effect "No such effect"'),
        (["Sepia", "--set", "Colour=3", "x.png"], 'effect "Sepia" has no parameter "Colour"'),
        (["Sepia", "--set", "Strength", "x.png"], "--set needs NAME=VALUE"),
        (["Sepia", "--threads", "9", "x.png"], "--threads needs a number from 1 to 8"),
        (["--definition", "0;99;Sepia;", "x.png"], "bad --definition: its id field"),
        (["--recipe", "/no/such.recipe", "x.png"], "cannot read the recipe /no/such.recipe"),
        (
            ["--recipe", "RECIPE", "--set", "Strength=3", "x.png"],
            "--set does not combine with --recipe",
        ),
        (["--recipe", "RECIPE", "--definition", "0;8;Sepia;", "x.png"], "do not combine"),
        (["--recipe", "BAD", "x.png"], "bad recipe BAD: line 1: not a recipe"),
        (
            ["--definition", "0;8;Sepia;E:Strength:1:100:8:50", "--set", "Colour=3", "x.png"],
            "no parameter",
        ),
        (["Sepia"], "expected at least one INPUT"),
        (
            ["Sepia", "--png-compression", "10", "x.png"],
            'from 0 (fastest) to 9 (smallest), not "10"',
        ),
    ],
)
def test_usage_errors_end_before_any_cluster_starts(tmp_path, args, message):
    (tmp_path / "good.recipe").write_text("rovidiro-recipe 1\n0;8;Sepia;E:Strength:1:100:80:50\n")
    (tmp_path / "bad.recipe").write_text("0;8;Sepia;E:Strength:1:100:80:50\n")
    named = {"RECIPE": str(tmp_path / "good.recipe"), "BAD": str(tmp_path / "bad.recipe")}
    args = [named.get(a, a) for a in args]
    message = message.replace("BAD", named["BAD"])
    done = run_batch(*args, "--out-dir", str(tmp_path / "out"))
    assert done.returncode == 2
    assert message in done.stderr
    assert not (tmp_path / "out").exists()


def test_a_recipe_batch_writes_what_the_tool_writes(render_tool, inputs, tmp_path):
    recipe = tmp_path / "two.recipe"
    recipe.write_text(
        "rovidiro-recipe 1\n"
        "0;1;BoxBlur;E:Radius:1:250:6:10;E:Iterations:1:10:2:3\n"
        "opacity=50 0;21;Diffuse;E:Max retries:1:10:4:3;E:Max distance:3:255:30:10;"
        "E:Strength:1:50:20:10\n"
    )
    names = [str(p) for p in inputs[:2]]
    options = ["--recipe", str(recipe), "--seed", "9", "--threads", "3"]
    tool = run_tool(render_tool, *options, *names, "--out-dir", str(tmp_path / "tool"))
    batch = run_batch(*options, *names, "--out-dir", str(tmp_path / "batch"), "--workers", "2")
    assert tool.returncode == batch.returncode == 0, (tool.stderr, batch.stderr)
    for name in ("a.png", "b.bmp"):
        ours, theirs = rovidiro.load(tmp_path / "batch" / name), rovidiro.load(
            tmp_path / "tool" / name
        )
        assert np.array_equal(ours, theirs), name


def test_help_version_and_clamping_warning(tmp_path):
    assert run_batch("--help").returncode == 0
    version = run_batch("--version")
    assert version.returncode == 0 and rovidiro.__version__ in version.stdout
    done = run_batch(
        "Sepia",
        "--set",
        "Strength=500",
        str(tmp_path / "missing.png"),
        "--out-dir",
        str(tmp_path),
        "--workers",
        "1",
    )
    assert "warning: Strength 500 is outside 1..100; using 100" in done.stderr
    assert (
        done.returncode == 3
        and 'Cannot open "missing.png": the file does not exist.' in done.stderr
    )


def _batch_and_tool(render_tool: Path, tmp_path: Path, names: list[str], *extra: str):
    tool = run_tool(render_tool, *EFFECT, *names, "--out-dir", str(tmp_path / "out"), *extra)
    tool_files = {p.name: p.read_bytes() for p in (tmp_path / "out").iterdir()}
    batch = run_batch(
        *EFFECT, *names, "--out-dir", str(tmp_path / "out"), "--workers", "1", *extra
    )
    return tool, tool_files, batch


@pytest.mark.parametrize("layout", ["two folders", "two formats", "named twice"])
def test_two_inputs_with_one_output_name_are_refused_naming_both(
    render_tool, tmp_path, demo, layout
):
    first, second = {
        "two folders": (tmp_path / "a" / "p00.png", tmp_path / "b" / "p00.png"),
        "two formats": (tmp_path / "q.png", tmp_path / "q.gif"),
        "named twice": (tmp_path / "p.png", tmp_path / "p.png"),
    }[layout]
    for path, picture in ((first, demo[:60, :80]), (second, demo[60:120, :80])):
        path.parent.mkdir(exist_ok=True)
        if path.suffix == ".gif":
            write_ppm(path.with_suffix(".ppm"), picture)
            path.with_suffix(".ppm").rename(path)  # read by its contents, named as a GIF
        else:
            rovidiro.save(path, picture)
    names = [str(first), str(second)]
    tool, _, batch = _batch_and_tool(render_tool, tmp_path, names)
    for done in (tool, batch):
        assert done.returncode == 4, done.stderr
        assert f"is already the result of {first}; {second} is not rendered" in done.stderr
    expected = rovidiro.render(
        rovidiro.load(first), "Diffuse", threads=2, seed=5, **{"Max distance": 20}
    )
    assert np.array_equal(
        rovidiro.load(
            tmp_path / "out" / "p00.png"
            if layout == "two folders"
            else tmp_path / "out" / f"{first.stem}.png"
        ),
        expected,
    )


def test_an_input_inside_the_output_folder_is_kept_unless_overwrite(render_tool, tmp_path, demo):
    (tmp_path / "out").mkdir()
    inside = tmp_path / "out" / "inside.png"
    rovidiro.save(inside, demo[:50, :70])
    original = inside.read_bytes()
    tool, _, batch = _batch_and_tool(render_tool, tmp_path, [str(inside)])
    for done in (tool, batch):
        assert done.returncode == 4 and "would replace the input" in done.stderr, done.stderr
    assert inside.read_bytes() == original
    batch = run_batch(
        *EFFECT, str(inside), "--out-dir", str(tmp_path / "out"), "--workers", "1", "--overwrite"
    )
    assert batch.returncode == 0, batch.stderr
    assert inside.read_bytes() != original


@pytest.fixture
def cluster(tmp_path: Path):
    """A real scheduler and two workers as separate processes, with no nanny to bring them back."""
    address_file = tmp_path / "scheduler.json"
    common = ["--no-dashboard"]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    scheduler = subprocess.Popen(
        ["dask", "scheduler", "--scheduler-file", str(address_file), "--port", "0", *common],
        **quiet,
    )
    workers = [
        subprocess.Popen(
            [
                "dask",
                "worker",
                "--scheduler-file",
                str(address_file),
                "--nthreads",
                "1",
                "--no-nanny",
                *common,
            ],
            **quiet,
        )
        for _ in range(2)
    ]
    deadline = time.monotonic() + 60
    address = None
    while address is None and time.monotonic() < deadline:
        try:  # the scheduler writes the file while we look
            address = json.loads(address_file.read_text())["address"]
        except (OSError, ValueError, KeyError):
            time.sleep(0.1)
    assert address, "the scheduler did not start"
    processes = {"scheduler": scheduler, "workers": workers, "address": address}
    yield processes
    for p in [scheduler, *workers]:
        p.kill()
        p.wait()


def _slow_inputs(tmp_path: Path, demo: np.ndarray, count: int) -> list[Path]:
    """Pictures that take long enough a task that a kill lands in the middle of the batch."""
    big = np.tile(demo, (5, 4, 1))
    folder = tmp_path / "in"
    folder.mkdir()
    names = [folder / f"p{i:02}.bmp" for i in range(count)]
    for name in names:
        rovidiro.save(name, big)
    return names


@pytest.mark.parametrize("killed", ["workers", "scheduler"])
def test_a_batch_whose_cluster_is_killed_ends_and_names_only_what_is_not_written(
    cluster, tmp_path, demo, killed
):
    inputs = _slow_inputs(tmp_path, demo, 12)
    out = tmp_path / "out"
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    batch = subprocess.Popen(
        [
            sys.executable,
            "-m",
            "rovidiro.batch",
            "Median",
            "--set",
            "Radius=40",
            "--threads",
            "1",
            *map(str, inputs),
            "--out-dir",
            str(out),
            "--scheduler",
            cluster["address"],
            "--worker-wait",
            "3",
        ],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=env,
    )
    deadline = time.monotonic() + 120
    while not (out.exists() and any(out.iterdir())) and time.monotonic() < deadline:
        time.sleep(0.05)
    if killed == "scheduler":
        # Frozen first, so that what is on disk when the scheduler dies is what the batch can know.
        for p in cluster["workers"]:
            p.send_signal(signal.SIGSTOP)
        victims = [cluster["scheduler"]]
    else:
        victims = cluster["workers"]
    for p in victims:
        p.send_signal(signal.SIGKILL)
    stdout, stderr = batch.communicate(timeout=120)
    ended = time.time_ns()

    assert batch.returncode == 1, stderr
    results = {p.stem: p for p in out.iterdir() if p.suffix == ".bmp"}
    written_before_the_end = {n for n, p in results.items() if p.stat().st_mtime_ns < ended}
    assert 0 < len(written_before_the_end) < len(inputs)
    failed_line = next((line for line in stderr.splitlines() if "pictures failed:" in line), "")
    assert failed_line, stderr
    named = {Path(n).stem for n in failed_line.split("pictures failed:")[1].split()}
    assert named.isdisjoint(written_before_the_end)
    assert {p.stem for p in inputs} - named <= set(results)
    for path in results.values():
        assert rovidiro.load(path).shape == (2000, 2400, 3)


@pytest.mark.parametrize("address", ["garbage://x", "tcp://127.0.0.1:9"])
def test_a_scheduler_that_cannot_be_reached_is_named_without_a_traceback(tmp_path, address):
    done = run_batch(
        "Sepia", str(tmp_path / "x.png"), "--out-dir", str(tmp_path), "--scheduler", address
    )
    assert done.returncode == 1
    assert f"cannot reach the scheduler at {address}" in done.stderr
    assert "Traceback" not in done.stderr


TEXT_CASES = [
    # (recipe bytes, what every path says, whether it renders)
    (
        b"rovidiro-recipe 1\n0;8;Sepia;E:Strength:1:100:7\xff0:50\n",
        'line 2: int0 "7\ufffd0" is not a number; using its default',
        True,
    ),
    (
        b"rovidiro-recipe 1\n0;8;Sepia;E:Strength:1:100:1e309:50\n",
        "line 2: Strength 1e309 is outside 1..100; using 100",
        True,
    ),
    (
        b"rovidiro-recipe 1\n0;8;Sepia;E:Strength:1:100:70.9:50\n",
        "line 2: Strength 70.9 is not a whole number; using 70",
        True,
    ),
    (
        b"rovidiro-recipe 1\n0;2;ShadowHighlights;C:Use value in HSV:2;S:10;E:Highlight:-100:100:9:0;"
        b"E:Shadow:-100:100:0:0;S:16;E:Whites:-100:100:0:0;E:Blacks:-100:100:0:0\n",
        'line 2: bool0 "2" is not 1 or 0 (yes/no, true/false); using its default',
        True,
    ),
    (b"\xef\xbb\xbfrovidiro-recipe 1\n0;8;Sepia;E:Strength:1:100:70:50\n", "", True),
    (
        b"rovidiro-recipe 1.1\n0;8;Sepia;E:Strength:1:100:70:50\n",
        "line 1: recipe version 1.1 is newer than this program reads (up to 1)",
        False,
    ),
    (
        b"rovidiro-recipe 1\nseed=\xc0 0;8;Sepia;E:Strength:1:100:70:50\n",
        'line 2: seed needs a whole number from 0 to 18446744073709551615, not "\ufffd"',
        False,
    ),
]


@pytest.mark.parametrize("text,said,renders", TEXT_CASES)
def test_a_recipe_text_reads_the_same_on_every_path(
    render_tool, tmp_path, demo, text, said, renders
):
    recipe = tmp_path / "case.recipe"
    recipe.write_bytes(text)
    picture = tmp_path / "in.png"
    rovidiro.save(picture, demo[:40, :60])
    tool = run_tool(render_tool, "--recipe", str(recipe), str(picture), str(tmp_path / "tool.png"))
    batch = run_batch(
        "--recipe",
        str(recipe),
        str(picture),
        "--out-dir",
        str(tmp_path / "batch"),
        "--workers",
        "1",
    )
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            rovidiro.render_recipe(demo[:40, :60], recipe)
            python_said, python_rendered = " ".join(str(w.message) for w in caught), True
        except ValueError as e:
            python_said, python_rendered = str(e), False
    assert (tool.returncode == 0) == renders, tool.stderr
    assert (batch.returncode == 0) == renders, batch.stderr
    assert python_rendered == renders
    for output in (tool.stderr, batch.stderr, python_said):
        assert said in output, output
    if not said:
        assert "warning" not in tool.stderr + batch.stderr and not python_said


@pytest.mark.parametrize("kind", ["missing", "folder", "fifo"])
def test_a_recipe_that_is_not_a_readable_file_is_named_with_the_reason(
    render_tool, tmp_path, kind
):
    recipe = tmp_path / "x.recipe"
    if kind == "folder":
        recipe.mkdir()
    elif kind == "fifo":
        os.mkfifo(recipe)
    reason = {
        "missing": "it does not exist",
        "folder": "it is a folder",
        "fifo": "it is not a regular file (a device or a pipe)",
    }[kind]
    expected = f"cannot read the recipe {recipe}: {reason}"
    tool = run_tool(render_tool, "--recipe", str(recipe), "in.png", "out.png")
    batch = run_batch("--recipe", str(recipe), "in.png", "--out-dir", str(tmp_path / "out"))
    with pytest.raises(OSError) as raised:
        rovidiro.render_recipe(np.zeros((2, 2, 3), np.uint8), recipe)
    assert tool.returncode == batch.returncode == 2
    for said in (tool.stderr, batch.stderr, str(raised.value)):
        assert expected in said, said


@pytest.mark.parametrize(
    "pictures,cores,split",
    [
        (100, 16, (1, 16)),
        (16, 16, (1, 16)),
        (3, 4, (1, 3)),
        (2, 16, (8, 2)),
        (3, 15, (5, 3)),
        (1, 4, (4, 1)),
    ],
)
def test_a_local_batch_gives_each_core_a_picture_before_a_picture_more_threads(
    pictures, cores, split
):
    from rovidiro.batch import split_cores

    threads, workers = split_cores(pictures, cores)
    assert (threads, workers) == split
    assert threads * workers <= max(cores, 8)
