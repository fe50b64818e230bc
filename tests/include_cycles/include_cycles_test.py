#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The include-cycle check on small trees whose cycles are known."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "include_cycles.py")


def run(files, *folders):
    """Writes `files` ({path: text}) into a fresh tree and checks it: (exit code, output)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root, *(folders or ("calc", "forms"))],
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout


def include(*paths):
    return "".join(f'#include "{path}"\n' for path in paths)


class IncludeCycles(unittest.TestCase):
    def test_a_cycle_through_sources_counts_header_and_source_as_one(self):
        # No header includes another: the cycle runs through the sources.
        code, out = run({
            "calc/A.h": "#pragma once\n",
            "calc/A.cpp": include("calc/A.h", "calc/B.h"),
            "calc/B.h": "#pragma once\nclass A;\n",
            "calc/B.cpp": include("calc/B.h", "calc/A.h"),
        })
        self.assertEqual(code, 1, out)
        self.assertIn("include cycle: calc/A -> calc/B -> calc/A", out)
        self.assertIn("calc/B.cpp:2 includes calc/A", out)

    def test_a_longer_cycle_across_folders_and_subfolders_is_one_chain(self):
        code, out = run({
            "calc/A.h": include("forms/deep/B.h"),
            "forms/deep/B.h": "",
            "forms/deep/B.cpp": include("forms/deep/B.h", "forms/C.h"),
            "forms/C.h": "",
            "forms/C.cpp": include("calc/A.h"),
        })
        self.assertEqual(code, 1, out)
        self.assertIn("include cycle: calc/A -> forms/deep/B -> forms/C -> calc/A", out)
        self.assertEqual(out.count("include cycle:"), 1, out)

    def test_two_separate_cycles_are_both_told(self):
        code, out = run({
            "calc/A.h": include("calc/B.h"),
            "calc/B.h": include("calc/A.h"),
            "forms/C.cpp": include("forms/D.h"),
            "forms/D.cpp": include("forms/C.h"),
            "forms/C.h": "",
            "forms/D.h": "",
        })
        self.assertEqual(code, 1, out)
        self.assertIn("calc/A -> calc/B -> calc/A", out)
        self.assertIn("forms/C -> forms/D -> forms/C", out)

    def test_a_tree_without_a_cycle_passes(self):
        # A chain, a diamond, a source including its own header, system,
        # generated and unknown headers, and a cycle outside the folders checked.
        code, out = run({
            "calc/A.h": include("calc/B.h", "calc/C.h") + "#include <vector>\n",
            "calc/A.cpp": include("calc/A.h", "ui_Missing.h", "QtWidgets/QWidget"),
            "calc/B.h": include("calc/D.h"),
            "calc/C.h": include("calc/D.h"),
            "calc/D.h": "",
            "calc/D.cpp": include("calc/D.h", "base/E.h"),
            "base/E.h": include("calc/A.h"),
            "tests/T.cpp": include("calc/A.h"),
            "tests/T.h": include("tests/T.cpp"),
        })
        self.assertEqual(code, 0, out)
        self.assertIn("no include cycle among 4 units of calc, forms", out)

    def test_includes_beside_the_file_count_too(self):
        code, out = run({"calc/A.h": include("B.h"), "calc/B.cpp": include("calc/A.h"), "calc/B.h": ""})
        self.assertEqual(code, 1, out)
        self.assertIn("calc/A -> calc/B -> calc/A", out)


if __name__ == "__main__":
    unittest.main()
