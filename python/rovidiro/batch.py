"""Renders many picture files with one effect, each picture a task on a Dask cluster.

    python3 -m rovidiro.batch (EFFECT | --definition TEXT | --recipe FILE) [--set NAME=VALUE]...
                              INPUT... --out-dir DIR [--scheduler ADDRESS] [--threads N]
                              [--metadata keep|no-location|strip] [--png-compression 0..9]
                              [--quality 1..100] [--overwrite] [--worker-wait S]

Without --scheduler a local cluster is started on this machine; with it the tasks go to an existing
cluster (``dask scheduler`` and ``dask worker``), whose workers must see the input and output
paths. Each result is written into DIR under the name rovidiro-render --out-dir gives it, with its
input's colour profile and metadata (--metadata and --png-compression as rovidiro-render's). As
with rovidiro-render, two inputs with one output name, or an output that would replace an input
(unless --overwrite), are refused. When every worker is gone for --worker-wait seconds the batch
ends, naming the pictures it could not render.
"""

from __future__ import annotations

import argparse
import dataclasses
import logging
import os
import sys
import time
import warnings
from concurrent.futures import CancelledError
from dataclasses import dataclass
from pathlib import Path
from typing import TYPE_CHECKING, Optional, Sequence, TextIO

import numpy as np

import rovidiro

if TYPE_CHECKING:
    from distributed import Client

# The exit codes of rovidiro-render.
DONE, FAILED, USAGE, INPUT_UNREADABLE, OUTPUT_NOT_WRITABLE = 0, 1, 2, 3, 4
PROGRAM = "rovidiro.batch"
RECIPE_WITH_DEFINITION = (
    "--recipe and --definition do not combine: a recipe holds its own definitions"
)


@dataclass(frozen=True)
class Job:
    """What every task renders: an effect or a definition with the --set values, or a recipe."""

    effect: Optional[str]
    definition: Optional[str]
    recipe: Optional[bytes]  # the recipe's text, read once here so the workers need not see it
    params: tuple[tuple[str, str], ...]
    threads: int
    seed: int
    metadata: str = "keep"  # what the outputs keep of the inputs' metadata
    png_compression: int = rovidiro.DEFAULT_PNG_COMPRESSION  # zlib's level for PNG outputs
    quality: Optional[int] = None  # of JPEG and WebP outputs; None: each format's own


@dataclass(frozen=True)
class Outcome:
    input: str
    output: str
    code: int  # one of the exit codes
    message: str = ""


def render_file(job: Job, input_path: str, output_path: str) -> Outcome:
    """Loads, renders and saves one picture; runs on a worker."""
    try:
        with warnings.catch_warnings(record=True) as noted:
            warnings.simplefilter("always", rovidiro.PictureNoteWarning)
            image, metadata = rovidiro.load(input_path, with_metadata=True)
    except (OSError, ValueError) as e:
        return Outcome(input_path, output_path, INPUT_UNREADABLE, str(e))
    except MemoryError as e:
        return Outcome(input_path, output_path, FAILED, str(e))
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", rovidiro.ParameterWarning)  # the client has said it
            result = _render(job, image)
    except (RuntimeError, MemoryError, ValueError) as e:
        return Outcome(input_path, output_path, FAILED, f"rendering failed: {e}")
    try:
        os.makedirs(os.path.dirname(output_path) or ".", exist_ok=True)
        rovidiro.save(
            output_path,
            result,
            metadata=metadata,
            metadata_choice=job.metadata,
            compression=job.png_compression,
            quality=job.quality,
        )
    except OSError as e:
        return Outcome(input_path, output_path, OUTPUT_NOT_WRITABLE, str(e))
    except MemoryError as e:
        return Outcome(input_path, output_path, FAILED, str(e))
    # What the loader said of a picture it made 24-bit RGB goes back to the client to print.
    return Outcome(input_path, output_path, DONE, "; ".join(str(w.message) for w in noted))


