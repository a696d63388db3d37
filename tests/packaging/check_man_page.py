#!/usr/bin/env python3
"""Checks that a man page is in step with its program.

The page's OPTIONS section documents exactly the long options that the
program's --help names, and the page's header carries the version that the
program's --version prints.

    check_man_page.py PROGRAM PAGE
"""
import re
import subprocess
import sys
from pathlib import Path

LONG_OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")
FONT_ESCAPE = re.compile(r"\\f(\[[^\]]*\]|\(..|.)")


def plain_roff(line: str) -> str:
    """A roff line without font changes, its escaped hyphens made plain."""
    return FONT_ESCAPE.sub("", line).replace("\\-", "-")


def options_in_help(help_text: str) -> set[str]:
    return set(LONG_OPTION.findall(help_text))


def documented_options(page: str) -> set[str]:
    """The long options heading an item (after .TP) of the OPTIONS section."""
    options: set[str] = set()
    in_options = False
    lines = page.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            in_options = line.split(None, 1)[1:] == ["OPTIONS"]
        elif in_options and line.startswith(".TP") and i + 1 < len(lines):
            options.update(LONG_OPTION.findall(plain_roff(lines[i + 1])))
    return options


def page_version(page: str) -> str:
    """The version in the .TH header's source field ("Rovidiro 0.1.0")."""
    headers = [line for line in page.splitlines() if line.startswith(".TH")]
    header = headers[0] if headers else ""
    match = re.search(r'"[^"]* ([0-9][0-9.]*)"', header)
    return match.group(1) if match else ""


def run(program: str, flag: str) -> str:
    return subprocess.run([program, flag], check=True, capture_output=True,
                          text=True).stdout


def problems(program: str, page_path: Path) -> list[str]:
    page = page_path.read_text(encoding="utf-8")
    in_help = options_in_help(run(program, "--help"))
    in_page = documented_options(page)
    found = [f"{option} is in --help but not in the page's OPTIONS"
             for option in sorted(in_help - in_page)]
    found += [f"{option} is in the page's OPTIONS but not in --help"
              for option in sorted(in_page - in_help)]
    version = run(program, "--version").split()[-1]
    if page_version(page) != version:
        found.append(f"the page's header says version {page_version(page)!r},"
                     f" --version says {version!r}")
    return found


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, page = sys.argv[1], Path(sys.argv[2])
    found = problems(program, page)
    for problem in found:
        print(f"{page.name}: {problem}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
