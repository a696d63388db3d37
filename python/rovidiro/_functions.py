"""One function per effect, made from the catalogue at import: rovidiro.median(image, radius=10, ...)
with snake_case keywords, the effect's defaults as the signature's defaults and its ranges in the
docstring, so that help() and editors show them."""

from __future__ import annotations

import inspect
from typing import Any, Callable

import numpy as np

# What a parameter's number means where the caption does not say it.
_UNITS = {
    ("Gaussian blur (IIR)", "Radius"): (
        "pixels, where one pass's Gaussian falls to 1/255 of its peak: "
        "sigma = Radius / 3.33 (sqrt(2 ln 255))"
    ),
    ("Canny edge", "Radius"): "pixels of the smoothing before the edges are found",
}
_NOTES = {
    "Canny edge": "The edges come out black on a white picture (invert for white on black).",
}
_RUN_KEYWORDS = ("threads", "seed", "blend", "out")


def default_of(p: Any) -> Any:
    """The default as the keyword takes it: a whole number, a float, a bool or an entry's word."""
    if p.kind == "list":
        return p.entry_words[int(p.default)]
    if p.kind == "bool":
        return bool(p.default)
    if p.kind == "int":
        return int(p.default)
    return float(p.default)


def python_type(p: Any) -> type:
    return {"list": str, "bool": bool, "int": int}.get(p.kind, float)


def describe(p: Any, effect: Any) -> str:
    shown = p.caption or p.slot
    if p.kind == "list":
        choices = ", ".join(f'"{w}"' for w in p.entry_words)
        return f'{p.name}: one of {choices} (default "{default_of(p)}")'
    if p.kind == "bool":
        return f"{p.name}: bool (default {default_of(p)}) -- {shown}"
    number = "int" if p.kind == "int" else "float"
    low, high = (int(p.min), int(p.max)) if p.kind == "int" else (p.min, p.max)
    unit = _UNITS.get((effect.list_text, p.caption))
    text = f"{p.name}: {number}, {low} to {high} (default {default_of(p)}) -- {shown}"
    if p.kind == "angle":
        text += ", degrees"
    return text + (f"; {unit}" if unit else "")


def signature(effect: Any) -> inspect.Signature:
    keyword = inspect.Parameter.KEYWORD_ONLY
    parameters = [
        inspect.Parameter("image", inspect.Parameter.POSITIONAL_ONLY, annotation=np.ndarray)
    ]
    parameters += [
        inspect.Parameter(p.name, keyword, default=default_of(p), annotation=python_type(p))
        for p in effect.parameters
    ]
    parameters += [
        inspect.Parameter("threads", keyword, default=4, annotation=int),
        inspect.Parameter("seed", keyword, default=None, annotation="int | None"),
        inspect.Parameter("blend", keyword, default="normal", annotation=str),
        inspect.Parameter("out", keyword, default=None, annotation="np.ndarray | None"),
    ]
    return inspect.Signature(parameters, return_annotation=np.ndarray)


def docstring(effect: Any) -> str:
    lines = [
        f'Renders "{effect.list_text}" over `image` and returns the result'
        " (render(image, ...) with this effect).",
        "",
    ]
    if effect.list_text in _NOTES:
        lines += [_NOTES[effect.list_text], ""]
    lines.append("Parameters (values outside the range are clamped, with a ParameterWarning):")
    lines += [f"    {describe(p, effect)}" for p in effect.parameters]
    lines += [
        "    threads, seed, blend, out: as for render()",
    ]
    return "\n".join(lines)


def make_function(effect: Any, render: Callable[..., np.ndarray]) -> Callable[..., np.ndarray]:
    sig = signature(effect)
    names = {p.name: p for p in effect.parameters}

    def rendered(image: np.ndarray, /, **keywords: Any) -> np.ndarray:
        sig.bind(image, **keywords)  # a TypeError names an unknown keyword
        run = {k: keywords.pop(k) for k in _RUN_KEYWORDS if k in keywords}
        params = {names[k].slot: v for k, v in keywords.items()}
        return render(image, effect, **run, **params)

    rendered.__name__ = rendered.__qualname__ = effect.function_name
    rendered.__signature__ = sig  # type: ignore[attr-defined]
    rendered.__doc__ = docstring(effect)
    rendered.__module__ = "rovidiro"
    return rendered


def make_all(effects: tuple[Any, ...], render: Callable[..., np.ndarray]) -> dict[str, Callable]:
    return {e.function_name: make_function(e, render) for e in effects}
