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
    assert {p.name.split(".")[0] for p in (site / "rovidiro").iterdir()} == {
        "__init__",  # .py and the type stub, .pyi
        "_functions",
        "_names",
        "_rovidiro",
        "_stubs",
        "_version",
        "batch",
        "py",  # py.typed
    }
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


SOURCE_DIR = Path(__file__).resolve().parents[2]


def test_pip_installs_into_a_fresh_venv_offline_and_uninstalls(tmp_path):
    """pip install --no-build-isolation of the source tree: setuptools runs the project's CMake
    build; the package then imports, renders, has its metadata and goes away with pip uninstall."""
    if not os.environ.get("ROVIDIRO_PIP_TEST"):
        pytest.skip("ROVIDIRO_PIP_TEST is not set (the python_pip_install test sets it)")
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    installed = subprocess.run(
        [
            str(python),
            "-m",
            "pip",
            "install",
            "--no-build-isolation",
            "--no-index",
            str(SOURCE_DIR),
        ],
        capture_output=True,
        text=True,
        env=env,
        timeout=1700,
    )
    assert installed.returncode == 0, installed.stdout[-3000:] + installed.stderr[-3000:]
    script = (
        "import importlib.metadata as m, numpy as np, rovidiro\n"
        "print(rovidiro.__file__)\n"
        "print(m.version('rovidiro') == rovidiro.__version__)\n"
        "print(rovidiro.median(np.zeros((6, 5, 3), np.uint8), radius=2).shape)\n"
    )
    ran = subprocess.run(
        [str(python), "-c", script], capture_output=True, text=True, env=env, cwd=tmp_path
    )
    assert ran.returncode == 0, ran.stderr
    where, same_version, shape = ran.stdout.splitlines()
    assert Path(where).is_relative_to(venv) and same_version == "True" and shape == "(6, 5, 3)"
    assert (Path(where).parent / "py.typed").is_file() and (
        Path(where).parent / "__init__.pyi"
    ).is_file()
    removed = subprocess.run(
        [str(python), "-m", "pip", "uninstall", "-y", "rovidiro"],
        capture_output=True,
        text=True,
        env=env,
    )
    assert removed.returncode == 0, removed.stderr
    gone = subprocess.run(
        [str(python), "-c", "import rovidiro"], capture_output=True, env=env, cwd=tmp_path
    )
    assert gone.returncode != 0