def _render(job: Job, image: np.ndarray) -> np.ndarray:
    if job.recipe is not None:
        steps = rovidiro._recipe_steps(job.recipe, "")
        return rovidiro._rovidiro.render_recipe(image, steps, job.threads, job.seed)
    if job.definition is not None:
        step = rovidiro._definition_step(job.definition, dict(job.params))
        return rovidiro._rovidiro.render(
            image, step.values, job.threads, job.seed, step.opacity, step.blend
        )
    return rovidiro.render(
        image, job.effect, threads=job.threads, seed=job.seed, **dict(job.params)
    )


def _parse_set(text: str) -> tuple[str, str]:
    name, eq, value = text.partition("=")
    if not eq or not name:
        raise argparse.ArgumentTypeError(f'--set needs NAME=VALUE, not "{text}"')
    return name, value


def _parse_threads(text: str) -> int:
    try:
        n = int(text)
    except ValueError:
        n = 0
    if not 1 <= n <= rovidiro.MAX_THREADS:
        raise argparse.ArgumentTypeError(f'--threads needs a number from 1 to 8, not "{text}"')
    return n


def _parse_quality(text: str) -> int:
    try:
        quality = int(text)
    except ValueError:
        quality = 0
    if not 1 <= quality <= 100:
        raise argparse.ArgumentTypeError(f'--quality needs a number from 1 to 100, not "{text}"')
    return quality


def _parse_compression(text: str) -> int:
    try:
        level = int(text)
    except ValueError:
        level = -1
    if not 0 <= level <= 9:
        raise argparse.ArgumentTypeError(
            f'--png-compression needs a level from 0 (fastest) to 9 (smallest), not "{text}"'
        )
    return level


def _parse_positive(text: str) -> int:
    try:
        n = int(text)
    except ValueError:
        n = 0
    if n < 1:
        raise argparse.ArgumentTypeError(f'needs a whole number of at least 1, not "{text}"')
    return n


def _parse_seed(text: str) -> int:
    if not text.isdigit() or int(text) >= 2**64:
        raise argparse.ArgumentTypeError(f'--seed needs a whole number, not "{text}"')
    return int(text)


def _argument_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog=f"python3 -m {PROGRAM}",
        description="Render picture files with one effect on a Dask cluster, each picture a task.",
        usage=f"python3 -m {PROGRAM} (EFFECT | --definition TEXT | --recipe FILE) "
        "[--set NAME=VALUE]... INPUT... "
        "--out-dir DIR [--scheduler ADDRESS] [--threads N] [--metadata keep|no-location|strip] "
        "[--png-compression 0..9] [--quality 1..100] [--overwrite] [--worker-wait S]",
    )
    parser.add_argument(
        "names",
        nargs="*",
        metavar="EFFECT INPUT",
        help="the effect (unless --definition or --recipe), then the inputs",
    )
    parser.add_argument(
        "--definition", metavar="TEXT", help="a definition string as the window copies it"
    )
    parser.add_argument("--recipe", metavar="FILE", help="a recipe file: its steps in turn")
    parser.add_argument(
        "--set",
        dest="sets",
        action="append",
        default=[],
        type=_parse_set,
        metavar="NAME=VALUE",
        help="a parameter by caption or slot name",
    )
    parser.add_argument(
        "--out-dir", required=True, metavar="DIR", help="where the results are written"
    )
    parser.add_argument(
        "--scheduler", metavar="ADDRESS", help="an existing cluster, e.g. tcp://host:8786"
    )
    parser.add_argument(
        "--threads",
        type=_parse_threads,
        metavar="N",
        help="workers of the engine per picture, 1..8 (default: 1, or cores / pictures when there "
        "are fewer pictures than cores)",
    )
    parser.add_argument(
        "--workers",
        type=_parse_positive,
        metavar="N",
        help="processes of the local cluster (default: cores / threads, at most one per picture)",
    )
    parser.add_argument(
        "--seed", type=_parse_seed, metavar="S", help="the seed of the random effects"
    )
    parser.add_argument(
        "--metadata",
        choices=rovidiro.METADATA_CHOICES,
        default="keep",
        help="what the outputs keep of the inputs' EXIF, XMP and IPTC: all (keep, the default), "
        "all but the GPS data (no-location) or none (strip); the colour profile stays",
    )
    parser.add_argument(
        "--png-compression",
        type=_parse_compression,
        default=rovidiro.DEFAULT_PNG_COMPRESSION,
        metavar="0..9",
        help="how hard PNG outputs are compressed: 0 is fastest, 9 smallest (default 6)",
    )
    parser.add_argument(
        "--quality",
        type=_parse_quality,
        metavar="1..100",
        help="of JPEG and WebP outputs (default: JPEG 92, WebP lossless; below 100 WebP is lossy)",
    )
    parser.add_argument("--overwrite", action="store_true", help="let an output replace an input")
    parser.add_argument(
        "--worker-wait",
        type=_parse_positive,
        default=30,
        metavar="S",
        help="seconds to wait for a worker when none is left before the batch ends (default 30)",
    )
    parser.add_argument("--version", action="version", version=f"%(prog)s {rovidiro.__version__}")
    return parser


