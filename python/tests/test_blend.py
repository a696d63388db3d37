"""Blend modes through rovidiro.render and its kin against rovidiro-render's --blend and recipes."""

from __future__ import annotations

from pathlib import Path

import numpy as np
import pytest

import rovidiro
from conftest import run_tool

SEPIA = "0;8;Sepia;E:Strength:1:100:80:50"
DIFFUSE = "0;21;Diffuse;E:Max retries:1:10:4:3;E:Max distance:3:255:30:10;E:Strength:1:50:20:10"


def tool_render(tool: Path, tmp: Path, picture: Path, *options: str) -> np.ndarray:
    out = tmp / "tool.png"
    done = run_tool(tool, *options, str(picture), str(out))
    assert done.returncode == 0, done.stderr
    return rovidiro.load(out)


def test_the_modes_are_the_tools_and_in_its_order(render_tool: Path):
    assert rovidiro.BLEND_MODES[:3] == ("normal", "multiply", "screen")
    assert rovidiro.BLEND_MODES[-2:] == ("luminosity", "color")
    assert len(rovidiro.BLEND_MODES) == 14
    usage = run_tool(render_tool, "--help").stdout
    assert "--blend MODE" in usage
    assert all(mode in usage for mode in rovidiro.BLEND_MODES)


@pytest.mark.parametrize("mode", rovidiro.BLEND_MODES)
def test_render_with_a_blend_equals_the_tool(render_tool, demo_path, demo, tmp_path, mode):
    want = tool_render(
        render_tool, tmp_path, demo_path, "--blend", mode, "--threads", "3", "--seed", "5", "21"
    )
    got = rovidiro.render(demo, 21, threads=3, seed=5, blend=mode)
    assert np.array_equal(got, want), mode


def test_a_definitions_blend_field_renders_like_the_tool(render_tool, demo_path, demo, tmp_path):
    text = f"seed=4 opacity=37 blend=soft-light {DIFFUSE}"
    want = tool_render(render_tool, tmp_path, demo_path, "--definition", text)
    assert np.array_equal(rovidiro.render_definition(demo, text), want)
    # The keyword wins over the text's field, as --blend does.
    outright = tool_render(
        render_tool, tmp_path, demo_path, "--blend", "difference", "--definition", text
    )
    assert np.array_equal(rovidiro.render_definition(demo, text, blend="difference"), outright)
    assert not np.array_equal(outright, want)


def test_a_recipes_blended_steps_render_like_the_tool(render_tool, demo_path, demo, tmp_path):
    recipe = tmp_path / "blended.recipe"
    recipe.write_text(
        "rovidiro-recipe 1\n"
        f"blend=luminosity 0;1;BoxBlur;E:Radius:1:250:6:10;E:Iterations:1:10:2:3\n"
        f"opacity=60 blend=color-dodge {SEPIA}\n"
    )
    want = tool_render(render_tool, tmp_path, demo_path, "--recipe", str(recipe))
    assert np.array_equal(rovidiro.render_recipe(demo, recipe, threads=8), want)
    assert np.array_equal(rovidiro.render_recipe(demo, recipe.read_text(), threads=1), want)


@pytest.mark.parametrize(
    "call,error,message",
    [
        (
            lambda a: rovidiro.render(a, 8, blend="hue"),
            ValueError,
            "blend needs one of normal, multiply, screen, .*, luminosity, color, not 'hue'",
        ),
        (lambda a: rovidiro.render(a, 8, blend="Multiply"), ValueError, "blend needs one of"),
        (lambda a: rovidiro.render(a, 8, blend=3), TypeError, "blend must be a mode's name"),
        (
            lambda a: rovidiro.render_definition(a, SEPIA, blend="x"),
            ValueError,
            "blend needs one of",
        ),
        (
            lambda a: rovidiro.render_definition(a, f"blend=hue {SEPIA}"),
            ValueError,
            'bad definition: blend needs one of normal, .*, not "hue"',
        ),
        (
            lambda a: rovidiro.render_recipe(a, f"rovidiro-recipe 1\nblend=x {SEPIA}\n"),
            ValueError,
            "line 2: blend needs one of",
        ),
    ],
)
def test_unknown_modes_are_refused_naming_the_known_ones(call, error, message):
    with pytest.raises(error, match=message):
        call(np.zeros((8, 8, 3), np.uint8))
