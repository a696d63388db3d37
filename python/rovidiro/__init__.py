"""Rovidiro's exact image effects and its block scheduler for numpy pictures.

Pictures are H x W x 3 ``uint8`` arrays in R, G, B order. Every render runs the same scheduler and
workers as the window and ``rovidiro-render``, with the interpreter lock released, so several
Python threads render at once.
"""

from __future__ import annotations

import errno
import os
import stat
import warnings
from dataclasses import dataclass
from typing import Union

import numpy as np

from . import _functions, _names, _rovidiro
from ._version import __version__

__all__ = [
    "BLEND_MODES",
    "DEFAULT_PNG_COMPRESSION",
    "Effect",
    "METADATA_CHOICES",
    "Metadata",
    "Parameter",
    "ParameterWarning",
    "PictureNoteWarning",
    "effects",
    "find_effect",
    "load",
    "render",
    "render_definition",
    "render_recipe",
    "save",
    "__version__",
]

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Value = Union[bool, int, float, str, np.integer, np.floating, np.bool_]

MAX_THREADS: int = _rovidiro.MAX_THREADS
FULL_OPACITY = 100
RECIPE_HEADER: str = _rovidiro.RECIPE_HEADER
# A PNG file's zlib level when save() is not told one: as rovidiro-render's --png-compression.
DEFAULT_PNG_COMPRESSION: int = _rovidiro.DEFAULT_PNG_COMPRESSION

# How a result is laid over its picture before the fade: the W3C Compositing and Blending Level 1
# modes, the picture as the backdrop and the result as the source.
BLEND_MODES: tuple[str, ...] = tuple(_rovidiro.blend_modes())

# What save() keeps of the metadata: all of it, all but the GPS data, or only the colour profile.
METADATA_CHOICES = ("keep", "no-location", "strip")

Metadata = _rovidiro.Metadata
Metadata.__doc__ = """The ICC profile and the EXIF, XMP and IPTC blocks a picture file carries, as bytes.

load(path, with_metadata=True) gives it; save(path, image, metadata=...) writes it with the
picture, brought up to date (orientation 1, the picture's size, no thumbnail, Rovidiro as the
software). It pickles, so it can travel to a Dask worker with its picture."""


class ParameterWarning(UserWarning):
    """A parameter value outside its range was clamped into it."""


class PictureNoteWarning(UserWarning):
    """A picture that was not 24-bit RGB (grey, 16-bit, CMYK, palette, transparent) was made so."""


@dataclass(frozen=True)
class Parameter:
    """One settable parameter of an effect, with the range its control keeps."""

    caption: str  # "" for a drop-down list, which is named by its slot
    slot: str  # int0..int9, float0..float9, bool0..bool11
    kind: str  # "int", "float", "angle", "list" or "bool"
    min: float
    max: float
    decimals: int
    default: float
    entries: tuple[str, ...]  # the choices of a drop-down list
    name: str = ""  # the snake_case keyword of the effect's function ("percentile", "shape")
    entry_words: tuple[str, ...] = ()  # the entries as the function takes them ("circular")

    @property
    def keyword(self) -> str:
        """The name to pass to render(): the caption with underscores for spaces, or the slot."""
        return self.caption.replace(" ", "_") if self.caption else self.slot


@dataclass(frozen=True)
class Effect:
    """An effect of the catalogue; it stands wherever an effect's id or name does."""

    id: int
    list_text: str
    definition_name: str
    parameters: tuple[Parameter, ...]
    function_name: str = ""  # rovidiro.<function_name>(image, **keywords) renders it


def _make_effect(row: dict, function_name: str) -> Effect:
    parameters = tuple(
        Parameter(
            caption=p["caption"],
            slot=p["slot"],
            kind=p["kind"],
            min=p["min"],
            max=p["max"],
            decimals=p["decimals"],
            default=p["default"],
            entries=tuple(p["entries"]),
            name=_names.parameter_name(row["definition_name"], p["caption"], p["slot"]),
            entry_words=tuple(_names.entry_words(tuple(p["entries"]))) if p["entries"] else (),
        )
        for p in row["parameters"]
    )
    return Effect(row["id"], row["list_text"], row["definition_name"], parameters, function_name)


def _catalogue() -> tuple[Effect, ...]:
    rows = _rovidiro.effects()
    names = _names.function_names([row["list_text"] for row in rows])
    return tuple(_make_effect(row, name) for row, name in zip(rows, names))


