#!/usr/bin/env python3
"""Checks that the project's libraries call one way.

Reads the layer table (library and folder, bottom first), then
  - every #include "x/y.h" under src/ that names a file of another folder must name a folder
    listed above the including file's own;
  - every target_link_libraries line of src/ must link only libraries listed above the target;
  - the link graph of the project's libraries must hold no circle.
Each fault is printed on its own line naming the file, the include or the circle; the exit
status is 1 when there is any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
LINK_CALL = re.compile(r'target_link_libraries\s*\(([^)]*)\)', re.S)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')


def read_table(path):
    layers = []
    with open(path, encoding='utf-8') as table:
        for number, line in enumerate(table, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) != 2:
                sys.exit(f'{path}:{number}: expected "library folder", got "{line}"')
            layers.append((fields[0], fields[1].rstrip('/')))
    return layers


class Layers:
    def __init__(self, layers):
        self.rank_of_library = {lib: rank for rank, (lib, _) in enumerate(layers)}
        self.folders = sorted(((folder, lib) for lib, folder in layers),
                              key=lambda entry: -len(entry[0]))

    def library_of(self, relative_path):
        for folder, lib in self.folders:
            if relative_path == folder or relative_path.startswith(folder + '/'):
                return lib
        return None

    def rank(self, lib):
        return self.rank_of_library[lib]


def source_files(root):
    for directory, _, names in os.walk(os.path.join(root, 'src')):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(directory, name)
                yield os.path.relpath(path, root).replace(os.sep, '/')


def check_includes(root, layers):
    faults = []
    for path in source_files(root):
        own = layers.library_of(path)
        if own is None:
            faults.append(f'{path}: its folder has no line in the layer table')
            continue
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            text = source.read()
        for included in INCLUDE.findall(text):
            if '/' not in included or not os.path.isfile(os.path.join(root, 'src', included)):
                continue
            target = layers.library_of('src/' + included)
            if target is not None and layers.rank(target) > layers.rank(own):
                faults.append(f'{path}: includes "{included}" of {target}, '
                              f'which lies above {own}')
    return faults


def strip_comments(text):
    return '\n'.join(line.split('#', 1)[0] for line in text.splitlines())


def link_graph(root, layers):
    graph = {}
    for directory, _, names in os.walk(os.path.join(root, 'src')):
        if 'CMakeLists.txt' not in names:
            continue
        path = os.path.join(directory, 'CMakeLists.txt')
        with open(path, encoding='utf-8') as cmake:
            text = strip_comments(cmake.read())
        for call in LINK_CALL.findall(text):
            words = call.split()
            if not words or words[0] not in layers.rank_of_library:
                continue
            edges = graph.setdefault(words[0], set())
            edges.update(w for w in words[1:] if w in layers.rank_of_library and w != words[0])
    return graph


def check_links(graph, layers):
    faults = []
    for lib in sorted(graph):
        for linked in sorted(graph[lib]):
            if layers.rank(linked) > layers.rank(lib):
                faults.append(f'{lib} links {linked}, which lies above it')
    return faults


def find_circles(graph):
    circles, state, trail = [], {}, []

    def visit(node):
        state[node] = 'open'
        trail.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 'open':
                circle = trail[trail.index(nxt):] + [nxt]
                circles.append('circle: ' + ' -> '.join(circle))
            elif nxt not in state:
                visit(nxt)
        trail.pop()
        state[node] = 'done'

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return circles


def only_under(faults, folder, layers):
    """Keeps the faults of files and libraries inside one folder, for checking part of a move."""
    inside = {lib for f, lib in layers.folders if f == folder or f.startswith(folder + '/')}

    def concerns_folder(fault):
        if fault.startswith('circle: '):
            return all(lib in inside for lib in fault[len('circle: '):].split(' -> '))
        first = fault.split(':', 1)[0].split(' ', 1)[0]
        return first.startswith(folder + '/') or first in inside

    return [fault for fault in faults if concerns_folder(fault)]


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit('usage: CheckLayers.py <source root> <layer table> [folder to check, e.g. src/core]')
    root, table = sys.argv[1], sys.argv[2]
    layers = Layers(read_table(table))
    graph = link_graph(root, layers)
    faults = check_includes(root, layers) + check_links(graph, layers) + find_circles(graph)
    if len(sys.argv) == 4:
        faults = only_under(faults, sys.argv[3].rstrip('/'), layers)
    for fault in faults:
        print(fault)
    print(f'{len(faults)} layer fault(s)' if faults else 'layers: every call goes one way')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
