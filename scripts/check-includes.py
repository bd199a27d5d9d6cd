#!/usr/bin/env python3
"""Checks every #include of the source tree against the layers docs/architecture.md states.

The rules are read from the table under the "## Layers" heading of docs/architecture.md:
each row names a folder (its files are those under it that no deeper row claims), in its
"May include" column the folders and public headers its files may include ("*" allows
everything, "-" nothing but the folder itself), and in its "Qt" column whether its files
may use Qt ("no" forbids it). The check fails on

  - an include that names a folder or header the including file's layer may not use,
  - a Qt header included in a layer without Qt,
  - an include of a project file that does not exist (generated files count by their
    template, core/Version.h by core/Version.h.in),
  - a source file that no row claims,
  - a loop of includes between files,
  - rules that form a loop between layers.

Usage: check-includes.py [SOURCE_ROOT]   (default: the folder above this script)
       check-includes.py --help
Prints one line per finding, "path:line: what", and exits 1 when there is one; then, on
standard error, one line of what was checked (files, includes, layers).
"""

import os
import re
import sys

ARCHITECTURE_DOC = os.path.join("docs", "architecture.md")
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
QT_INCLUDE = re.compile(r"^\s*#\s*include\s*<(Q[^>]*)>")
# Made by the build next to the file that includes it (Qt's moc output).
BUILD_MADE = re.compile(r"\.moc$|^moc_|^ui_")


class Layer:
    def __init__(self, folder, allowed, qt, line):
        self.folder = folder
        self.allowed = allowed  # folders (ending in "/") and single headers
        self.qt = qt
        self.line = line

    def allows_everything(self):
        return "*" in self.allowed


def read_layers(root, findings):
    """The rows of the Layers table, deepest folder first."""
    path = os.path.join(root, ARCHITECTURE_DOC)
    try:
        with open(path, encoding="utf-8") as doc:
            lines = doc.read().splitlines()
    except OSError as error:
        findings.append(f"{ARCHITECTURE_DOC}: cannot be read: {error.strerror}")
        return []
    layers = []
    in_section = False
    columns = None
    for number, text in enumerate(lines, start=1):
        if text.startswith("## "):
            in_section = text.strip() == "## Layers"
            continue
        if not in_section or not text.startswith("|"):
            continue
        cells = [cell.strip() for cell in text.strip().strip("|").split("|")]
        if columns is None:
            columns = {name: index for index, name in enumerate(cells)}
            if "May include" not in columns or "Qt" not in columns:
                findings.append(
                    f"{ARCHITECTURE_DOC}:{number}: the layers table needs the columns 'Qt' and 'May include'"
                )
                return []
            continue
        folder = re.fullmatch(r"`([^`]+/)`", cells[0])
        if not folder or len(cells) != len(columns):
            continue  # the rule under the heading row
        rule = cells[columns["May include"]]
        allowed = {"*"} if rule == "*" else set(re.findall(r"`([^`]+)`", rule))
        qt = cells[columns["Qt"]] != "no"
        layers.append(Layer(folder.group(1), allowed, qt, number))
    if not layers:
        findings.append(f"{ARCHITECTURE_DOC}: no table of layers under '## Layers'")
    return sorted(layers, key=lambda layer: -len(layer.folder))


def layer_of(path, layers):
    for layer in layers:
        if path.startswith(layer.folder):
            return layer
    return None


def may_include(source, target_path, target):
    if source is target or source.allows_everything():
        return True
    if target_path in source.allowed:
        return True
    return target is not None and target.folder in source.allowed


def source_files(root):
    """Every C and C++ file of the tree, as paths relative to root, build trees left out."""
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(
            name
            for name in subfolders
            if not name.startswith(".")
            and not os.path.exists(os.path.join(folder, name, "CMakeCache.txt"))
        )
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def includes_of(root, path):
    """(line number, included path, whether it is Qt's) of each quoted include and each Qt header."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, text in enumerate(source, start=1):
            match = INCLUDE.match(text)
            if match:
                yield number, match.group(1), False
                continue
            match = QT_INCLUDE.match(text)
            if match:
                yield number, match.group(1), True


def project_file(root, included):
    """The project file an include names, its template for a generated one, or None."""
    for candidate in (included, included + ".in"):
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def loops(graph):
    """The strongly connected groups of more than one file, or of one that includes itself."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    groups = []
    counter = [0]

    def visit(start):
        # Tarjan's algorithm, iterative so that deep include chains cannot overflow.
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1 or node in graph.get(node, ()):
                    groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def check(root, checked=None):
    """The findings; checked (a dict), when given, gets the counts of what was looked at."""
    findings = []
    layers = read_layers(root, findings)
    if checked is not None:
        checked.update(files=0, includes=0, layers=len(layers))
    if not layers:
        return findings

    layer_graph = {
        layer.folder: {item for item in layer.allowed if item.endswith("/") and item != layer.folder}
        for layer in layers
        if not layer.allows_everything()
    }
    for group in loops(layer_graph):
        findings.append(
            f"{ARCHITECTURE_DOC}: the layers {', '.join(group)} may include each other in a loop"
        )

    graph = {}
    for path in source_files(root):
        if checked is not None:
            checked["files"] += 1
        source = layer_of(path, layers)
        if source is None:
            findings.append(f"{path}: in no layer of {ARCHITECTURE_DOC}")
            continue
        for number, included, qt in includes_of(root, path):
            if checked is not None:
                checked["includes"] += 1
            if qt:
                if not source.qt:
                    findings.append(
                        f"{path}:{number}: includes <{included}>: {source.folder} has no Qt "
                        f"({ARCHITECTURE_DOC}, line {source.line})"
                    )
                continue
            if BUILD_MADE.search(os.path.basename(included)):
                continue
            target_path = project_file(root, included)
            if target_path is None:
                findings.append(f"{path}:{number}: includes {included}, which is no file of the project")
                continue
            graph.setdefault(path, set()).add(target_path)
            target = layer_of(target_path, layers)
            if not may_include(source, target_path, target):
                where = target.folder if target else "no layer"
                findings.append(
                    f"{path}:{number}: includes {included}: {source.folder} may not include "
                    f"{where} ({ARCHITECTURE_DOC}, line {source.line})"
                )
    for group in loops(graph):
        findings.append(f"{group[0]}: these files include each other in a loop: {', '.join(group)}")
    return findings


def main(argv):
    if len(argv) > 1 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    checked = {}
    findings = check(os.path.abspath(root), checked)
    for finding in findings:
        print(finding)
    summary = (
        f"checked {checked['files']} files with {checked['includes']} includes against "
        f"{checked['layers']} layers of {ARCHITECTURE_DOC}"
    )
    if findings:
        print(f"{summary}: {len(findings)} finding(s)", file=sys.stderr)
        return 1
    print(f"{summary}: no finding", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
