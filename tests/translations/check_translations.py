"""Every text the code passes to tr() has a finished entry in each translation, with the same
placeholders, and the built program speaks the translations.

Run by ctest: check_translations.py LUPDATE SOURCE_DIR PROGRAM TS...
lupdate reads the sources into a copy of each .ts file, so that a text added to the code and not yet
translated shows as an unfinished entry (scripts/update-translations adds it to the real file).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%\d+")


def unfinished_and_mismatched(ts_path: str) -> list[str]:
    problems = []
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            text = translation.text if translation is not None else None
            kind = translation.get("type") if translation is not None else "missing"
            if kind in ("vanished", "obsolete"):
                continue
            if not text or kind == "unfinished":
                problems.append(f"untranslated in {name}: {source!r}")
            elif sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
                problems.append(f"other placeholders in {name}: {source!r} -> {text!r}")
    return problems


def main() -> int:
    lupdate, source_dir, program, *ts_files = sys.argv[1:]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for ts in ts_files:
            copy = os.path.join(scratch, os.path.basename(ts))
            shutil.copy(ts, copy)
            subprocess.run([lupdate, "-silent", "-no-obsolete", "-locations", "none", "-I", ".",
                            "-extensions", "cpp,h", "app", "platform", "controls", "tools",
                            "-ts", copy], cwd=source_dir, check=True, stderr=subprocess.DEVNULL)
            failures += [f"{os.path.basename(ts)}: {p}" for p in unfinished_and_mismatched(copy)]
    # The window's --help in each language, against its English one.
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    english = subprocess.run([program, "--help"], env=dict(env, LANGUAGE="en"), capture_output=True,
                             text=True, check=True).stdout
    for lang, first_word in (("de", "Aufruf:"), ("fr", "utilisation :")):
        answer = subprocess.run([program, "--help"], env=dict(env, LANGUAGE=lang), capture_output=True,
                                text=True, check=True).stdout
        if answer == english or not answer.startswith(first_word):
            failures.append(f"LANGUAGE={lang} rovidiro --help is not translated: {answer[:60]!r}")
    for f in failures:
        print(f)
    if failures:
        print(f"{len(failures)} problem(s); scripts/update-translations adds new texts to the .ts files")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
