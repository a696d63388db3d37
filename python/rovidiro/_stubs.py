"""Writes the package's type stub (__init__.pyi) from the imported package itself, so that the
stub's effect functions are the catalogue's and never drift from it:

    python3 -m rovidiro._stubs OUTPUT.pyi
"""

from __future__ import annotations

import dataclasses
import inspect
import sys
from pathlib import Path

import rovidiro

_HEADER = '''"""Type stub of rovidiro, generated from its effect catalogue by rovidiro._stubs."""

from __future__ import annotations

import os
from typing import Union

import numpy as np

PathLike = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
Value = Union[bool, int, float, str, np.integer, np.floating, np.bool_]
EffectKey = Union[int, str, Effect]

class Metadata:
    icc_profile: bytes
    exif: bytes
    xmp: bytes
    iptc: bytes
    def __init__(
        self, icc_profile: bytes = ..., exif: bytes = ..., xmp: bytes = ..., iptc: bytes = ...
    ) -> None: ...
    def __bool__(self) -> bool: ...
'''


def _annotation(a: object) -> str:
    if a is inspect.Parameter.empty:
        return ""
    if isinstance(a, str):
        return a
    return "np.ndarray" if a is rovidiro.np.ndarray else getattr(a, "__name__", repr(a))


def _function(name: str, f: object) -> str:
    sig = inspect.signature(f)
    parts = []
    star = False
    slash = False
    for p in sig.parameters.values():
        if p.kind is p.KEYWORD_ONLY and not star:
            parts.append("*")
            star = True
        if p.kind is p.VAR_KEYWORD:
            parts.append(f"**{p.name}: {_annotation(p.annotation)}")
            continue
        text = p.name
        if p.annotation is not p.empty:
            text += f": {_annotation(p.annotation)}"
        if p.default is not p.empty:
            text += f" = {p.default!r}"
        parts.append(text)
        if p.kind is p.POSITIONAL_ONLY and not slash:
            parts.append("/")
            slash = True
    result = _annotation(sig.return_annotation) or "None"
    return f"def {name}({', '.join(parts)}) -> {result}: ...\n"


def _class(name: str, cls: type) -> str:
    if not dataclasses.is_dataclass(cls):
        base = cls.__mro__[1].__name__
        return f"class {name}({base}): ...\n"
    lines = [f"class {name}:"]
    hints = cls.__annotations__
    lines += [f"    {f.name}: {hints[f.name]}" for f in dataclasses.fields(cls)]
    for attr, value in vars(cls).items():
        if isinstance(value, property):
            lines.append("    @property")
            lines.append(f"    def {attr}(self) -> {value.fget.__annotations__['return']}: ...")
    return "\n".join(lines) + "\n"


def stub() -> str:
    out = [_HEADER]
    for name in rovidiro.__all__:
        obj = getattr(rovidiro, name)
        if name in ("Metadata",):
            continue
        if inspect.isclass(obj):
            out.append(_class(name, obj))
        elif callable(obj):
            out.append(_function(name, obj))
        elif isinstance(obj, tuple):
            out.append(f"{name}: tuple[str, ...]\n")
        else:
            out.append(f"{name}: {type(obj).__name__}\n")
    return "\n".join(out)


if __name__ == "__main__":
    Path(sys.argv[1]).write_text(stub(), encoding="utf-8")
