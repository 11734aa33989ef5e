#!/usr/bin/env python3
"""Holds every folder of src/ to the include graph its libraries declare.

The build writes the graph (include_graph.txt, one line a folder: the
folders its code may include from, its own among them); a file belongs to
the deepest folder named there. Every `#include "a/b/c.h"` of the show's
own headers must name a file in a folder its own folder may use, and every
folder of src/ holding code must be in the graph. Prints each breach and
exits 1 when there is one.
"""
import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
CODE_SUFFIXES = {".h", ".cpp"}


def read_graph(path):
    graph = {}
    for line in path.read_text().splitlines():
        if not line.strip():
            continue
        folder, _, usable = line.partition(":")
        graph[folder.strip()] = set(usable.split())
    return graph


def owner(folder, graph):
    """The deepest folder of the graph that holds `folder`, or None."""
    parts = folder.split("/")
    for n in range(len(parts), 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in graph:
            return candidate
    return None


def breaches(src, graph):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in CODE_SUFFIXES:
            continue
        folder = path.parent.relative_to(src).as_posix()
        layer = owner(folder, graph)
        if layer is None:
            found.append(f"{path.relative_to(src)}: folder {folder} is in no library of src/CMakeLists.txt")
            continue
        for target in INCLUDE.findall(path.read_text(errors="replace")):
            target_folder = pathlib.PurePosixPath(target).parent.as_posix()
            if target_folder == ".":
                found.append(f"{path.relative_to(src)}: includes \"{target}\" without its folder")
                continue
            if not (src / target).exists():
                continue  # not the show's own header (a system or generated one)
            if owner(target_folder, graph) not in graph[layer]:
                found.append(f"{path.relative_to(src)}: {layer} may not include \"{target}\"")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", required=True, type=pathlib.Path)
    parser.add_argument("--graph", required=True, type=pathlib.Path)
    args = parser.parse_args()
    graph = read_graph(args.graph)
    found = breaches(args.src, graph)
    for line in found:
        print(line)
    if found:
        return 1
    print(f"{len(graph)} folders keep to the include graph")
    return 0


if __name__ == "__main__":
    sys.exit(main())