def _job_from(args: argparse.Namespace, parser: argparse.ArgumentParser) -> tuple[Job, list[str]]:
    """The job and the inputs; usage errors end the program here, before any cluster starts."""
    names = list(args.names)
    params = tuple(args.sets)
    # One seed for the whole batch, as rovidiro-render draws it: --seed, else a definition's own.
    seed = args.seed
    try:
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always", rovidiro.ParameterWarning)
            if args.recipe is not None:
                if args.definition is not None:
                    parser.error(RECIPE_WITH_DEFINITION)
                if params:
                    parser.error(
                        "--set does not combine with --recipe: edit the recipe's steps instead"
                    )
                recipe, named = rovidiro._recipe_text(Path(args.recipe))
                rovidiro._recipe_steps(recipe, named)
                job = Job(None, None, recipe, (), args.threads or 1, 0)
            elif args.definition is not None:
                step = rovidiro._definition_step(args.definition, dict(params))
                seed = step.seed if seed is None else seed
                job = Job(None, args.definition, None, params, args.threads or 1, 0)
            else:
                if not names:
                    parser.error("expected EFFECT INPUT... --out-dir DIR")
                rovidiro._values_for(rovidiro.find_effect(names[0]), dict(params))
                job = Job(names.pop(0), None, None, params, args.threads or 1, 0)
    except OSError as e:
        parser.error(str(e))
    except ValueError as e:
        message = str(e)
        if message.startswith("bad definition: "):
            message = "bad --definition: " + message.removeprefix("bad definition: ")
        parser.error(message)
    for w in said:
        print(f"{PROGRAM}: warning: {w.message}", file=sys.stderr)
    if not names:
        parser.error("expected at least one INPUT")
    if seed is None:
        seed = time.monotonic_ns() % 2**64
    job = dataclasses.replace(
        job,
        seed=seed,
        metadata=args.metadata,
        png_compression=args.png_compression,
        quality=args.quality,
    )
    return job, names


