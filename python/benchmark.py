"""Python's cost per render beside rovidiro-bench's, on the same 12-megapixel picture.

    PYTHONPATH=build/python /usr/bin/python3 python/benchmark.py [--bench build/bench/rovidiro-bench]
        [--effects 10,8,14] [--rounds 3] [--runs 7]

Each round runs the bench for the effects at 1 and 8 threads, then times rovidiro.render on the
same picture (new result arrays, as a caller gets them); the table shows the median of the rounds
and the target, 1.3 x the bench's time + 1 ms. The last row is a 16 x 16 picture's cost per call
at 1 thread (target 50 us).
"""

from __future__ import annotations

import argparse
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

# This file's folder holds the package's sources, which are not importable without a build: the
# built package comes from PYTHONPATH.
sys.path = [p for p in sys.path if Path(p or ".").resolve() != Path(__file__).resolve().parent]
import rovidiro  # noqa: E402

SOURCE_DIR = Path(__file__).resolve().parents[1]
THREADS = (1, 8)


def bench_picture(folder: Path) -> Path:
    """The demo photo tiled to 4000 x 3000, written where the bench reads it at its own size."""
    demo = rovidiro.load(SOURCE_DIR / "assets" / "coffee.png")
    picture = np.resize(demo, (3000, 4000, 3))
    path = folder / "bench.png"
    rovidiro.save(path, picture, compression=1)
    return path


def bench_rows(
    bench: Path, picture: Path, effects: list[int], runs: int
) -> dict[tuple[int, int], float]:
    """rovidiro-bench's median ms for each (effect id, threads)."""
    done = subprocess.run(
        [
            str(bench),
            "--effects",
            ",".join(map(str, effects)),
            "--threads",
            "1,8",
            "--runs",
            str(runs),
            "--picture",
            str(picture),
        ],
        capture_output=True,
        text=True,
        check=True,
    )
    names = {e.list_text: e.id for e in rovidiro.effects()}
    rows: dict[tuple[int, int], float] = {}
    for line in done.stdout.splitlines():
        name = re.split(r"\s{2,}", line.strip())[0]
        if name in names and names[name] in effects:
            numbers = line.strip()[len(name) :].split()
            for i, t in enumerate(THREADS):
                rows[(names[name], t)] = float(numbers[2 * i])
    return rows


def median_ms(call, runs: int) -> float:
    call()
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        call()
        times.append(time.perf_counter() - t0)
    return statistics.median(times) * 1000


def python_rows(
    picture: np.ndarray, effects: list[int], runs: int
) -> dict[tuple[int, int], float]:
    return {
        (e, t): median_ms(lambda: rovidiro.render(picture, e, threads=t, seed=1), runs)
        for e in effects
        for t in THREADS
    }


def small_us(picture: np.ndarray, effect: int, calls: int = 2000) -> float:
    small = np.ascontiguousarray(picture[:16, :16])
    for _ in range(100):
        rovidiro.render(small, effect, threads=1, seed=1)
    t0 = time.perf_counter()
    for _ in range(calls):
        rovidiro.render(small, effect, threads=1, seed=1)
    return (time.perf_counter() - t0) / calls * 1e6


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument(
        "--bench", type=Path, default=SOURCE_DIR / "build" / "bench" / "rovidiro-bench"
    )
    parser.add_argument("--effects", default="10,8,14", help="effect ids, comma-separated")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    effects = [
        rovidiro.find_effect(int(e) if e.isdigit() else e).id for e in args.effects.split(",")
    ]
    with tempfile.TemporaryDirectory() as folder:
        path = bench_picture(Path(folder))
        picture = rovidiro.load(path)
        benches, pythons, smalls = [], [], []
        for _ in range(args.rounds):
            benches.append(bench_rows(args.bench, path, effects, args.runs))
            pythons.append(python_rows(picture, effects, args.runs))
            smalls.append({e: small_us(picture, e) for e in effects})
    print(
        f"{'effect':24} {'threads':>7} {'bench ms':>9} {'python ms':>10} {'target ms':>10}  meets"
    )
    met = True
    for e in effects:
        for t in THREADS:
            bench = statistics.median(b[(e, t)] for b in benches)
            ours = statistics.median(p[(e, t)] for p in pythons)
            target = 1.3 * bench + 1
            met &= ours <= target
            name = rovidiro.find_effect(e).list_text
            print(
                f"{name:24} {t:7} {bench:9.1f} {ours:10.1f} {target:10.1f}  {'yes' if ours <= target else 'no'}"
            )
    for e in effects:
        us = statistics.median(s[e] for s in smalls)
        met &= us <= 50
        name = rovidiro.find_effect(e).list_text + ", 16 x 16"
        print(
            f"{name:24} {1:7} {'':>9} {us / 1000:10.3f} {0.05:10.3f}  {'yes' if us <= 50 else 'no'}"
        )
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
