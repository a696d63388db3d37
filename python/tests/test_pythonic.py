"""The generated effect functions, their stub and help, and the Pythonic spellings beside render()."""

from __future__ import annotations

import ast
import pydoc
import re
import warnings
from pathlib import Path

import numpy as np
import pytest

import rovidiro
from rovidiro import _functions

EFFECTS = rovidiro.effects()
RUN_KEYWORDS = ["threads", "seed", "blend", "out"]


def _stub_functions() -> dict[str, ast.FunctionDef]:
    stub = Path(rovidiro.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text(encoding="utf-8"))
    return {n.name: n for n in tree.body if isinstance(n, ast.FunctionDef)}


def test_the_stub_has_each_effects_function_with_its_keywords_and_defaults():
    functions = _stub_functions()
    assert Path(rovidiro.__file__).with_name("py.typed").is_file()
    for e in EFFECTS:
        f = functions[e.function_name]
        assert [a.arg for a in f.args.posonlyargs] == ["image"]
        assert [a.arg for a in f.args.kwonlyargs] == [p.name for p in e.parameters] + RUN_KEYWORDS
        defaults = [ast.literal_eval(d) for d in f.args.kw_defaults]
        assert defaults[: len(e.parameters)] == [_functions.default_of(p) for p in e.parameters]
    for name in ("render", "render_definition", "render_recipe", "load", "save", "effects"):
        assert name in functions
    assert len({e.function_name for e in EFFECTS}) == len(EFFECTS)


def _value_inside(p: rovidiro.Parameter, rng: np.random.Generator):
    """A value other than the default, as the function takes it and as render() takes it."""
    if p.kind == "list":
        i = (int(p.default) + 1) % len(p.entries)
        return p.entry_words[i], i
    if p.kind == "bool":
        return not bool(p.default), int(not bool(p.default))
    if p.kind == "int":
        v = int(rng.integers(int(p.min), int(p.max) + 1))
        return v, v
    v = round(float(rng.uniform(p.min, p.max)), p.decimals)
    return v, v


@pytest.mark.parametrize("shape", [(40, 50, 3), (300, 260, 3)])
def test_every_generated_function_equals_render_with_the_same_values(shape):
    rng = np.random.default_rng(8)
    image = rng.integers(0, 256, shape, dtype=np.uint8)
    for e in EFFECTS:
        function = getattr(rovidiro, e.function_name)
        chosen = {p: _value_inside(p, rng) for p in e.parameters}
        got = function(image, seed=3, threads=2, **{p.name: v for p, (v, _) in chosen.items()})
        want = rovidiro.render(
            image, e.id, seed=3, threads=2, **{p.slot: v for p, (_, v) in chosen.items()}
        )
        assert np.array_equal(got, want), e.list_text
        assert np.array_equal(
            function(image, seed=3), rovidiro.render(image, e, seed=3)
        ), e.list_text


def test_help_shows_each_parameter_with_its_range_and_default():
    text = pydoc.render_doc(rovidiro.median, renderer=pydoc.plaintext)
    assert "median(image: numpy.ndarray, /, *, shape: str = 'circular', radius: int = 10" in text
    assert 'shape: one of "circular", "square" (default "circular")' in text
    assert "radius: int, 1 to 100 (default 10) -- Radius" in text
    assert "percentile: int, 0 to 100 (default 50) -- Percentil" in text
    gauss = pydoc.render_doc(rovidiro.gaussian_blur, renderer=pydoc.plaintext)
    assert "sigma = Radius / 3.33" in gauss
    assert "black on a white picture" in pydoc.render_doc(
        rovidiro.canny_edge, renderer=pydoc.plaintext
    )


@pytest.mark.parametrize(
    "call,message",
    [
        (
            lambda i: rovidiro.median(i, radius_px=3),
            "got an unexpected keyword argument 'radius_px'",
        ),
        (
            lambda i: rovidiro.median(i, shape="round"),
            'shape of "Median" is one of "circular", "square", not "round"',
        ),
    ],
)
def test_wrong_keywords_and_entries_are_refused(call, message):
    with pytest.raises((TypeError, ValueError), match=re.escape(message)):
        call(np.zeros((4, 4, 3), np.uint8))


