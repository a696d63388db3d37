"""cmake --install puts a package that imports and renders without the build folder."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest


def test_the_installed_package_imports_and_renders(tmp_path):
    build = os.environ.get("ROVIDIRO_BUILD_DIR")
    if not build:
        pytest.skip("ROVIDIRO_BUILD_DIR is not set (ctest sets it)")
    prefix = tmp_path / "prefix"
    installed = subprocess.run(
        ["cmake", "--install", build, "--prefix", str(prefix), "--component", "python"],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert installed.returncode == 0, installed.stderr
    site = prefix / os.environ["ROVIDIRO_PYTHON_INSTALL_DIR"]
    assert sorted(p.name.split(".")[0] for p in (site / "rovidiro").iterdir()) == [
        "__init__",
        "_rovidiro",
        "_version",
        "batch",
    ]
    env = dict(os.environ, PYTHONPATH=str(site))
    script = (
        "import numpy as np, rovidiro;"
        "print(rovidiro.__file__);"
        "print(rovidiro.render(np.zeros((3, 4, 3), np.uint8), 'Sepia').shape)"
    )
    ran = subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, env=env, cwd=tmp_path
    )
    assert ran.returncode == 0, ran.stderr
    where, shape = ran.stdout.splitlines()
    assert Path(where).is_relative_to(site) and shape == "(3, 4, 3)"
