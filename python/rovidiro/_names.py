"""Python names for the effects and their parameters, made from the captions the program shows."""

from __future__ import annotations

import re

# A drop-down list has no caption: its name says what it chooses. Keyed by definition name and slot.
_LIST_NAMES = {
    ("Median", "int0"): "shape",
    ("Zoom blur(PaintNET)", "int0"): "quality",
    ("Tiltshift blur(QRT)", "int0"): "quality",
}
# Captions the program spells its own way, for keywords a Python user would type.
_SPELLINGS = {"percentil": "percentile", "mirors": "mirrors"}


def snake_case(text: str) -> str:
    """ "LoThreshold" -> "lo_threshold", "Use value in HSV" -> "use_value_in_hsv"."""
    split = re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", text)
    return re.sub(r"[^a-z0-9]+", "_", split.lower()).strip("_")


def parameter_name(definition_name: str, caption: str, slot: str) -> str:
    if not caption:
        return _LIST_NAMES.get((definition_name, slot), slot)
    name = snake_case(caption)
    return _SPELLINGS.get(name, name)


def function_names(list_texts: list[str]) -> list[str]:
    """One function name per effect: the list text without its origin in brackets ("(PaintNet)"),
    unless two effects would then share a name."""
    bare = [snake_case(re.sub(r"\(.*?\)", "", t)) for t in list_texts]
    return [b if bare.count(b) == 1 else snake_case(t) for b, t in zip(bare, list_texts)]


def entry_words(entries: tuple[str, ...]) -> list[str]:
    """Each entry without the words all entries share: "Circular kernel" -> "circular"."""
    tokens = [snake_case(e).split("_") for e in entries]
    common = set.intersection(*map(set, tokens)) if len(tokens) > 1 else set()
    return ["_".join(w for w in t if w not in common) for t in tokens]