_EFFECTS: tuple[Effect, ...] = _catalogue()


def effects() -> list[Effect]:
    """Every effect: id, list text, definition name and parameters."""
    return list(_EFFECTS)


EffectKey = Union[int, str, Effect]


def find_effect(effect: EffectKey) -> Effect:
    """The effect with this id, list text, definition name or function name (case-insensitively),
    or the Effect itself."""
    if isinstance(effect, Effect):
        return _EFFECTS[effect.id]
    if isinstance(effect, (bool, np.bool_)) or not isinstance(effect, (int, np.integer, str)):
        raise TypeError(
            "an effect is an Effect, an id, a list text or a definition name, "
            f"not {type(effect).__name__}"
        )
    if isinstance(effect, str):
        for e in _EFFECTS:
            if e.function_name == effect.lower():
                return e
    return _EFFECTS[_rovidiro.effect_id(str(effect))]


def _value_text(name: str, value: Value) -> str:
    if isinstance(value, (bool, np.bool_)):
        return "1" if value else "0"
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    if isinstance(value, (float, np.floating)):
        return repr(float(value))
    if isinstance(value, str):
        return value
    raise TypeError(
        f"the value of {name} must be a number, a bool or a text, not {type(value).__name__}"
    )


def _parameter_named(effect: Effect, name: str) -> Parameter | None:
    for p in effect.parameters:
        if p.name == name.lower():
            return p
    return None


def _slot_of(effect: Effect, name: str) -> str:
    named = _parameter_named(effect, name)
    if named is not None:
        return named.slot
    slot = _rovidiro.parameter_slot(effect.id, name)
    if slot is None and "_" in name:
        slot = _rovidiro.parameter_slot(effect.id, name.replace("_", " "))
    if slot is None:
        raise ValueError(
            f'effect "{effect.list_text}" has no parameter "{name}" (see rovidiro.effects())'
        )
    return slot


def _values_for(
    effect: Effect, params: dict[str, Value], values: _rovidiro.Values | None = None
) -> _rovidiro.Values:
    """The effect's defaults, or `values`, with `params` set into them."""
    values = _rovidiro.default_values(effect.id) if values is None else values
    for name, value in params.items():
        slot = _slot_of(effect, name)
        text = _value_text(name, _entry_index(effect, slot, value))
        _warn(_rovidiro.set_parameter(values, slot, text))
    return values


def _entry_index(effect: Effect, slot: str, value: Value) -> Value:
    """A drop-down list's entry given by its text ("Square kernel" or "square") as its number."""
    p = next(p for p in effect.parameters if p.slot == slot)
    if p.kind != "list" or not isinstance(value, str):
        return value
    wanted = value.strip().lower()
    for i, (entry, word) in enumerate(zip(p.entries, p.entry_words)):
        if wanted in (entry.lower(), word, word.replace("_", " ")):
            return i
    if wanted.isdigit():
        return value
    choices = ", ".join(f'"{w}"' for w in p.entry_words)
    raise ValueError(
        f'{p.name or p.slot} of "{effect.list_text}" is one of {choices}, not "{value}"'
    )


def _warn(said: list[str]) -> None:
    for warning in said:
        warnings.warn(warning, ParameterWarning, stacklevel=4)


@dataclass(frozen=True)
class _Step:
    """A definition's effect and values, with the seed, opacity and blend its step fields may give."""

    values: _rovidiro.Values
    seed: int | None
    opacity: int
    blend: str


def _definition_step(text: str, params: dict[str, Value]) -> _Step:
    if not isinstance(text, str):
        raise TypeError(f"a definition is a text, not {type(text).__name__}")
    values, seed, opacity, blend, said = _rovidiro.definition_step(text)
    _warn(said)
    return _Step(_values_for(_EFFECTS[values.effect_id], params, values), seed, opacity, blend)


def _recipe_text(recipe: Union[str, bytes, os.PathLike]) -> tuple[bytes, str]:
    """The recipe's bytes and, when it came from a file, the file's name for the messages."""
    if isinstance(recipe, str) and "\n" in recipe:
        return recipe.encode("utf-8"), ""
    if not isinstance(recipe, (str, bytes, os.PathLike)):
        raise TypeError(f"a recipe is a text or a path, not {type(recipe).__name__}")
    path = os.fsdecode(recipe)
    return _read_text_file(path, "recipe", _rovidiro.MAX_RECIPE_BYTES + 1), " " + path


