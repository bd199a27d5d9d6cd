#!/usr/bin/env python3
"""The include check against small trees made for each case."""

import os
import runpy
import shutil
import sys
import tempfile
import textwrap
import types
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-includes.py")
check_includes = types.SimpleNamespace(**runpy.run_path(SCRIPT))

LAYERS = """\
    # Architecture

    ## Layers

    | Folder | What it holds | Qt | May include |
    |---|---|---|---|
    | `core/` | helpers | no | - |
    | `lib/` | a library | no | `core/` |
    | `feature/` | a feature | no | `core/` `lib/api.h` |
    | `feature/ui/` | its windows | yes | `core/` `feature/` |
    | `app/` | the root | yes | `core/` `lib/api.h` `feature/` `feature/ui/` |
    | `tests/` | tests | yes | * |

    ## Something else

    | `stray/` | not a layer | yes | `app/` |
    """


class CheckIncludes(unittest.TestCase):
    def tree(self, files, doc=LAYERS):
        """A source tree with the given files ({path: text}) and the layers document."""
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        files = dict(files)
        if doc is not None:
            files["docs/architecture.md"] = textwrap.dedent(doc)
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        return root

    def findings(self, files, doc=LAYERS):
        return check_includes.check(self.tree(files, doc))

    def test_includes_that_run_down_pass(self):
        self.assertEqual(
            self.findings(
                {
                    "core/Text.h": "#pragma once\n#include <string>\n",
                    "lib/api.h": '#include "core/Text.h"\n',
                    "feature/Table.h": '#include "core/Text.h"\n#include "lib/api.h"\n',
                    "feature/ui/Dialog.cpp": '#include "feature/Table.h"\n',
                    "app/main.cpp": '#include "feature/ui/Dialog.h"\n',
                    "feature/ui/Dialog.h": "",
                    "tests/AppTest.cpp": '#include "app/main.cpp"\n#include "lib/api.h"\n',
                }
            ),
            [],
        )

    def test_what_was_checked_is_counted(self):
        checked = {}
        root = self.tree(
            {
                "core/Text.h": "#pragma once\n#include <string>\n",
                "lib/api.h": '#include "core/Text.h"\n',
                "app/main.cpp": '#include "lib/api.h"\n#include "core/Text.h"\n',
            }
        )
        self.assertEqual(check_includes.check(root, checked), [])
        self.assertEqual(checked, {"files": 3, "includes": 3, "layers": 6})

    def test_an_include_against_the_layers_names_file_line_and_rule(self):
        cases = [
            # (including file, included file, the layer the include reaches)
            ("core/Text.cpp", "app/Frame.h", "app/"),
            ("feature/Table.cpp", "feature/ui/Dialog.h", "feature/ui/"),
            ("feature/Table.cpp", "lib/inner.h", "lib/"),
            ("lib/inner.cpp", "tests/Helper.h", "tests/"),
        ]
        for source, target, reached in cases:
            with self.subTest(source=source, target=target):
                found = self.findings(
                    {source: f'// first line\n#include "{target}"\n', target: "", "lib/api.h": ""}
                )
                self.assertEqual(len(found), 1, found)
                layer = source.split("/")[0] + "/"
                self.assertTrue(found[0].startswith(f"{source}:2: includes {target}: {layer}"))
                self.assertIn(f"may not include {reached}", found[0])

    def test_qt_only_where_the_layer_has_it(self):
        found = self.findings(
            {
                "feature/Table.cpp": "#include <string>\n#include <QString>\n",
                "feature/ui/Dialog.cpp": "#include <QDialog>\n#include <QtCore/QObject>\n",
            }
        )
        self.assertEqual(len(found), 1, found)
        self.assertTrue(found[0].startswith("feature/Table.cpp:2: includes <QString>: feature/ has no Qt"))

    def test_a_table_without_its_columns_is_a_finding(self):
        doc = "## Layers\n\n| Folder | What |\n|---|---|\n| `core/` | helpers |\n"
        self.assertIn("needs the columns", self.findings({}, doc)[0])

    def test_a_listed_public_header_is_allowed_alone(self):
        found = self.findings(
            {
                "lib/api.h": "",
                "lib/inner.h": "",
                "feature/A.cpp": '#include "lib/api.h"\n#include "lib/inner.h"\n',
            }
        )
        self.assertEqual(len(found), 1, found)
        self.assertIn("feature/A.cpp:2: includes lib/inner.h", found[0])

    def test_a_loop_between_files_is_found(self):
        found = self.findings(
            {
                "core/A.h": '#include "core/B.h"\n',
                "core/B.h": '#include "core/C.h"\n',
                "core/C.h": '#include "core/A.h"\n',
                "core/D.h": '#include "core/D.h"\n',
                "core/E.h": '#include "core/A.h"\n',
            }
        )
        self.assertEqual(
            sorted(found),
            [
                "core/A.h: these files include each other in a loop: core/A.h, core/B.h, core/C.h",
                "core/D.h: these files include each other in a loop: core/D.h",
            ],
        )

    def test_files_and_includes_the_check_cannot_place_are_findings(self):
        found = self.findings(
            {
                "stray/A.cpp": "",
                "core/A.cpp": '#include "core/Gone.h"\n#include "A.moc"\n#include "core/Version.h"\n',
                "core/Version.h.in": "",
            }
        )
        self.assertEqual(
            sorted(found),
            [
                "core/A.cpp:1: includes core/Gone.h, which is no file of the project",
                "stray/A.cpp: in no layer of docs/architecture.md",
            ],
        )

    def test_build_trees_and_hidden_folders_are_not_read(self):
        self.assertEqual(
            self.findings(
                {
                    "build-any/CMakeCache.txt": "",
                    "build-any/gen/x.cpp": '#include "app/nothing.h"\n',
                    ".git/hooks/x.c": '#include "nothing.h"\n',
                }
            ),
            [],
        )

    def test_rules_that_loop_between_layers_are_refused(self):
        doc = LAYERS.replace("| `core/` | helpers | no | - |", "| `core/` | helpers | no | `app/` |")
        found = self.findings({}, doc)
        self.assertTrue(any("may include each other in a loop" in f and "core/" in f for f in found), found)

    def test_a_missing_or_empty_document_is_a_finding(self):
        self.assertEqual(len(self.findings({"core/A.h": ""}, doc=None)), 1)
        self.assertIn("no table of layers", self.findings({}, doc="# Architecture\n")[0])

    def test_the_command_line_exits_1_on_a_finding_and_0_on_none(self):
        clean = self.tree({"core/A.h": ""})
        broken = self.tree({"core/A.h": '#include "app/B.h"\n', "app/B.h": ""})
        self.assertEqual(check_includes.main(["check", clean]), 0)
        self.assertEqual(check_includes.main(["check", broken]), 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
