"""rovidiro.render and its kin against rovidiro-render, on odd arrays and on every bad input."""

from __future__ import annotations

import re
import subprocess
import sys
import threading
import time
import warnings
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
import pytest

import rovidiro
from conftest import run_tool

EFFECT_IDS = [e.id for e in rovidiro.effects()]
SEED = 7


def tool_render(tool: Path, tmp: Path, picture: Path, *options: str) -> np.ndarray:
    out = tmp / f"tool_{abs(hash(options))}.png"
    done = run_tool(tool, *options, str(picture), str(out))
    assert done.returncode == 0, done.stderr
    return rovidiro.load(out)


def test_effects_lists_every_effect_with_its_parameters(render_tool: Path):
    effects = rovidiro.effects()
    listed = run_tool(render_tool, "--list").stdout
    count = sum(1 for line in listed.splitlines() if line and not line.startswith("\t"))
    assert [e.id for e in effects] == list(range(count))
    assert len({e.list_text for e in effects}) == count
    for e in effects:
        assert e.definition_name
        for p in e.parameters:
            assert p.kind in {"int", "float", "angle", "list", "bool"}
            assert p.min <= p.default <= p.max, (e.list_text, p)
            assert (p.kind == "list") == bool(p.entries)


@pytest.mark.parametrize("threads", [1, 8])
def test_every_effect_equals_the_tool_bit_for_bit(render_tool, demo_path, demo, tmp_path, threads):
    """The tool's runs go in parallel beside our own: together they fit the time budget."""

    def tool_result(effect_id: int) -> np.ndarray:
        return tool_render(
            render_tool,
            tmp_path,
            demo_path,
            "--threads",
            str(threads),
            "--seed",
            str(SEED),
            str(effect_id),
        )

    with ThreadPoolExecutor(max_workers=2) as pool:
        expected = list(pool.map(tool_result, EFFECT_IDS))
    for effect_id, want in zip(EFFECT_IDS, expected):
        got = rovidiro.render(demo, effect_id, threads=threads, seed=SEED)
        assert got.dtype == np.uint8 and got.shape == demo.shape
        assert np.array_equal(got, want), f"effect {effect_id} at {threads} threads"


# Names as the tool takes them and as Python keywords do, with values inside and outside range.
NAMED_PARAMETERS = [
    ("BoxBlur", {"Radius": "12"}, {"radius": 12}),
    ("BoxBlur", {"Radius": "1000"}, {"RADIUS": 1000}),
    ("ZoomBlur (PaintNet)", {"Origin X": "0.35", "int0": "0"}, {"origin_x": 0.35, "int0": 0}),
    ("ZoomBlur (PaintNet)", {"Origin Y": "-7"}, {"Origin_Y": -7.0}),
]


@pytest.mark.parametrize("effect,tool_sets,keywords", NAMED_PARAMETERS)
def test_parameters_by_name_match_the_tool(
    render_tool, demo_path, demo, tmp_path, effect, tool_sets, keywords
):
    sets = [arg for name, value in tool_sets.items() for arg in ("--set", f"{name}={value}")]
    want = tool_render(render_tool, tmp_path, demo_path, "--seed", str(SEED), *sets, effect)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", rovidiro.ParameterWarning)
        got = rovidiro.render(demo, effect, seed=SEED, **keywords)
    assert np.array_equal(got, want)


def test_clamped_value_warns_with_the_tools_words(render_tool, demo_path, tmp_path):
    done = run_tool(
        render_tool, "--set", "Radius=1000", "BoxBlur", str(demo_path), str(tmp_path / "o.png")
    )
    tool_warning = done.stderr.strip().removeprefix("rovidiro-render: warning: ")
    with pytest.warns(rovidiro.ParameterWarning) as caught:
        rovidiro.render(np.zeros((4, 4, 3), np.uint8), "BoxBlur", Radius=1000)
    assert [str(w.message) for w in caught] == [tool_warning]


DIFFUSE = "0;21;Diffuse;E:Max retries:1:10:4:3;E:Max distance:3:255:30:10;E:Strength:1:50:20:10"
RECIPE = f"""rovidiro-recipe 1
# soften, then diffuse at a fixed seed and fade it
0;1;BoxBlur;E:Radius:1:250:6:10;E:Iterations:1:10:2:3
seed=11 opacity=60 {DIFFUSE}
0;8;Sepia;E:Strength:1:100:70:50
"""


