"""Shared fixtures: the demo picture, rovidiro-render, and a way to run it."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import rovidiro

SOURCE_DIR = Path(__file__).resolve().parents[2]


def _tool() -> Path:
    configured = os.environ.get("ROVIDIRO_RENDER")
    return Path(configured) if configured else SOURCE_DIR / "build" / "tools" / "rovidiro-render"


@pytest.fixture(scope="session")
def render_tool() -> Path:
    tool = _tool()
    if not tool.is_file():
        pytest.fail(f"rovidiro-render not found at {tool}; build first or set ROVIDIRO_RENDER")
    return tool


@pytest.fixture(scope="session")
def demo_path() -> Path:
    return Path(os.environ.get("ROVIDIRO_DEMO", SOURCE_DIR / "assets" / "coffee.png"))


@pytest.fixture(scope="session")
def demo(demo_path: Path) -> np.ndarray:
    image = rovidiro.load(demo_path)
    image.setflags(write=False)
    return image


def run_tool(tool: Path, *args: str) -> subprocess.CompletedProcess:
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([str(tool), *args], capture_output=True, text=True, env=env, timeout=120)
