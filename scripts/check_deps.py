#!/usr/bin/env python3
"""Checks every quoted include of the tree against CMake's own graph of the build.

    check_deps.py ROOT BUILD GRAPHVIZ_DOT [--private-candidates]

Reads the compiled files from BUILD/compile_commands.json, each target's sources from CMake's
file API (BUILD/.cmake/api/v1/reply), the link edges (header-only libraries included) from the
graphviz file, and the header-only libraries' headers from BUILD/eklo_interface_headers.txt.

A header belongs to the libraries that list it, else to those compiling its .cpp, else to those
with a source in its folder or the nearest folder above (helpers of tests, benchmarks and fuzz
targets belong to no library). Each compiled file is read with every header it reaches, on behalf
of each target compiling it. Three rules, each failure printed as "file:line: ..." and the exit status 1:
  - a file may include a header only of its own target, of a target it links, or of one that a
    linked library passes on (PUBLIC or INTERFACE; PRIVATE links stay with their library);
  - a library includes no library of a layer above its own (core < shared < book, problems <
    reader < apps);
  - no header declares a member named with a leading underscore in a public section (see
    public_members.py).
"""
import glob
import json
import os
import re
import sys
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import public_members  # noqa: E402

LAYERS = {
    'eklo_core': 0,
    'eklo_shared': 1,
    'eklo_book': 2, 'eklo_editor': 2, 'eklo_solver': 2, 'eklo_problems': 2, 'eklo_games_db': 2, 'eklo_study': 2, 'eklo_knowledge': 2,
    'eklo_reader': 3, 'eklo_joseki_admin': 3,
    'apps': 4, 'tools': 4, 'bench': 4,
}
LIBRARY_TYPES = {'STATIC_LIBRARY', 'SHARED_LIBRARY', 'OBJECT_LIBRARY', 'MODULE_LIBRARY', 'INTERFACE_LIBRARY'}
EDITOR = 'eklo_book/editor/'
EDITOR_HOST = 'viewer'
WINDOW_LAYER = {'Qt6::Widgets', 'eklo_toolkit'}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
HEADER_EXT = ('.h', '.hpp', '.hh', '.inc')


def rel(root, path):
    path = os.path.normpath(path if os.path.isabs(path) else os.path.join(root, path))
    r = os.path.relpath(path, root)
    return None if r.startswith('..') else r


def in_build_tree(r):
    top = r.split(os.sep, 1)[0]
    return top == 'build' or top.startswith('build-') or top.startswith('.')


def load_targets(root, build):
    """name -> (type, [repo-relative sources], [compiled repo-relative sources])"""
    reply = os.path.join(build, '.cmake', 'api', 'v1', 'reply')
    indexes = sorted(glob.glob(os.path.join(reply, 'index-*.json')))
    if not indexes:
        sys.exit('check-deps: no CMake file API reply in %s' % reply)
    index = json.load(open(indexes[-1]))
    codemodel = [o for o in index['objects'] if o['kind'] == 'codemodel'][0]
    model = json.load(open(os.path.join(reply, codemodel['jsonFile'])))
    targets = {}
    for t in model['configurations'][0]['targets']:
        tj = json.load(open(os.path.join(reply, t['jsonFile'])))
        if tj['type'] == 'UTILITY':
            continue
        sources, compiled = [], []
        for s in tj.get('sources', []):
            r = rel(root, s['path'])
            if r is None or in_build_tree(r):
                continue
            sources.append(r)
            if 'compileGroupIndex' in s:
                compiled.append(r)
        targets[tj['name']] = (tj['type'], sources, compiled)
    return targets


def load_edges(dot):
    """target -> {dependency: passed on to its users}; CMake draws PRIVATE links dotted."""
    edges = defaultdict(dict)
    for line in open(dot):
        m = re.search(r'->.*//\s*(\S+)\s*->\s*(\S+)\s*$', line)
        if m:
            edges[m.group(1)][m.group(2)] = 'style = dotted' not in line
    return edges