def _read_text_file(path: str, what: str, most: int) -> bytes:
    """At most `most` bytes of a regular file, refusing FIFOs and devices as rovidiro-render does."""

    def refuse(error: type[OSError], number: int, reason: str) -> OSError:
        return error(number, f"cannot read the {what} {path}: {reason}")

    try:
        # Non-blocking, so that a FIFO without a writer does not hold the call; its kind is asked
        # of what was opened.
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except FileNotFoundError:
        raise refuse(FileNotFoundError, errno.ENOENT, "it does not exist") from None
    except IsADirectoryError:
        raise refuse(IsADirectoryError, errno.EISDIR, "it is a folder") from None
    except OSError as e:
        raise refuse(type(e), e.errno or 0, e.strerror or str(e)) from None
    mode = os.fstat(fd).st_mode
    if not stat.S_ISREG(mode):
        os.close(fd)
        if stat.S_ISDIR(mode):
            raise refuse(IsADirectoryError, errno.EISDIR, "it is a folder")
        raise refuse(OSError, errno.EINVAL, "it is not a regular file (a device or a pipe)")
    with os.fdopen(fd, "rb") as f:
        return f.read(most)


def _parse_recipe(recipe: Union[str, bytes, os.PathLike]) -> _rovidiro.Recipe:
    return _recipe_steps(*_recipe_text(recipe))


def _recipe_steps(text: bytes, named: str) -> _rovidiro.Recipe:
    steps, said = _rovidiro.parse_recipe(text, named)
    _warn([f"{named.strip()}: {w}" if named else w for w in said])
    return steps


def _check_run_options(threads: int, seed: int | None) -> None:
    if isinstance(threads, (bool, np.bool_)) or not isinstance(threads, (int, np.integer)):
        raise TypeError(f"threads must be a whole number, not {type(threads).__name__}")
    if not 1 <= threads <= MAX_THREADS:
        raise ValueError(f"threads needs a number from 1 to {MAX_THREADS}, not {threads}")
    if seed is None:
        return
    if isinstance(seed, (bool, np.bool_)) or not isinstance(seed, (int, np.integer)):
        raise TypeError(f"seed must be a whole number or None, not {type(seed).__name__}")
    if not 0 <= seed < 2**64:
        raise ValueError(f"seed needs a whole number from 0 to 2**64 - 1, not {seed}")


def _check_blend(blend: str) -> str:
    if not isinstance(blend, str):
        raise TypeError(f"blend must be a mode's name, not {type(blend).__name__}")
    if blend not in BLEND_MODES:
        raise ValueError(f"blend needs one of {', '.join(BLEND_MODES)}, not {blend!r}")
    return blend


def _as_array(image: object) -> np.ndarray:
    if not isinstance(image, np.ndarray):
        raise TypeError(f"the picture must be a numpy array, not {type(image).__name__}")
    return image


def render(
    image: np.ndarray,
    effect: EffectKey,
    *,
    threads: int = 4,
    seed: int | None = None,
    blend: str = "normal",
    out: np.ndarray | None = None,
    **params: Value,
) -> np.ndarray:
    """Renders `effect` over `image` and returns the result as a new array.

    `effect` is an id, a list text or a definition name. Parameters are named by caption (spaces as
    underscores, any case) or by slot (``int0``, ``float1``, ``bool0``, ...); unset ones take the
    effect's defaults, and values outside their range are clamped with a ParameterWarning.
    `seed` fixes the random effects; without it each run differs. `blend` (one of BLEND_MODES) lays
    the result over `image` with that mode, `image` as the backdrop, as ``--blend`` does.
    """
    image = _as_array(image)
    chosen = find_effect(effect)
    values = _values_for(chosen, params)
    _check_run_options(threads, seed)
    mode = _check_blend(blend)
    return _shaped(
        image,
        _out(out),
        lambda rgb, into: _rovidiro.render(
            rgb, values, int(threads), _seed(seed), FULL_OPACITY, mode, into
        ),
    )


