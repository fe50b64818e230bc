#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails on any include cycle in the product code.

A header and its source (the same path without the extension, such as
calc/Ackermann.h and calc/Ackermann.cpp, or with a platform's suffix, such
as forms/platform/WindowFrame_x11.cpp) count as one unit: a cycle between
units is a cycle of what the code depends on, even where no header includes
another in a circle, and a forward declaration does not break it. Includes
are written from the project root ("calc/Ackermann.h"); one that names no
file of the project there (a system or Qt header, a generated one) is no
edge. A quoted include that is found only beside the including file counts
too, so that a cycle cannot hide behind a relative path.

Prints every cycle it finds as a chain of units, each step with the file and
line that makes it, and exits with 1 when there is any, else 0.

Usage: scripts/include_cycles.py [ROOT [FOLDER...]]
  ROOT defaults to the project this script lies in, the folders to the
  product code's: base calc forms ui app (each with its subfolders).
"""

import collections
import os
import re
import sys

PRODUCT_FOLDERS = ("base", "calc", "forms", "ui", "app")
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


# A platform's source of a header carries its platform after an underscore
# (forms/platform/WindowFrame_x11.cpp implements WindowFrame.h).
PLATFORM_SUFFIX = re.compile(r"_(x11|wayland)$")


def unit_of(path):
    return PLATFORM_SUFFIX.sub("", os.path.splitext(path)[0])


def source_files(root, folders):
    """The project's source files under `folders`, as paths from `root`."""
    found = []
    for folder in folders:
        top = os.path.join(root, folder)
        for directory, subdirectories, names in os.walk(top):
            subdirectories.sort()
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    found.append(os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/"))
    return found


def resolve(root, including, written):
    """The project file that `#include "written"` in `including` names, or None."""
    for candidate in (written, os.path.join(os.path.dirname(including), written)):
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if not candidate.startswith("../") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def include_graph(root, folders):
    """Units and, for each, the units it includes, with where: {unit: {unit: (file, line)}}."""
    files = source_files(root, folders)
    known = set(files)
    graph = {unit_of(path): {} for path in files}
    for path in files:
        here = unit_of(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, path, match.group(1))
                # Only the code under the folders checked: an include of a
                # file elsewhere (a test's support) cannot close a cycle here.
                if target is None or target not in known:
                    continue
                there = unit_of(target)
                if there != here:
                    graph[here].setdefault(there, (path, number))
    return graph


def strongly_connected(graph):
    """Tarjan's components of more than one unit, each sorted; iterative, so deep chains do not recurse."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    components = []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph[successor]))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    components.append(sorted(component))
    return sorted(components)


def shortest_cycle_through(graph, start, members):
    """The shortest chain start -> ... -> start within `members`, by breadth-first search."""
    previous = {start: None}
    queue = collections.deque([start])
    while queue:
        node = queue.popleft()
        for successor in sorted(graph[node]):
            if successor == start:
                chain = [node]
                while previous[chain[-1]] is not None:
                    chain.append(previous[chain[-1]])
                chain.reverse()
                return chain + [start]
            if successor in members and successor not in previous:
                previous[successor] = node
                queue.append(successor)
    return None


def cycles(graph):
    """Cycles enough to show every unit of every component: the shortest through each, without repeats."""
    found = []
    seen = set()
    for component in strongly_connected(graph):
        members = set(component)
        for start in component:
            chain = shortest_cycle_through(graph, start, members)
            if chain is None:
                continue
            ring = chain[:-1]
            turn = ring.index(min(ring))
            key = tuple(ring[turn:] + ring[:turn])
            if key in seen:
                continue
            seen.add(key)
            found.append(list(key) + [key[0]])
    return found


def main(arguments):
    root = arguments[0] if arguments else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folders = arguments[1:] or PRODUCT_FOLDERS
    graph = include_graph(root, folders)
    found = cycles(graph)
    for chain in found:
        print("include cycle: " + " -> ".join(chain))
        for here, there in zip(chain, chain[1:]):
            path, line = graph[here][there]
            print(f"    {path}:{line} includes {there}")
    if found:
        print(f"{len(found)} include cycle(s) among {len(graph)} units of {', '.join(folders)}")
        return 1
    print(f"no include cycle among {len(graph)} units of {', '.join(folders)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