def closure(name, edges, cache):
    """What a target's files may include: its direct links, and what those pass on."""
    if name in cache:
        return cache[name]
    seen = set(edges.get(name, {}))
    todo = list(seen)
    while todo:
        n = todo.pop()
        for d, passed_on in edges.get(n, {}).items():
            if passed_on and d not in seen:
                seen.add(d)
                todo.append(d)
    cache[name] = seen
    return seen


def editor_room(path):
    """The book editor's module folder of a file (dgr/ holds modules of its own), or None."""
    if not path.startswith(EDITOR):
        return None
    parts = path[len(EDITOR):].split(os.sep)
    if len(parts) < 2:
        return None
    return os.sep.join(parts[:2]) if parts[0] == 'dgr' and len(parts) > 2 else parts[0]


def layer(root_rel_path):
    return LAYERS.get(root_rel_path.split(os.sep, 1)[0])


def print_private_candidates(targets, edges, owners, includes_of, is_library):
    """The links of each library that none of its headers needs: they can be PRIVATE."""
    for lib in sorted(t for t in targets if is_library(t)):
        headers = [s for s in targets[lib][1] if s.endswith(HEADER_EXT)]
        stems = {os.path.splitext(s)[0] for s in targets[lib][2]}
        for stem in stems:
            for ext in HEADER_EXT:
                if os.path.exists(stem + ext) and owners(stem + ext) == {lib}:
                    headers.append(stem + ext)
        needed = set()
        for h in set(headers):
            for _, _, included in includes_of(h):
                needed |= owners(included) - {lib}
        cache = {}
        candidates = []
        for dep, passed_on in sorted(edges.get(lib, {}).items()):
            if not passed_on or dep not in targets or not is_library(dep):
                continue
            reach = {dep} | {d for d in closure_public(dep, edges, cache)}
            if not reach & needed:
                candidates.append(dep)
        if candidates:
            print('%s: %s' % (lib, ' '.join(candidates)))


def closure_public(name, edges, cache):
    if name in cache:
        return cache[name]
    seen, todo = set(), [name]
    while todo:
        n = todo.pop()
        for d, passed_on in edges.get(n, {}).items():
            if passed_on and d not in seen:
                seen.add(d)
                todo.append(d)
    cache[name] = seen
    return seen