@pytest.mark.parametrize(
    "definition",
    [
        "0;1;BoxBlur;E:Radius:1:250:17:10;E:Iterations:1:10:2:3",
        # A widened range: the built-in one holds, with the tool's warning.
        "0;1;BoxBlur;E:Radius:1:900:400:10;E:Iterations:1:10:2:3",
        "0;8;Sepia;E:Strength:1:100:80:50",
        f"seed=5 opacity=40 {DIFFUSE}",
        f"opacity=250 {DIFFUSE}",
    ],
)
def test_definition_renders_and_warns_like_the_tool(
    render_tool, demo_path, demo, tmp_path, definition
):
    out = tmp_path / "tool.png"
    done = run_tool(
        render_tool, "--seed", "3", "--definition", definition, str(demo_path), str(out)
    )
    assert done.returncode == 0, done.stderr
    tool_warnings = [
        line.removeprefix("rovidiro-render: warning: ") for line in done.stderr.splitlines()
    ]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", rovidiro.ParameterWarning)
        got = rovidiro.render_definition(demo, definition, threads=3, seed=3)
    assert np.array_equal(got, rovidiro.load(out))
    assert [str(w.message) for w in caught] == tool_warnings


def test_a_definitions_own_seed_serves_without_one(demo):
    with_field = rovidiro.render_definition(demo, f"seed=5 {DIFFUSE}")
    assert np.array_equal(with_field, rovidiro.render_definition(demo, DIFFUSE, seed=5))
    assert not np.array_equal(with_field, rovidiro.render_definition(demo, DIFFUSE, seed=6))


def test_recipe_renders_like_the_tool_from_a_file_or_a_text(
    render_tool, demo_path, demo, tmp_path
):
    recipe = tmp_path / "soft.recipe"
    recipe.write_text(RECIPE)
    out = tmp_path / "tool.png"
    done = run_tool(render_tool, "--seed", "8", "--recipe", str(recipe), str(demo_path), str(out))
    assert done.returncode == 0, done.stderr
    want = rovidiro.load(out)
    for given in (recipe, str(recipe), RECIPE):
        assert np.array_equal(rovidiro.render_recipe(demo, given, threads=2, seed=8), want), given


def test_recipe_faults_raise_with_the_programs_messages(tmp_path):
    image = np.zeros((4, 4, 3), np.uint8)
    (tmp_path / "old.recipe").write_text("rovidiro-recipe 9\n0;8;Sepia;E:Strength:1:100:80:50\n")
    cases = [
        (ValueError, "rovidiro-recipe 1\n", "bad recipe: the recipe has no steps"),
        (ValueError, "rovidiro-recipe 1\n0;99;x\n", "bad recipe: line 2: its id field"),
        (
            ValueError,
            "0;8;Sepia;E:Strength:1:100:80:50\n",
            'not a recipe: it must begin with "rovidiro',
        ),
        (
            ValueError,
            tmp_path / "old.recipe",
            f"bad recipe {tmp_path / 'old.recipe'}: line 1: recipe",
        ),
        (OSError, tmp_path / "missing.recipe", "cannot read the recipe"),
        (OSError, tmp_path, "cannot read the recipe"),
        (TypeError, 3, "a recipe is a text or a path"),
    ]
    for error, recipe, message in cases:
        with pytest.raises(error) as raised:
            rovidiro.render_recipe(image, recipe)
        assert message in str(raised.value), recipe
    with pytest.warns(rovidiro.ParameterWarning, match="line 2: Strength 900 is outside 1..100"):
        rovidiro.render_recipe(image, "rovidiro-recipe 1\n0;8;Sepia;E:Strength:1:1000:900:50\n")


def _planar(image: np.ndarray) -> np.ndarray:
    return np.ascontiguousarray(image.transpose(2, 0, 1)).transpose(1, 2, 0)


def _readonly(image: np.ndarray) -> np.ndarray:
    copy = image.copy()
    copy.setflags(write=False)
    return copy


def _from_bytes(image: np.ndarray) -> np.ndarray:
    return np.frombuffer(image.tobytes(), np.uint8).reshape(image.shape)  # read-only, not owning