def test_entries_by_text_effects_by_object_and_names_by_snake_case():
    image = np.random.default_rng(2).integers(0, 256, (30, 40, 3), dtype=np.uint8)
    square = rovidiro.render(image, "Median", int0=1, Radius=3)
    for spelled in ("square", "Square kernel", "SQUARE"):
        assert np.array_equal(rovidiro.median(image, shape=spelled, radius=3), square)
        assert np.array_equal(rovidiro.render(image, "Median", shape=spelled, radius=3), square)
    sepia = rovidiro.find_effect("Sepia")
    assert rovidiro.find_effect(sepia) is sepia and rovidiro.find_effect("sepia") is sepia
    assert rovidiro.find_effect("gaussian_blur").list_text == "Gaussian blur (IIR)"
    assert np.array_equal(
        rovidiro.render(image, sepia, Strength=40), rovidiro.sepia(image, strength=40)
    )
    assert np.array_equal(
        rovidiro.render(image, "ShadowHighlights", use_value_in_hsv=False),
        rovidiro.render(image, "ShadowHighlights", Use_value_in_HSV=False),
    )


def test_a_fraction_for_a_whole_number_warns_with_the_engines_words():
    image = np.zeros((8, 8, 3), np.uint8)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = rovidiro.sepia(image, strength=30.7)
    assert [str(w.message) for w in caught] == ["Strength 30.7 is not a whole number; using 30"]
    assert all(w.category is rovidiro.ParameterWarning for w in caught)
    assert np.array_equal(got, rovidiro.sepia(image, strength=30))


def test_grey_and_rgba_pictures_keep_their_shape_and_alpha():
    rng = np.random.default_rng(6)
    grey = rng.integers(0, 256, (70, 90), dtype=np.uint8)
    as_rgb = np.repeat(grey[..., None], 3, axis=2)
    blurred = rovidiro.box_blur(as_rgb, radius=3)
    assert np.array_equal(rovidiro.box_blur(grey, radius=3), blurred[..., 0])
    assert np.array_equal(rovidiro.box_blur(grey[..., None], radius=3), blurred[..., :1])
    # An effect that colours a grey picture gives the colour result's BT.601 luma.
    sepia = rovidiro.sepia(as_rgb)
    luma = np.clip(np.rint(sepia @ np.array([0.299, 0.587, 0.114])), 0, 255).astype(np.uint8)
    assert np.array_equal(rovidiro.sepia(grey), luma)
    rgba = rng.integers(0, 256, (70, 90, 4), dtype=np.uint8)
    want = rovidiro.box_blur(np.ascontiguousarray(rgba[..., :3]), radius=3)
    got = rovidiro.box_blur(rgba, radius=3)
    assert got.shape == rgba.shape
    assert np.array_equal(got[..., :3], want) and np.array_equal(got[..., 3], rgba[..., 3])
    in_place = rgba.copy()
    assert rovidiro.box_blur(in_place, radius=3, out=in_place) is in_place
    assert np.array_equal(in_place, got)
    out = np.zeros_like(grey)
    assert rovidiro.box_blur(grey, radius=3, out=out) is out and np.array_equal(
        out, blurred[..., 0]
    )


def test_a_float_picture_is_refused_with_the_conversion_named():
    with pytest.raises(TypeError, match=re.escape("(image * 255).round().astype(np.uint8)")):
        rovidiro.render(np.zeros((4, 4, 3)), "Sepia")


def test_missing_files_raise_file_not_found_error(tmp_path):
    with pytest.raises(FileNotFoundError, match="the file does not exist"):
        rovidiro.load(tmp_path / "none.png")
    with pytest.raises(FileNotFoundError):
        rovidiro.save(tmp_path / "no" / "such.png", np.zeros((2, 2, 3), np.uint8))