def render_definition(
    image: np.ndarray,
    text: str,
    *,
    threads: int = 4,
    seed: int | None = None,
    blend: str | None = None,
    out: np.ndarray | None = None,
) -> np.ndarray:
    """Renders with a definition string as the window copies it (Ctrl+Shift+C).

    The text may begin with a recipe step's fields, ``seed=N``, ``opacity=P`` (the result faded
    over the picture) and ``blend=MODE``; `seed` and `blend` win over the text's. Clamped values
    give a ParameterWarning.
    """
    image = _as_array(image)
    step = _definition_step(text, {})
    _check_run_options(threads, seed)
    chosen = _seed(seed) if seed is not None else step.seed
    mode = step.blend if blend is None else _check_blend(blend)
    return _shaped(
        image,
        _out(out),
        lambda rgb, into: _rovidiro.render(
            rgb, step.values, int(threads), chosen, step.opacity, mode, into
        ),
    )


def render_recipe(
    image: np.ndarray,
    recipe: Union[str, bytes, "os.PathLike[str]"],
    *,
    threads: int = 4,
    seed: int | None = None,
    out: np.ndarray | None = None,
) -> np.ndarray:
    """Renders a recipe's steps in turn, each on the previous one's result, as rovidiro-render.

    `recipe` is the recipe's text (a str with a line break) or the path of a recipe file. `seed` serves the steps that carry none.
    """
    image = _as_array(image)
    steps = _parse_recipe(recipe)
    _check_run_options(threads, seed)
    return _shaped(
        image,
        _out(out),
        lambda rgb, into: _rovidiro.render_recipe(rgb, steps, int(threads), _seed(seed), into),
    )


# BT.601 luma, for a grey picture whose effect gave colour (Sepia on grey, say).
_LUMA = np.array([0.299, 0.587, 0.114])


def _grey_of(rgb: np.ndarray) -> np.ndarray:
    if (rgb[..., 0] == rgb[..., 1]).all() and (rgb[..., 1] == rgb[..., 2]).all():
        return rgb[..., 0]
    return np.clip(np.rint(rgb @ _LUMA), 0, 255).astype(np.uint8)


def _shaped(image: np.ndarray, out: np.ndarray | None, render_rgb) -> np.ndarray:
    """Renders H x W x 3 pictures as they are, grey (H, W) and (H, W, 1) ones as R = G = B (read
    in place through a broadcast view) returned in their shape, and RGBA ones on their R, G, B with
    the alpha kept."""
    if image.dtype.kind == "f":
        raise TypeError(
            f"the picture is {image.dtype.name}; rovidiro takes uint8 pictures: convert one in "
            "0..1 with (image * 255).round().astype(np.uint8) (or skimage.util.img_as_ubyte(image))"
        )
    grey = image.ndim == 2 or (image.ndim == 3 and image.shape[2] == 1)
    rgba = image.ndim == 3 and image.shape[2] == 4
    if image.dtype != np.uint8 or not (grey or rgba):
        return render_rgb(image, out)
    if out is not None and (out.shape != image.shape or out.dtype != np.uint8):
        raise ValueError(
            f"out must have the picture's shape and dtype, {image.shape} uint8, "
            f"not {out.shape} {out.dtype.name}"
        )
    if rgba:
        result = np.empty_like(image) if out is None else out
        alpha = image[..., 3].copy() if out is image else image[..., 3]
        render_rgb(image[..., :3], result[..., :3])
        result[..., 3] = alpha
        return result
    plane = image.reshape(image.shape[:2])
    rgb = render_rgb(np.broadcast_to(plane[..., None], plane.shape + (3,)), None)
    result = _grey_of(rgb).reshape(image.shape)
    if out is None:
        return result
    out[...] = result
    return out


def _out(out: np.ndarray | None) -> np.ndarray | None:
    """`out` checked as far as Python can: the engine checks its shape, dtype and strides."""
    if out is not None and not isinstance(out, np.ndarray):
        raise TypeError(f"out must be a numpy array or None, not {type(out).__name__}")
    return out


def _seed(seed: int | None) -> int | None:
    return None if seed is None else int(seed)