LAYOUTS = {
    "every other row and third column": lambda a: a[::2, ::3],
    "upside down and mirrored": lambda a: a[::-1, ::-1],
    "channels reversed (BGR view)": lambda a: a[:, :, ::-1],
    "planar channels": _planar,
    "Fortran order": np.asfortranarray,
    "read-only": _readonly,
    "read-only foreign buffer": _from_bytes,
    "one row repeated (zero stride)": lambda a: np.broadcast_to(a[:1], a.shape),
    "inside a wider array": lambda a: np.pad(a, ((0, 0), (5, 7), (0, 0)))[:, 5:-7],
}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_any_layout_renders_as_its_contiguous_copy(demo, layout):
    view = layout(demo)
    before = view.copy()
    got = rovidiro.render(view, "BoxBlur", threads=4, radius=5)
    assert np.array_equal(
        got, rovidiro.render(np.ascontiguousarray(view), "BoxBlur", threads=4, radius=5)
    )
    assert np.array_equal(view, before)
    assert (
        got.flags.c_contiguous and got.flags.writeable and got.base is None or got.base is not view
    )


@pytest.mark.parametrize(
    "shape", [(1, 1, 3), (1, 9, 3), (9, 1, 3), (2, 2, 3), (5, 6, 3), (1, 32768, 3), (32768, 1, 3)]
)
def test_tiny_pictures_render_with_every_effect(shape):
    image = np.random.default_rng(1).integers(0, 256, shape, dtype=np.uint8)
    for effect_id in EFFECT_IDS:
        for threads in (1, 8):
            assert rovidiro.render(image, effect_id, threads=threads, seed=SEED).shape == shape


@pytest.mark.parametrize(
    "call,message",
    [
        (
            lambda a: rovidiro.render(a.astype(np.float64), 1),
            "the picture is float64; rovidiro takes uint8",
        ),
        (lambda a: rovidiro.render(a.astype(np.int8), 1), "must be a uint8 array, not int8"),
        (lambda a: rovidiro.render(a[:, :, :2], 1), "H x W x 3 array of R, G, B, not 8 x 8 x 2"),
        (lambda a: rovidiro.render(a[None], 1), "not 1 x 8 x 8 x 3"),
        (lambda a: rovidiro.render(a.tolist(), 1), "must be a numpy array, not list"),
        (lambda a: rovidiro.render(a, None), "an effect is an Effect, an id"),
        (lambda a: rovidiro.render(a, 1, threads="4"), "threads must be a whole number"),
        (lambda a: rovidiro.render(a, 1, seed=1.5), "seed must be a whole number"),
        (
            lambda a: rovidiro.render(a, "BoxBlur", radius=[3]),
            "the value of radius must be a number",
        ),
        (lambda a: rovidiro.render_definition(a, b"0;8;Sepia;"), "a definition is a text"),
        (lambda a: rovidiro.save(3.5, a), "a path is a str"),
    ],
)
def test_wrong_types_raise_type_error(call, message):
    with pytest.raises(TypeError, match=message):
        call(np.zeros((8, 8, 3), np.uint8))


