#!/usr/bin/env python3
"""Checks every blend mode of blend_dump against the W3C Compositing and Blending Level 1 formulas
read in exact rationals.

Each channel's blend value is round(255 * B(cb, cs)) with halves up, cb = backdrop / 255 and
cs = source / 255; soft light's square root is bracketed by integer square roots, and a value
whose rounding the bracket leaves open fails the check rather than guessing. The fade then mixes
the blend value with the backdrop: (backdrop * (100 - p) + blend * p + 50) div 100.

Separable modes: all 256 x 256 channel pairs, in each of the three channels. Luminosity and color:
all pairs of grey pixels and of single-channel pixels (every channel of the backdrop with every
channel of the source), and a fixed-seed sample of full pixel pairs. Each at opacities 0, 37, 100.

usage: blend_reference.py BLEND_DUMP
"""

from __future__ import annotations

import os
import random
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor
from fractions import Fraction
from math import floor, isqrt
from typing import Callable, Iterable, Sequence

ZERO, ONE, HALF = Fraction(0), Fraction(1), Fraction(1, 2)
OPACITIES = (0, 37, 100)
SAMPLE_PAIRS = 256 * 160
# sqrt brackets are this many decimal digits wide.
SQRT_DIGITS = 30

Bounds = tuple[Fraction, Fraction]
Pixel = tuple[int, int, int]  # R, G, B


def exact(v: Fraction) -> Bounds:
    return v, v


def multiply(cb: Fraction, cs: Fraction) -> Fraction:
    return cb * cs


def screen(cb: Fraction, cs: Fraction) -> Fraction:
    return cb + cs - cb * cs


def hard_light(cb: Fraction, cs: Fraction) -> Fraction:
    if cs <= HALF:
        return multiply(cb, 2 * cs)
    return screen(cb, 2 * cs - 1)


def overlay(cb: Fraction, cs: Fraction) -> Fraction:
    return hard_light(cs, cb)


def color_dodge(cb: Fraction, cs: Fraction) -> Fraction:
    if cb == 0:
        return ZERO
    if cs == 1:
        return ONE
    return min(ONE, cb / (1 - cs))


def color_burn(cb: Fraction, cs: Fraction) -> Fraction:
    if cb == 1:
        return ONE
    if cs == 0:
        return ZERO
    return 1 - min(ONE, (1 - cb) / cs)


def sqrt_bounds(v: Fraction) -> Bounds:
    """sqrt(v) bracketed: exact when v is a rational square."""
    num, den = v.numerator, v.denominator
    if isqrt(num) ** 2 == num and isqrt(den) ** 2 == den:
        return exact(Fraction(isqrt(num), isqrt(den)))
    scale = 10**SQRT_DIGITS
    # sqrt(num / den) = sqrt(num * den) / den
    low = Fraction(isqrt(num * den * scale * scale), scale * den)
    return low, low + Fraction(1, scale * den)


def soft_light(cb: Fraction, cs: Fraction) -> Bounds:
    if cs <= HALF:
        return exact(cb - (1 - 2 * cs) * cb * (1 - cb))
    if cb <= Fraction(1, 4):
        d = ((16 * cb - 12) * cb + 4) * cb
        return exact(cb + (2 * cs - 1) * (d - cb))
    low, high = sqrt_bounds(cb)
    # 2 cs - 1 > 0 here, so the value grows with D.
    return cb + (2 * cs - 1) * (low - cb), cb + (2 * cs - 1) * (high - cb)


SEPARABLE: dict[str, Callable[[Fraction, Fraction], Bounds]] = {
    "normal": lambda cb, cs: exact(cs),
    "multiply": lambda cb, cs: exact(multiply(cb, cs)),
    "screen": lambda cb, cs: exact(screen(cb, cs)),
    "overlay": lambda cb, cs: exact(overlay(cb, cs)),
    "darken": lambda cb, cs: exact(min(cb, cs)),
    "lighten": lambda cb, cs: exact(max(cb, cs)),
    "color-dodge": lambda cb, cs: exact(color_dodge(cb, cs)),
    "color-burn": lambda cb, cs: exact(color_burn(cb, cs)),
    "hard-light": lambda cb, cs: exact(hard_light(cb, cs)),
    "soft-light": soft_light,
    "difference": lambda cb, cs: exact(abs(cb - cs)),
    "exclusion": lambda cb, cs: exact(cb + cs - 2 * cb * cs),
}


def to_8_bits(bounds: Bounds, what: str) -> int:
    low, high = (floor(255 * v + HALF) for v in bounds)
    if low != high:
        raise AssertionError(f"{what}: the bracket does not decide the rounding")
    return low


def lum(c: Sequence[Fraction]) -> Fraction:
    r, g, b = c
    return Fraction(3, 10) * r + Fraction(59, 100) * g + Fraction(11, 100) * b


def clip_color(c: Sequence[Fraction]) -> list[Fraction]:
    l = lum(c)
    n, x = min(c), max(c)
    out = list(c)
    if n < 0:
        out = [l + (ch - l) * l / (l - n) for ch in out]
    if x > 1:
        out = [l + (ch - l) * (1 - l) / (x - l) for ch in out]
    return out