def _path_text(path: PathLike, doing: str) -> str:
    """The path as the program's file functions take it: UTF-8, as Qt names files here."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"a path is a str, bytes or os.PathLike, not {type(path).__name__}")
    text = os.fsdecode(path)
    if "\0" in text:
        raise ValueError("the path contains a NUL character")
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        # Qt would read and write another file, its name's odd bytes replaced.
        name = os.fsencode(os.path.basename(text)).decode("utf-8", "replace")
        raise OSError(f'{doing} "{name}": the name is not valid UTF-8.') from None
    return text


def load(
    path: PathLike, *, with_metadata: bool = False
) -> Union[np.ndarray, tuple[np.ndarray, Metadata]]:
    """Reads a picture file as an H x W x 3 uint8 RGB array, with the program's loader.

    A picture whose EXIF orientation says it was taken turned comes out upright. With
    `with_metadata` the result is (array, Metadata): the file's colour profile and metadata, for
    save() to write with the rendered picture. A picture that was not 24-bit RGB to begin with
    (grey, 16 bits a channel, CMYK, palette, transparent) gives a PictureNoteWarning saying how it
    was converted.
    """
    text = _path_text(path, "Cannot open")
    try:
        image, metadata, note = _rovidiro.load(text)
    except MemoryError:
        raise
    except OSError as e:
        raise _file_error(e, text, writing=False) from None
    if note:
        warnings.warn(note, PictureNoteWarning, stacklevel=2)
    return (image, metadata) if with_metadata else image


def save(
    path: PathLike,
    image: np.ndarray,
    *,
    metadata: Metadata | None = None,
    metadata_choice: str = "keep",
    compression: int = DEFAULT_PNG_COMPRESSION,
    quality: int | None = None,
) -> None:
    """Writes the picture in the format of the file's extension (png, jpg, bmp, webp, tif, heic,
    avif, jxl).

    `compression` is a PNG file's zlib level, 0 (fastest, largest) to 9 (smallest, slowest);
    other formats ignore it. `quality` (1..100) is a JPEG or WebP file's: without it JPEG is written
    at 92 and WebP lossless; below 100 WebP is lossy. Other formats ignore it.
    A refusal of memory raises MemoryError; any other failure OSError.

    With `metadata` (from load(..., with_metadata=True)) the file gets its colour profile and what
    `metadata_choice` lets through: "keep" (the EXIF, XMP and IPTC blocks), "no-location" (the same
    without GPS data) or "strip" (only the colour profile). BMP files hold neither.
    The file is written completely or not at all: on failure what was at `path` stays.
    """
    if metadata is not None and not isinstance(metadata, Metadata):
        raise TypeError(
            f"metadata must be a rovidiro.Metadata or None, not {type(metadata).__name__}"
        )
    if metadata_choice not in METADATA_CHOICES:
        raise ValueError(
            f'metadata_choice is one of {", ".join(METADATA_CHOICES)}, not "{metadata_choice}"'
        )
    if isinstance(compression, bool) or not isinstance(compression, int):
        raise TypeError(f"compression must be an int, not {type(compression).__name__}")
    if not 0 <= compression <= 9:
        raise ValueError(f"compression is 0 (fastest) to 9 (smallest), not {compression}")
    if quality is not None and (isinstance(quality, bool) or not isinstance(quality, int)):
        raise TypeError(f"quality must be an int or None, not {type(quality).__name__}")
    if quality is not None and not 1 <= quality <= 100:
        raise ValueError(f"quality is 1 to 100, not {quality}")
    text = _path_text(path, "Cannot save")
    try:
        _rovidiro.save(
            text,
            _as_array(image),
            metadata,
            metadata_choice,
            compression,
            -1 if quality is None else quality,
        )
    except MemoryError:
        raise
    except OSError as e:
        raise _file_error(e, text, writing=True) from None


def _file_error(error: OSError, path: str, *, writing: bool) -> OSError:
    """The program's message as FileNotFoundError or PermissionError where one of them is the
    reason, as open() raises them; OSError otherwise."""
    folder = os.path.dirname(os.path.abspath(path))
    if writing:
        missing = not os.path.isdir(folder)
        denied = not missing and (
            not os.access(folder, os.W_OK | os.X_OK)
            or (os.path.exists(path) and not os.access(path, os.W_OK))
        )
    else:
        missing = not os.path.lexists(path) or not os.path.exists(path)
        denied = not missing and not os.access(path, os.R_OK)
    kind = FileNotFoundError if missing else PermissionError if denied else None
    if kind is None:
        return error
    raised = kind(str(error))
    raised.errno = errno.ENOENT if missing else errno.EACCES
    return raised


# rovidiro.median(image, radius=10, percentile=50, shape="circular") and one such function for
# every effect, made from the catalogue (see Effect.function_name and Parameter.name).
_FUNCTIONS = _functions.make_all(_EFFECTS, render)
globals().update(_FUNCTIONS)
__all__ += list(_FUNCTIONS)