def _huge(h: int, w: int) -> np.ndarray:
    return np.broadcast_to(np.zeros((1, 1, 3), np.uint8), (h, w, 3))  # no memory behind it


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda a: rovidiro.render(a, "No such effect"), 'unknown effect "No such effect"'),
        (
            lambda a: rovidiro.render(a, len(rovidiro.effects())),
            f'unknown effect "{len(rovidiro.effects())}"',
        ),
        (
            lambda a: rovidiro.render(a, "BoxBlur", size=3),
            'effect "BoxBlur" has no parameter "size"',
        ),
        (
            lambda a: rovidiro.render(a, "BoxBlur", radius="a lot"),
            'bad value "a lot" for Radius: not a number',
        ),
        (
            lambda a: rovidiro.render(a, "BoxBlur", radius=float("nan")),
            'bad value "nan" for Radius',
        ),
        (lambda a: rovidiro.render(a, 1, threads=9), "threads needs a number from 1 to 8, not 9"),
        (lambda a: rovidiro.render(a, 1, threads=0), "threads needs a number from 1 to 8, not 0"),
        (lambda a: rovidiro.render(a, 1, seed=-1), "seed needs a whole number"),
        (lambda a: rovidiro.render(a, 1, seed=2**64), "seed needs a whole number"),
        (
            lambda a: rovidiro.render_definition(a, "0;8"),
            "bad definition: it needs at least the fields",
        ),
        (lambda a: rovidiro.render_definition(a, "0;99;Sepia;"), "bad definition: its id field"),
        (
            lambda a: rovidiro.render_definition(a, f"seed=x {DIFFUSE}"),
            "bad definition: seed needs",
        ),
        (lambda a: rovidiro.render_definition(a, f"fade=2 {DIFFUSE}"), 'unknown field "fade=2"'),
        (
            lambda a: rovidiro.render_definition(a, "0;1;BoxBlur;F:x:1:0:1:1:1"),
            "bad definition: its items",
        ),
        (lambda a: rovidiro.render(a[:0], 1), "the picture has no pixels"),
        (lambda a: rovidiro.render(a[:, :0], 1), "the picture has no pixels"),
        (
            lambda a: rovidiro.render(_huge(1, 40000), 1),
            "1 pixels; the largest this program opens is 32768",
        ),
        (lambda a: rovidiro.render(_huge(12000, 12000), 1), "120 megapixels"),
        (lambda a: rovidiro.save("never.png", a[:0]), "the picture has no pixels"),
        (lambda a: rovidiro.load("bad\0name.png"), "NUL"),
    ],
)
def test_bad_values_raise_value_error(call, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
        call(np.zeros((8, 8, 3), np.uint8))


def test_bool_parameter_takes_bools_and_refuses_others():
    effect = next(e for e in rovidiro.effects() if any(p.kind == "bool" for p in e.parameters))
    flag = next(p for p in effect.parameters if p.kind == "bool")
    image = np.zeros((4, 4, 3), np.uint8)
    for value in (True, False, 1, 0, "on", np.bool_(True)):
        rovidiro.render(image, effect.id, **{flag.keyword: value})
    with pytest.raises(ValueError, match="use 1 or 0"):
        rovidiro.render(image, effect.id, **{flag.keyword: 2})


def test_files_round_trip_and_fail_with_the_programs_messages(tmp_path, demo):
    for ext in ("png", "bmp", "tif", "webp"):
        rovidiro.save(tmp_path / f"r.{ext}", demo)
        if ext != "webp":  # lossy by default
            assert np.array_equal(rovidiro.load(tmp_path / f"r.{ext}"), demo)
    rovidiro.save(str(tmp_path / "r.jpg").encode(), demo)  # bytes paths too
    for ext in ("heic", "avif", "jxl"):  # lossy: the size, and the picture near
        rovidiro.save(tmp_path / f"r.{ext}", demo)
        back = rovidiro.load(tmp_path / f"r.{ext}")
        assert back.shape == demo.shape
        assert np.abs(back.astype(int) - demo).mean() < 8

    (tmp_path / "text.png").write_text("not a picture")
    latin1_name = bytes(tmp_path) + b"/caf\xe9.png"
    (tmp_path / "empty.png").write_bytes(b"")
    cases = [
        (
            lambda: rovidiro.load(tmp_path / "missing.png"),
            'Cannot open "missing.png": the file does not exist.',
        ),
        (lambda: rovidiro.load(tmp_path), "it is not a file."),
        (lambda: rovidiro.load(tmp_path / "empty.png"), "the file is empty."),
        (
            lambda: rovidiro.load(tmp_path / "text.png"),
            "not a picture in a format this program reads",
        ),
        (
            lambda: rovidiro.save(tmp_path / "r.xyz", demo),
            'Cannot save "r.xyz": choose a name ending in',
        ),
        (lambda: rovidiro.save(tmp_path / "no" / "such" / "r.png", demo), 'Cannot save "r.png"'),
        # Qt would write another name, the odd byte replaced: refused instead.
        (lambda: rovidiro.save(latin1_name, demo), 'Cannot save "caf\ufffd.png": the name is not'),
        (lambda: rovidiro.load(latin1_name), 'Cannot open "caf\ufffd.png": the name is not valid'),
    ]
    for call, message in cases:
        with pytest.raises(OSError) as raised:
            call()
        assert message in str(raised.value)
    assert not [p for p in tmp_path.iterdir() if p.name.startswith("caf")]


SAVE_UNDER_A_FILE_SIZE_LIMIT = """
import resource, signal, sys
import rovidiro
image = rovidiro.load(sys.argv[1])
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (8192, 8192))
for path in sys.argv[2:]:
    try:
        rovidiro.save(path, image)
        print(path, "saved")
    except OSError as e:
        print(path, "OSError", e)
"""


def test_a_save_cut_short_by_a_file_size_limit_raises_and_keeps_the_old_file(tmp_path, demo_path):
    """A real limit (RLIMIT_FSIZE) in a child process, so that the test process keeps its own."""
    targets = [tmp_path / "kept.png", tmp_path / "kept.bmp"]
    for t in targets:
        t.write_bytes(b"what was there")
    done = subprocess.run(
        [sys.executable, "-c", SAVE_UNDER_A_FILE_SIZE_LIMIT, str(demo_path), *map(str, targets)],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert done.returncode == 0, done.stderr
    for t in targets:
        assert f'{t} OSError Cannot save "{t.name}"' in done.stdout
        assert t.read_bytes() == b"what was there"
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(t.name for t in targets)


RENDER_UNDER_AN_ADDRESS_SPACE_LIMIT = """
import resource
import numpy as np
import rovidiro
big = np.broadcast_to(np.full((1, 1, 3), 90, np.uint8), (10000, 10000, 3))
resource.setrlimit(resource.RLIMIT_AS, (1200 << 20, 1200 << 20))
for effect in ("Sepia", "Median"):
    try:
        rovidiro.render(big, effect, threads=8)
        print(effect, "rendered")
    except MemoryError as e:
        print(effect, "MemoryError", e)
print("still here", rovidiro.render(np.zeros((2, 2, 3), np.uint8), "Sepia").shape)
"""


def test_a_render_refused_memory_raises_memory_error_and_the_interpreter_goes_on():
    """A real address-space limit (RLIMIT_AS) in a child process on a 100-megapixel picture."""
    done = subprocess.run(
        [sys.executable, "-c", RENDER_UNDER_AN_ADDRESS_SPACE_LIMIT],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert done.returncode == 0, done.stderr
    memory = "MemoryError there is not enough memory to render a 10000 x 10000 picture."
    assert done.stdout.splitlines() == [
        f"Sepia {memory}",
        f"Median {memory}",
        "still here (2, 2, 3)",
    ]


def test_the_lock_is_released_while_rendering(demo):
    """Python code keeps running beside a render. Holding the lock, the render would let it run
    only in the odd switch slice (a few milliseconds), not for most of the render."""
    big = np.tile(demo, (3, 3, 1))
    count = [0]
    done = threading.Event()
    during: dict[str, float] = {}

    def work() -> None:
        start, counted = time.perf_counter(), count[0]
        rovidiro.render(big, "Median", threads=1)
        during["seconds"], during["counted"] = time.perf_counter() - start, count[0] - counted
        done.set()

    # The same loop alone, for its speed.
    alone = threading.Event()
    threading.Timer(0.2, alone.set).start()
    start = time.perf_counter()
    while not alone.is_set():
        count[0] += 1
    rate = count[0] / (time.perf_counter() - start)
    worker = threading.Thread(target=work)
    worker.start()
    while not done.is_set():
        count[0] += 1
    worker.join()
    share = during["counted"] / (rate * during["seconds"])
    print(
        f"\nPython ran at {share:.0%} of its own speed during a {during['seconds']:.3f} s render"
    )
    assert share > 0.25


def test_two_threads_render_at_once(demo):
    """Measured and printed, not asserted: the lock test above shows why the threads overlap."""
    big = np.tile(demo, (3, 3, 1))

    def one() -> np.ndarray:
        return rovidiro.render(big, "Median", threads=1)

    one()
    start = time.perf_counter()
    one(), one()
    serial = time.perf_counter() - start
    start = time.perf_counter()
    with ThreadPoolExecutor(max_workers=2) as pool:
        results = [f.result() for f in [pool.submit(one), pool.submit(one)]]
    parallel = time.perf_counter() - start
    print(
        f"\ntwo renders of {big.shape[1]} x {big.shape[0]}: serial {serial:.3f} s, "
        f"two Python threads {parallel:.3f} s, speed-up {serial / parallel:.2f}"
    )
    assert np.array_equal(results[0], results[1])


def _resident_kib() -> int:
    for line in Path("/proc/self/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError("no VmRSS in /proc/self/status")


def test_200_renders_do_not_grow_memory(demo):
    image = demo[:256, :256].copy()  # 192 KiB a picture: a lost copy per render would show
    effects = ["BoxBlur", "Median", "Sepia", 10, 20]
    for effect in effects * 4:
        rovidiro.render(image, effect, threads=4, seed=SEED)
    before = _resident_kib()
    for i in range(200):
        rovidiro.render(image, effects[i % len(effects)], threads=4, seed=SEED)
    grown = _resident_kib() - before
    print(f"\nresident memory after 200 renders: {grown:+d} KiB")
    assert grown < 8 * 1024, f"{grown} KiB more after 200 renders"


@pytest.mark.parametrize("shape", [(23, 37, 3), (128, 128, 3), (129, 128, 3)])
def test_small_pictures_equal_the_tools_scheduler_run(render_tool, tmp_path, shape):
    """Pictures up to 128 x 128 render on the calling thread; the tool always runs the workers."""
    image = np.random.default_rng(4).integers(0, 256, shape, dtype=np.uint8)
    picture = tmp_path / "small.png"
    rovidiro.save(picture, image)

    def tool_result(effect_id: int) -> np.ndarray:
        return tool_render(
            render_tool, tmp_path, picture, "--threads", "8", "--seed", str(SEED), str(effect_id)
        )

    with ThreadPoolExecutor(max_workers=2) as pool:
        expected = list(pool.map(tool_result, EFFECT_IDS))
    for effect_id, want in zip(EFFECT_IDS, expected):
        got = rovidiro.render(image, effect_id, threads=1, seed=SEED)
        assert np.array_equal(got, want), f"effect {effect_id} on {shape}"


def test_out_receives_the_result_in_any_layout(demo):
    want = rovidiro.render(demo, "BoxBlur", threads=4, radius=5)
    targets = {
        "new": np.empty_like(demo),
        "Fortran order": np.asfortranarray(np.zeros_like(demo)),
        "inside a wider array": np.zeros((demo.shape[0], demo.shape[1] + 9, 3), np.uint8)[:, 4:-5],
        "channels reversed": np.zeros_like(demo)[:, :, ::-1],
    }
    for name, out in targets.items():
        got = rovidiro.render(demo, "BoxBlur", threads=4, radius=5, out=out)
        assert got is out, name
        assert np.array_equal(out, want), name
    small = demo[:40, :50].copy()
    for threads in (1, 8):
        in_place = demo.copy()
        assert (
            rovidiro.render(in_place, "BoxBlur", threads=threads, radius=5, out=in_place)
            is in_place
        )
        assert np.array_equal(in_place, want), threads
        tiny = small.copy()
        rovidiro.render(tiny, "Median", threads=threads, radius=3, out=tiny)
        assert np.array_equal(tiny, rovidiro.render(small, "Median", threads=threads, radius=3))
    recipe = "rovidiro-recipe 1\n0;8;Sepia;E:Strength:1:100:70:50\n"
    out = np.empty_like(demo)
    assert rovidiro.render_recipe(demo, recipe, out=out) is out
    assert np.array_equal(out, rovidiro.render_recipe(demo, recipe))


@pytest.mark.parametrize(
    "out,error,message",
    [
        (
            np.zeros((4, 5, 3), np.uint8),
            ValueError,
            "out must have the picture's shape, 6 x 5 x 3, not 4 x 5 x 3",
        ),
        (
            np.zeros((6, 5, 3), np.uint16),
            TypeError,
            "the picture must be a uint8 array, not uint16",
        ),
        (
            np.broadcast_to(np.zeros((1, 5, 3), np.uint8), (6, 5, 3)),
            ValueError,
            "out is a read-only array",
        ),
        ([[0]], TypeError, "out must be a numpy array or None, not list"),
    ],
)
def test_a_wrong_out_is_refused_before_anything_is_written(out, error, message):
    with pytest.raises(error, match=re.escape(message)):
        rovidiro.render(np.zeros((6, 5, 3), np.uint8), "Sepia", out=out)