def main():
    root, build, dot = (os.path.abspath(a) for a in sys.argv[1:4])
    os.chdir(root)
    targets = load_targets(root, build)
    edges = load_edges(dot)
    interface_file = os.path.join(build, 'eklo_interface_headers.txt')
    if os.path.exists(interface_file):
        for line in open(interface_file):
            name, _, header = line.strip().partition('=')
            r = rel(root, header)
            if name and r:
                t = targets.setdefault(name, ('INTERFACE_LIBRARY', [], []))
                t[1].append(r)

    listed = defaultdict(set)      # file -> libraries listing it
    compiled_by = defaultdict(set)  # compiled file -> targets
    folder_libs = defaultdict(set)  # folder -> libraries with a source there
    source_dir = {}                 # target -> folder of its first source
    for name, (kind, sources, compiled) in targets.items():
        for s in compiled:
            compiled_by[s].add(name)
        if sources:
            source_dir[name] = os.path.dirname(sources[0])
        if kind not in LIBRARY_TYPES:
            continue
        for s in sources:
            listed[s].add(name)
            folder_libs[os.path.dirname(s)].add(name)

    def is_library(name):
        return targets.get(name, ('',))[0] in LIBRARY_TYPES

    def owners(header):
        """The libraries a header belongs to; none for test, bench and fuzz helpers."""
        if header in listed:
            return listed[header]
        stem = os.path.splitext(header)[0]
        for ext in ('.cpp', '.cc', '.cxx', '.c'):
            libs = {t for t in compiled_by.get(stem + ext, ()) if is_library(t)}
            if libs:
                return libs
        d = os.path.dirname(header)
        if set(d.split(os.sep)) & {'tests', 'bench', 'fuzz'}:
            return folder_libs.get(d, set())
        while d:
            if folder_libs.get(d):
                return folder_libs[d]
            d = os.path.dirname(d)
        return set()

    def resolve(includer, name):
        for base in (os.path.dirname(includer), ''):
            cand = os.path.normpath(os.path.join(base, name))
            if not cand.startswith('..') and os.path.isfile(os.path.join(root, cand)):
                return None if in_build_tree(cand) else cand
        return None

    includes = {}

    def includes_of(f):
        if f not in includes:
            found = []
            try:
                text = open(os.path.join(root, f), encoding='utf-8', errors='replace').read()
            except OSError:
                text = ''
            for number, line in enumerate(text.splitlines(), 1):
                m = INCLUDE.match(line)
                if m:
                    target = resolve(f, m.group(1))
                    if target is not None:
                        found.append((number, m.group(1), target))
            includes[f] = found
        return includes[f]

    # Every compiled file of the source tree is read with the headers it reaches, on behalf of
    # each target that compiles it.
    commands = json.load(open(os.path.join(build, 'compile_commands.json')))
    units = set()
    for c in commands:
        r = rel(root, os.path.join(c.get('directory', ''), c['file']))
        if r and not in_build_tree(r):
            units.add(r)
    def is_window(name):
        return bool(set(edges.get(name, {})) & WINDOW_LAYER)

    cache, problems, done = {}, set(), set()
    for unit in sorted(units):
        for t in sorted(compiled_by.get(unit, ())):
            reach = closure(t, edges, cache) | {t}
            lower = layer(source_dir.get(t, unit))
            window_free = is_library(t) and editor_room(source_dir.get(t, unit) + os.sep) and not is_window(t)
            todo = [unit]
            while todo:
                f = todo.pop()
                if (t, f) in done:
                    continue
                done.add((t, f))
                for number, spelled, header in includes_of(f):
                    if header.endswith(HEADER_EXT):
                        todo.append(header)
                    room = editor_room(f)
                    if room and room != EDITOR_HOST and editor_room(header) == EDITOR_HOST:
                        problems.add('%s:%d: includes "%s" of the editor\'s main window, which no module of %s%s/ may'
                                     % (f, number, spelled, EDITOR, room))
                    theirs = owners(header)
                    if not theirs or t in theirs:
                        continue
                    where = '%s:%d: includes "%s"' % (f, number, spelled)
                    if not theirs & reach:
                        problems.add('%s of %s, which %s does not link'
                                     % (where, ' or '.join(sorted(theirs)), t))
                        continue
                    if window_free:
                        for o in sorted(theirs & reach):
                            if is_window(o):
                                problems.add('%s:%d: includes "%s" of the window library %s, which the window-free '
                                             'library %s may not' % (f, number, spelled, o, t))
                    if not is_library(t) or lower is None:
                        continue
                    for o in sorted(theirs & reach):
                        upper = layer(source_dir.get(o, header))
                        if upper is not None and upper > lower:
                            problems.add('%s of %s, a layer above the library %s' % (where, o, t))
    seen = {f for _, f in done}
    if '--private-candidates' in sys.argv[4:]:
        print_private_candidates(targets, edges, owners, includes_of, is_library)
        return 0
    for p in sorted(set(problems)):
        print('check-deps: ' + p)
    members = public_members.problems(root)
    for p in members:
        print('check-deps: ' + p)
    if problems:
        print('check-deps: %d include(s) break the layering' % len(set(problems)))
    if members:
        print('check-deps: %d underscore-named member(s) declared public' % len(members))
    if problems or members:
        return 1
    print('check-deps: %d files, every include within its link graph and layer, no underscore-named '
          'member public' % len(seen))
    return 0


if __name__ == '__main__':
    sys.exit(main())
