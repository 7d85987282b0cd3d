#!/usr/bin/env python3
"""Fails when a folder of src/ includes a folder above it, or when src/CMakeLists.txt's library links
do not match the includes.

Usage: check-floors.py. The folders are built in steps; a step's folders may include the folders of the
steps it needs, and those named before them in their own step. Each library links (through DEPS) only
folders it includes itself, and every folder it includes is linked, by itself or through a library it
links.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, 'src')

# The steps in building order: their folders, and the earlier steps each needs.
STEPS = [
    (('shell', 'controls'), ()),
    (('core', 'settings'), (0,)),
    (('panes',), (0, 1)),
    (('operations', 'archive'), (0, 1, 2)),
    (('remote',), (0, 1, 2, 3)),
    (('tools',), (0, 1, 2, 3)),
    (('commands',), (0, 1)),
    (('main',), (0, 1, 2, 3, 4, 5, 6)),
]


def allowed_floors():
    """For each folder, the folders it may include besides itself."""
    allowed = {}
    for folders, needs in STEPS:
        below = [f for step in needs for f in STEPS[step][0]]
        for i, folder in enumerate(folders):
            allowed[folder] = set(below) | set(folders[:i])
    return allowed


def includes_by_folder(folders):
    """For each folder, {included folder: first (file, line) that includes it}."""
    found = {f: {} for f in folders}
    pattern = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
    for folder in folders:
        for base, _, names in os.walk(os.path.join(SRC, folder)):
            for name in sorted(names):
                if not name.endswith(('.cpp', '.h')):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = pattern.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        # Written from src/, or else beside the including file.
                        if os.path.exists(os.path.join(SRC, target)):
                            top = target.split('/')[0]
                        elif os.path.exists(os.path.join(base, target)):
                            top = os.path.relpath(os.path.join(base, target), SRC).split(os.sep)[0]
                        else:
                            continue
                        if top != folder and top in found:
                            found[folder].setdefault(top, (os.path.relpath(path, ROOT), number))
    return found


def library_links():
    """For each kv_library in src/CMakeLists.txt, the folders it links through DEPS."""
    with open(os.path.join(SRC, 'CMakeLists.txt')) as f:
        text = f.read()
    links = {}
    for m in re.finditer(r'^\s*kv_library\(\s*(\w+)([^)]*)\)', text, re.M):
        words = m.group(2).split()
        deps, reading = [], False
        for w in words:
            if w in ('DEPS', 'LIBS'):
                reading = w == 'DEPS'
            elif reading:
                deps.append(w[3:] if w.startswith('kv_') else w)
        links[m.group(1)] = deps
    return links


def main():
    allowed = allowed_floors()
    links = library_links()
    problems = []
    for folder in sorted(set(links) - set(allowed)):
        problems.append('src/CMakeLists.txt: library %s has no place in the building order (scripts/check-floors.py)'
                        % folder)
    for folder in sorted(set(allowed) - set(links)):
        if os.path.isdir(os.path.join(SRC, folder)):
            problems.append('src/CMakeLists.txt: folder %s has no library' % folder)
    includes = includes_by_folder([f for f in allowed if os.path.isdir(os.path.join(SRC, f))])

    for folder, used in sorted(includes.items()):
        for top, (path, number) in sorted(used.items()):
            if top not in allowed[folder]:
                problems.append('%s:%d: %s includes %s, which is not below it' % (path, number, folder, top))

    def reachable(folder, seen=None):
        seen = set() if seen is None else seen
        for dep in links.get(folder, []):
            if dep not in seen:
                seen.add(dep)
                reachable(dep, seen)
        return seen

    for folder, deps in sorted(links.items()):
        used = includes.get(folder, {})
        for dep in deps:
            if dep not in allowed.get(folder, set()):
                problems.append('src/CMakeLists.txt: kv_%s links kv_%s, which is not below it' % (folder, dep))
            elif dep not in used:
                problems.append('src/CMakeLists.txt: kv_%s links kv_%s but includes nothing of it' % (folder, dep))
        linked = reachable(folder)
        for top, (path, number) in sorted(used.items()):
            if top in allowed.get(folder, set()) and top not in linked:
                problems.append('%s:%d: %s includes %s but kv_%s does not link kv_%s' %
                                (path, number, folder, top, folder, top))

    for p in problems:
        print(p)
    if problems:
        print('Folders must include only the folders below them, and link what they include '
              '(scripts/check-floors.py).')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
