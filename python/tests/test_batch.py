"""python3 -m rovidiro.batch on a local Dask cluster, against rovidiro-render --out-dir."""

from __future__ import annotations

import os
import subprocess
import sys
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