def set_lum(c: Sequence[Fraction], l: Fraction) -> list[Fraction]:
    d = l - lum(c)
    return clip_color([ch + d for ch in c])


def unit(p: Pixel) -> list[Fraction]:
    return [Fraction(v, 255) for v in p]


def luminosity(cb: Pixel, cs: Pixel) -> list[Fraction]:
    return set_lum(unit(cb), lum(unit(cs)))


def color(cb: Pixel, cs: Pixel) -> list[Fraction]:
    return set_lum(unit(cs), lum(unit(cb)))


NON_SEPARABLE: dict[str, Callable[[Pixel, Pixel], list[Fraction]]] = {
    "luminosity": luminosity,
    "color": color,
}


def fade(backdrop: int, blend: int, opacity: int) -> int:
    return (backdrop * (100 - opacity) + blend * opacity + 50) // 100


def raw(pixels: Iterable[Pixel]) -> bytes:
    """Packed B, G, R bytes, the engine's order."""
    return bytes(v for r, g, b in pixels for v in (b, g, r))


def dump(tool: str, mode: str, opacity: int, backdrop: list[Pixel], source: list[Pixel]) -> bytes:
    width = 256
    run = subprocess.run(
        [tool, mode, str(opacity), "1", str(width), str(len(backdrop) // width)],
        input=raw(backdrop) + raw(source),
        capture_output=True,
        check=True,
    )
    return run.stdout


def check(
    tool: str,
    mode: str,
    backdrop: list[Pixel],
    source: list[Pixel],
    blends: list[Pixel],
    what: str,
) -> int:
    failures = 0
    for opacity in OPACITIES:
        got = dump(tool, mode, opacity, backdrop, source)
        want = raw(
            tuple(fade(cb, bl, opacity) for cb, bl in zip(b, bv))
            for b, bv in zip(backdrop, blends)
        )
        if got == want:
            continue
        failures += 1
        for i in range(0, len(want), 3):
            if got[i : i + 3] != want[i : i + 3]:
                p = i // 3
                print(
                    f"{mode} {what} opacity {opacity}: backdrop {backdrop[p]} source {source[p]}"
                    f" gives B,G,R {tuple(got[i:i + 3])}, the formula {tuple(want[i:i + 3])}"
                )
                break
    return failures


def separable_table(mode: str) -> list[int]:
    formula = SEPARABLE[mode]
    table = []
    for a in range(256):
        cb = Fraction(a, 255)
        for b in range(256):
            table.append(to_8_bits(formula(cb, Fraction(b, 255)), f"{mode} ({a}, {b})"))
    return table


def check_separable(tool: str, mode: str) -> int:
    table = separable_table(mode)
    pairs = [(a, b) for a in range(256) for b in range(256)]
    # Each channel meets every pair, each in its own arrangement.
    backdrop = [(255 - a, b, a) for a, b in pairs]
    source = [(255 - b, a, b) for a, b in pairs]
    blends = [
        tuple(table[cb * 256 + cs] for cb, cs in zip(pb, ps)) for pb, ps in zip(backdrop, source)
    ]
    return check(tool, mode, backdrop, source, blends, "channel pairs")


def non_separable_sets() -> list[tuple[str, list[Pixel], list[Pixel]]]:
    values = range(256)
    grey = [(a, a, a) for a in values for _ in values], [(b, b, b) for _ in values for b in values]
    sets = [("grey pairs", *grey)]
    names = "RGB"

    def single(channel: int, v: int) -> Pixel:
        return tuple(v if i == channel else 0 for i in range(3))  # type: ignore[return-value]

    for cb_channel in range(3):
        for cs_channel in range(3):
            backdrop = [single(cb_channel, a) for a in values for _ in values]
            source = [single(cs_channel, b) for _ in values for b in values]
            sets.append((f"{names[cb_channel]} over {names[cs_channel]} pairs", backdrop, source))
    rng = random.Random(29)
    pick = lambda: (rng.randrange(256), rng.randrange(256), rng.randrange(256))  # noqa: E731
    sample = [(pick(), pick()) for _ in range(SAMPLE_PAIRS)]
    sets.append(("sampled pairs", [p for p, _ in sample], [q for _, q in sample]))
    return sets


def check_non_separable(tool: str, mode: str, index: int) -> int:
    formula = NON_SEPARABLE[mode]
    what, backdrop, source = non_separable_sets()[index]
    blends = [
        tuple(to_8_bits(exact(v), f"{mode} {cb} {cs}") for v in formula(cb, cs))
        for cb, cs in zip(backdrop, source)
    ]
    return check(tool, mode, backdrop, source, blends, what)


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    # The modes are read apart from one another, a few at a time: the rationals are slow.
    with ProcessPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        runs = [pool.submit(check_separable, tool, mode) for mode in SEPARABLE]
        runs += [
            pool.submit(check_non_separable, tool, mode, index)
            for mode in NON_SEPARABLE
            for index in range(len(non_separable_sets()))
        ]
        failures = sum(run.result() for run in runs)
    modes = subprocess.run([tool, "--list"], capture_output=True, text=True).stdout.split()
    if modes and set(modes) != set(SEPARABLE) | set(NON_SEPARABLE):
        print(f"the engine's modes {modes} are not those checked here")
        failures += 1
    print("all blend modes agree with the formulas" if failures == 0 else f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
