#!/usr/bin/env python3
"""Checks that the source folders (the rooms) include each other in one direction only.

Every `#include "room/File.h"` in a room's sources must name the room itself or one of the rooms
it may use (ROOMS below, the order of ARCHITECTURE.md), and the graph of the includes that are
really there must have no cycle. Prints one line per offending include, then the cycles, and
exits 1 when there is any; exits 0 with a one-line summary otherwise.

Usage: include_rooms.py [repository root]   (default: two folders above this script)
"""

import os
import re
import sys

# What each room may include besides itself. The tests, the benchmarks and the tools sit on top
# of everything and are not checked.
ENGINE = ["common", "params", "feeds", "sound", "sky", "sequencer", "looper"]
UI_PARTS = ["ui/world", "ui/pages", "ui/looper", "ui/tour"]
ROOMS = {
    "common": [],
    "params": ["common"],
    "feeds": ["common"],
    "sound": ["common"],
    "sky": ["common", "feeds"],
    # The orbit pattern is read from a sky state.
    "sequencer": ["common", "params", "sound", "sky"],
    "looper": ["common", "params", "sound"],
    "processor": ENGINE,
    "ui/theme": ENGINE + ["processor"],
    # The page-sized parts may use each other; a pair that does so both ways is a cycle.
    **{part: ENGINE + ["processor", "ui/theme"] + UI_PARTS for part in UI_PARTS},
    "ui/editor": ENGINE + ["processor", "ui/theme"] + UI_PARTS,
    "app": ENGINE + ["processor", "ui/theme", "ui/editor"] + UI_PARTS,
}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def room_of_path(relative_path):
    """The room a repository-relative path lies in, or None."""
    parts = relative_path.split("/")
    if len(parts) >= 3 and "/".join(parts[:2]) in ROOMS:
        return "/".join(parts[:2])
    if len(parts) >= 2 and parts[0] in ROOMS:
        return parts[0]
    return None


def collect(root):
    """Every include between rooms: (including room, included room, file, line number, text)."""
    found = []
    for room in ROOMS:
        folder = os.path.join(root, room)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not name.endswith(SOURCE_SUFFIXES) or not os.path.isfile(path):
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = room_of_path(match.group(1))
                    if target is not None and target != room:
                        found.append((room, target, os.path.join(room, name), number, match.group(1)))
    return found


def cycles(edges):
    """The strongly connected groups of more than one room (Tarjan), each sorted."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    includes = collect(os.path.abspath(root))

    failures = 0
    for room, target, path, number, text in includes:
        if target not in ROOMS[room]:
            print(f'{path}:{number}: {room}/ may not include "{text}" ({target}/ is not below {room}/)')
            failures += 1

    for group in cycles({(room, target) for room, target, *_ in includes}):
        print("cycle between rooms: " + " <-> ".join(group))
        failures += 1

    if failures:
        print(f"{failures} include problem(s)")
        return 1
    print(f"includes between rooms: {len(includes)}, all one-way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