def split_cores(pictures: int, cores: int) -> tuple[int, int]:
    """(engine threads per picture, worker processes) for a local batch. Pictures rendered side by
    side, one engine thread each, keep every core busy with none of a run's waits (its last blocks,
    its conversions, its file's encoding on one thread): 23 pictures/s against 11.4 with 4 threads
    a picture, for 12-megapixel JPEG pictures through Sepia on 15 cores. Only when there are fewer
    pictures than cores do the spare cores go to each picture's engine threads."""
    workers = max(1, min(cores, pictures))
    return max(1, min(rovidiro.MAX_THREADS, cores // workers)), workers


def _duration(seconds: float) -> str:
    seconds = int(round(seconds))
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


class ProgressBar:
    """One line redrawn in place on a terminal; a line per picture otherwise; both with the rate
    and the time left at that rate."""

    def __init__(self, total: int, stream: TextIO) -> None:
        self.total, self.done, self.failed = total, 0, 0
        self.stream = stream
        self.live = stream.isatty()
        self.started = time.monotonic()

    def _pace(self) -> str:
        elapsed = max(time.monotonic() - self.started, 1e-6)
        rate = self.done / elapsed
        left = (self.total - self.done) / rate if rate > 0 else 0.0
        return f"{rate:.2f} pictures/s, {_duration(left)} left"

    def update(self, outcome: Outcome) -> None:
        self.done += 1
        self.failed += outcome.code != DONE
        pace = self._pace()
        if self.live:
            width = 30
            filled = width * self.done // self.total
            failed = f", {self.failed} failed" if self.failed else ""
            line = f"\r[{'#' * filled}{'.' * (width - filled)}] {self.done}/{self.total}{failed}"
            self.stream.write(f"{line}, {pace}\033[K" + ("\n" if self.done == self.total else ""))
        else:
            state = "done" if outcome.code == DONE else "FAILED"
            self.stream.write(
                f"[{self.done}/{self.total}] {outcome.input} -> {outcome.output}: {state} ({pace})\n"
            )
        self.stream.flush()

    def say(self, text: str) -> None:
        if self.live:
            self.stream.write("\r\033[K")
        print(text, file=sys.stderr, flush=True)


def _client(args: argparse.Namespace) -> Client:
    from distributed import Client, LocalCluster

    # The batch says what failed itself; the client's tracebacks about a lost scheduler would bury it.
    logging.getLogger("distributed").setLevel(logging.CRITICAL)
    if args.scheduler:
        return Client(args.scheduler, timeout="10s")
    workers = args.workers or max(1, (os.cpu_count() or 1) // args.threads)
    workers = min(workers, max(1, args.pictures))
    # Another cluster on this machine holds Dask's default port: the batch does not need that port.
    warnings.filterwarnings("ignore", message="Port .* is already in use", category=UserWarning)
    cluster = LocalCluster(
        n_workers=workers,
        threads_per_worker=1,
        processes=True,
        dashboard_address=None,
        silence_logs=logging.ERROR,
    )
    return Client(cluster)


def _output_state(path: str) -> Optional[tuple[int, int, int]]:
    """What identifies the file at path now; a save replaces the file, so a new result changes it."""
    try:
        st = os.stat(path)
    except OSError:
        return None
    return st.st_dev, st.st_ino, st.st_mtime_ns


def _written_since(path: str, before: Optional[tuple[int, int, int]]) -> bool:
    """Whether a result was saved at path after `before` was taken.

    Saves are renamed into place only when complete, so a changed file is a whole result, even when
    the worker that wrote it was lost before it could report.
    """
    now = _output_state(path)
    return now is not None and now != before


@dataclass
class _Task:
    index: int
    name: str
    output: str
    before: Optional[tuple[int, int, int]]


def _lost_outcome(task: _Task, reason: str) -> Outcome:
    if _written_since(os.path.abspath(task.output), task.before):
        return Outcome(task.name, task.output, DONE)
    return Outcome(task.name, task.output, FAILED, reason)


def _workers_left(client: Client) -> int:
    """Workers the scheduler knows; 0 when the scheduler itself cannot be reached."""
    if client.status != "running":
        return 0
    try:
        return len(client.scheduler_info().get("workers", {}))
    except Exception:  # the scheduler went away between the status and the question
        return 0


def run_batch(
    job: Job,
    inputs: Sequence[str],
    out_dir: str,
    client: Client,
    progress: ProgressBar,
    overwrite: bool = False,
    worker_wait: float = 30.0,
) -> list[Outcome]:
    """Submits one task per picture and collects every outcome as it comes.

    The batch ends when every picture has an outcome, or when no worker has been left for
    `worker_wait` seconds: the pictures not rendered then fail with that reason.
    """
    from distributed import wait

    os.makedirs(out_dir, exist_ok=True)
    outcomes: list[tuple[int, Outcome]] = []

    def settle(task: _Task, outcome: Outcome) -> None:
        if outcome.code != DONE:
            progress.say(f"{PROGRAM}: {task.name}: {outcome.message}")
        elif outcome.message:
            progress.say(f"{PROGRAM}: note: {outcome.message}")
        progress.update(outcome)
        outcomes.append((task.index, outcome))

    pending: dict = {}
    plan = rovidiro._rovidiro.plan_batch_outputs([str(n) for n in inputs], out_dir, overwrite)
    for index, (name, (output, refusal)) in enumerate(zip(inputs, plan)):
        task = _Task(index, name, output, _output_state(os.path.abspath(output)))
        if refusal:
            settle(task, Outcome(name, output, OUTPUT_NOT_WRITABLE, refusal))
            continue
        future = client.submit(
            render_file, job, os.path.abspath(name), os.path.abspath(output), pure=False
        )
        pending[future] = task
    alone_since: Optional[float] = None
    while pending:
        try:
            finished = wait(list(pending), timeout=1.0, return_when="FIRST_COMPLETED").done
        except TimeoutError:
            finished = set()
        except CancelledError:  # the scheduler dropped them, as it does when the client loses it
            finished = {future for future in pending if future.cancelled()}
        for future in finished:
            task = pending.pop(future)
            try:
                # A finished task's outcome lives on its worker; a lost worker never gives it.
                outcome = future.result(timeout=worker_wait)
                outcome = Outcome(task.name, task.output, outcome.code, outcome.message)
            except Exception as e:  # a worker lost or a task that could not run at all
                outcome = _lost_outcome(task, f"the task failed: {type(e).__name__}: {e}")
            settle(task, outcome)
        if not pending or _workers_left(client) > 0:
            alone_since = None
            continue
        alone_since = alone_since or time.monotonic()
        if time.monotonic() - alone_since < worker_wait:
            continue
        progress.say(
            f"{PROGRAM}: no worker has been left for {worker_wait:g} s; "
            f"{len(pending)} pictures are not rendered"
        )
        for task in pending.values():
            settle(task, _lost_outcome(task, "not rendered: no worker was left"))
        pending.clear()
    return [outcome for _, outcome in sorted(outcomes, key=lambda pair: pair[0])]


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = _argument_parser()
    args = parser.parse_intermixed_args(argv)
    job, inputs = _job_from(args, parser)
    args.pictures = len(inputs)
    if args.threads is None:
        cores = os.cpu_count() or 1
        threads = 1 if args.scheduler else split_cores(len(inputs), cores)[0]
        job = dataclasses.replace(job, threads=threads)
        args.threads = threads
    try:
        os.makedirs(args.out_dir, exist_ok=True)
    except OSError as e:
        print(f"{PROGRAM}: cannot create the folder {args.out_dir}: {e.strerror}", file=sys.stderr)
        return OUTPUT_NOT_WRITABLE
    try:
        client = _client(args)
    except (OSError, TimeoutError, ValueError) as e:  # ValueError: an address Dask cannot parse
        where = f"the scheduler at {args.scheduler}" if args.scheduler else "a local cluster"
        print(f"{PROGRAM}: cannot reach {where}: {e}", file=sys.stderr)
        return FAILED
    progress = ProgressBar(len(inputs), sys.stdout)
    with client:
        outcomes = run_batch(
            job, inputs, args.out_dir, client, progress, args.overwrite, args.worker_wait
        )
        cluster = client.cluster
    if cluster is not None:
        cluster.close()
    failed = [o for o in outcomes if o.code != DONE]
    if not failed:
        return DONE
    names = " ".join(o.input for o in failed)
    print(f"{PROGRAM}: {len(failed)} of {len(outcomes)} pictures failed: {names}", file=sys.stderr)
    return failed[0].code  # the first failed input's, as rovidiro-render does


if __name__ == "__main__":
    # The tasks must refer to this module by its importable name, not as __main__, on the workers.
    from rovidiro.batch import main as batch_main

    sys.exit(batch_main())
