"""The rovidiro package's build: the project's CMake build of the module, its files copied into the
wheel (pyproject.toml holds the metadata). CMake's project() holds the one version."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def cmake_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*Rovidiro\s+VERSION\s+([0-9][0-9.]*)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt has no project(Rovidiro VERSION ...)")
    return found.group(1)


class CMakeBuild(build_ext):
    """Configures the project without its tests and benchmarks, builds the module's target and
    copies what the build put in its python/rovidiro folder (module, stub, version, sources)."""

    def build_extension(self, ext: Extension) -> None:
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython_EXECUTABLE={sys.executable}",
            "-DROVIDIRO_TESTS=OFF",
            "-DROVIDIRO_BENCH=OFF",
        ]
        if shutil.which("ninja") and not (build / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        if shutil.which("ccache"):
            configure += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run(configure, check=True)
        subprocess.run(
            ["cmake", "--build", str(build), "--target", "rovidiro_python", "-j", jobs], check=True
        )
        target = Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        for built in (build / "python" / "rovidiro").iterdir():
            if built.is_file() and built.suffix != ".pyc":
                shutil.copy2(built, target / built.name)


setup(
    version=cmake_version(),
    ext_modules=[Extension("rovidiro._rovidiro", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    package_data={"rovidiro": ["py.typed", "*.pyi"]},
    options={"build": {"build_base": "build/pip"}},
)
