#!/usr/bin/env python3
"""tools/check_levels.py on small source trees: what it lets through and what it reports."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import check_levels  # noqa: E402

README = """# Modules

| level | module | owns | uses |
|---|---|---|---|
| 0 | `util` | base | |
| 1 | `imaging` | pictures | util |
| 1 | `records` | records | util |
| 2 | `models` | the model | imaging |
| 3 | `commands` | commands | models, records |
"""

# Each module's one source, as a clean tree has it.
CLEAN = {
    "util/a.hpp": '#include <vector>\n#include "util/b.hpp"\n',
    "imaging/a.cpp": '#include "imaging/a.hpp"\n#include "util/a.hpp"\n',
    "records/a.cpp": '#include "util/a.hpp"\n',
    "models/a.cpp": '#include "imaging/a.hpp"\n#include <nlohmann/json.hpp>\n',
    "commands/sub/a.cpp": '#include "models/a.hpp"\n#include "records/a.hpp"\n',
}


def run(files: dict[str, str], readme: str = README) -> list[str]:
    with tempfile.TemporaryDirectory() as tmp:
        src = Path(tmp) / "src"
        for name, text in files.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(text)
        (src / "README.md").write_text(readme)
        return check_levels.check(src)


class CheckLevelsTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(run(CLEAN), [])

    def test_breaches_are_reported(self):
        cases = [
            # (what, changed files, README, a text the report must hold)
            ("upward include", {"imaging/b.hpp": '#include "commands/x.hpp"\n'}, README,
             "imaging/b.hpp includes commands/, which imaging may not use"),
            ("same-level include", {"records/b.cpp": '#  include <imaging/a.hpp>\n'}, README,
             "records/b.cpp includes imaging/"),
            ("include of a level below that the row leaves out",
             {"commands/b.cpp": '#include "imaging/a.hpp"\n'}, README,
             "commands/b.cpp includes imaging/"),
            ("folder missing from the table", {"extra/a.cpp": ""}, README,
             "src/extra is not in the levels table"),
            ("use not below the module",
             {}, README.replace("| 1 | `records` | records | util |",
                                "| 1 | `records` | records | imaging |"),
             "records (level 1) uses imaging (level 1), which is not below it"),
            ("use listed but not included",
             {}, README.replace("| models, records |", "| models, records, imaging |"),
             "commands lists imaging among its uses, but no source of it includes imaging/"),
            ("no table", {}, "# Modules\n", "no levels table"),
        ]
        for what, changed, readme, want in cases:
            with self.subTest(what):
                errors = run({**CLEAN, **changed}, readme)
                self.assertTrue(any(want in e for e in errors), errors)

    def test_the_checkout_passes(self):
        root = Path(__file__).resolve().parents[2]
        self.assertEqual(check_levels.check(root / "src"), [])


if __name__ == "__main__":
    unittest.main()
