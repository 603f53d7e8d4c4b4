#!/usr/bin/env python3
"""Checks the C++ modules' includes against the levels table of src/README.md.

The table is the one list of the modules, their levels and the modules each one uses. A source
of src/<module>/ may include its own module, util and the modules of its row's `uses` column;
each used module must sit on a lower level; and the column lists exactly the modules the
sources include (util may be left out). Prints every breach and exits 1 when there is one.

Usage: check_levels.py [source root]   (default: the checkout this script is in)
"""

import re
import sys
from pathlib import Path

SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".inc", ".in", ".js"}
ROW = re.compile(r"^\|\s*(\d+)\s*\|\s*`(\w+)`\s*\|[^|]*\|([^|]*)\|\s*$")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](\w+)/', re.MULTILINE)
BASE = "util"


def read_table(readme: Path) -> dict[str, tuple[int, set[str]]]:
    """module -> (level, modules of its uses column)."""
    table = {}
    for line in readme.read_text(encoding="utf-8").splitlines():
        m = ROW.match(line)
        if m:
            uses = {u.strip() for u in m.group(3).split(",") if u.strip()}
            table[m.group(2)] = (int(m.group(1)), uses)
    return table


def included_modules(module_dir: Path, modules: set[str]) -> dict[str, list[str]]:
    """module -> the files (relative to module_dir's parent) that include it."""
    found: dict[str, list[str]] = {}
    for path in sorted(module_dir.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if name in modules:
                found.setdefault(name, []).append(str(path.relative_to(module_dir.parent)))
    return found


def check(src: Path) -> list[str]:
    readme = src / "README.md"
    table = read_table(readme)
    if not table:
        return [f"{readme}: no levels table"]
    errors = []
    modules = set(table)
    for folder in sorted(p.name for p in src.iterdir() if p.is_dir()):
        if folder not in modules:
            errors.append(f"src/{folder} is not in the levels table of src/README.md")
    for module, (level, uses) in sorted(table.items()):
        for used in sorted(uses):
            if used not in modules:
                errors.append(f"{module} uses {used}, which is not a module")
            elif table[used][0] >= level:
                errors.append(f"{module} (level {level}) uses {used} (level {table[used][0]}),"
                              " which is not below it")
        module_dir = src / module
        if not module_dir.is_dir():
            errors.append(f"{module} has no folder src/{module}")
            continue
        included = included_modules(module_dir, modules)
        for used, files in sorted(included.items()):
            if used in (module, BASE) or used in uses:
                continue
            errors.append(f"{files[0]} includes {used}/, which {module} may not use"
                          f" (its row of src/README.md: {', '.join(sorted(uses)) or 'nothing'})")
        for used in sorted(uses - set(included) - {BASE}):
            errors.append(f"{module} lists {used} among its uses, but no source of it includes"
                          f" {used}/")
    return errors


def main(argv: list[str]) -> int:
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent
    errors = check(root / "src")
    for e in errors:
        print(f"levels: {e}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
