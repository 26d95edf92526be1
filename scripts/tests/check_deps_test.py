#!/usr/bin/env python3
"""check_deps.py over a small made-up tree: the includes it must refuse and those it must let be."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'check_deps.py')

# target -> (type, files); what each file includes is in FILES.
TARGETS = {
    'core_lib': ('STATIC_LIBRARY', ['eklo_core/a.cpp', 'eklo_core/a.h']),
    'book_lib': ('STATIC_LIBRARY', ['eklo_book/b.cpp', 'eklo_book/b.h']),
    'reader_lib': ('STATIC_LIBRARY', ['eklo_reader/r.cpp', 'eklo_reader/r.h']),
    'reader_ui': ('STATIC_LIBRARY', ['eklo_reader/ui/u.cpp']),
    'reader_tests': ('EXECUTABLE', ['eklo_reader/tests/t.cpp']),
}
FILES = {
    'eklo_core/a.h': '#pragma once\n',
    'eklo_core/a.cpp': '#include "eklo_core/a.h"\n',
    'eklo_book/b.h': '#pragma once\n#include <vector>\n',
    # a.h through a private link: fine; r.h: linked, but a layer above the bookshelf.
    'eklo_book/b.cpp': '#include "eklo_book/b.h"\n#include "eklo_core/a.h"\n#include "eklo_reader/r.h"\n',
    'eklo_reader/r.h': '#pragma once\n#include "eklo_book/b.h"\n',
    'eklo_reader/r.cpp': '#include "r.h"\n',
    # b.h passed on by reader_lib: fine; a.h: book_lib keeps core_lib to itself.
    'eklo_reader/ui/u.cpp': '#include "eklo_reader/r.h"\n#include "eklo_core/a.h"\n',
    # r.h (and the b.h it includes) linked: fine; a.h not linked at all; a test's own helper: fine.
    'eklo_reader/tests/t.cpp': '#include "eklo_reader/r.h"\n#include "helper.h"\n#include "eklo_core/a.h"\n',
    'eklo_reader/tests/helper.h': '#pragma once\n',
}
# from -> [(to, kind)]: kind as CMake's graph draws it.
LINKS = {
    'book_lib': [('core_lib', 'PRIVATE'), ('reader_lib', 'PUBLIC')],
    'reader_lib': [('book_lib', 'PUBLIC')],
    'reader_ui': [('reader_lib', 'PUBLIC')],
    'reader_tests': [('reader_lib', 'PRIVATE')],
}
EXPECTED = [
    'check-deps: eklo_book/b.cpp:3: includes "eklo_reader/r.h" of reader_lib, a layer above the library book_lib',
    'check-deps: eklo_reader/tests/t.cpp:3: includes "eklo_core/a.h" of core_lib, which reader_tests does not link',
    'check-deps: eklo_reader/ui/u.cpp:2: includes "eklo_core/a.h" of core_lib, which reader_ui does not link',
]

# The book editor's modules: viewer/ hosts them, and a window-free library stays below the windows.
EDITOR_TARGETS = {
    'viewer_ui': ('STATIC_LIBRARY', ['eklo_book/editor/viewer/v.cpp', 'eklo_book/editor/viewer/v.h']),
    'slots_lib': ('STATIC_LIBRARY', ['eklo_book/editor/slots/s.cpp', 'eklo_book/editor/slots/s.h']),
    'slots_ui': ('STATIC_LIBRARY', ['eklo_book/editor/slots/w.cpp', 'eklo_book/editor/slots/w.h']),
}
EDITOR_FILES = {
    'eklo_book/editor/viewer/v.h': '#pragma once\n',
    # the host may include every module
    'eklo_book/editor/viewer/v.cpp': '#include "eklo_book/editor/viewer/v.h"\n#include "eklo_book/editor/slots/w.h"\n'
                                     '#include "eklo_book/editor/slots/s.h"\n',
    'eklo_book/editor/slots/s.h': '#pragma once\n',
    'eklo_book/editor/slots/s.cpp': '#include "eklo_book/editor/slots/s.h"\n#include "eklo_book/editor/slots/w.h"\n',
    'eklo_book/editor/slots/w.h': '#pragma once\n#include "eklo_book/editor/slots/s.h"\n',
    'eklo_book/editor/slots/w.cpp': '#include "eklo_book/editor/viewer/v.h"\n#include "eklo_book/editor/slots/w.h"\n',
}
EDITOR_LINKS = {
    'viewer_ui': [('slots_ui', 'PUBLIC'), ('slots_lib', 'PUBLIC'), ('Qt6::Widgets', 'PUBLIC')],
    'slots_lib': [('slots_ui', 'PUBLIC')],
    'slots_ui': [('viewer_ui', 'PRIVATE'), ('eklo_toolkit', 'PUBLIC')],
}
EDITOR_EXPECTED = [
    'check-deps: eklo_book/editor/slots/s.cpp:2: includes "eklo_book/editor/slots/w.h" of the window library '
    'slots_ui, which the window-free library slots_lib may not',
    'check-deps: eklo_book/editor/slots/w.cpp:1: includes "eklo_book/editor/viewer/v.h" of the editor\'s main '
    'window, which no module of eklo_book/editor/slots/ may',
]


# Members named with a leading underscore belong to their class: a public one is refused.
MEMBERS_HEADER = 'eklo_book/members.h'
MEMBERS_TEXT = r'''#pragma once
// void _in_a_comment();
namespace eklo::book {
class Window : public QWidget {
    Q_OBJECT
    friend class WindowTestPeer;
public:
    Window(int page = {}) : _page(page) {}
    void show_page(int page) { _draw(page); }
    std::optional<QVariantMap> _current_user;
    QString status = "_not_a_member;";
    void _open_pdf(const QString &path = {});
    std::function<void()> on_close = [] { int _local = 0; };
    int first_, _second{2};
signals:
    void _changed();
protected:
    void _draw(int page);
private:
    int _page = 0;
    struct Cache {
        int _hits = 0;
    };
public:
    enum class Mode { _a, _b };
    bool operator==(const Window &) const = default;
};
struct Host {
    std::function<void(int page_number)> _goto_page;
    std::function<void()> goto_page;
};
} // namespace eklo::book
'''
MEMBERS_EXPECTED = [
    'check-deps: eklo_book/members.h:10: Window::_current_user is declared public: make it private or protected; '
    'tests use a test peer',
    'check-deps: eklo_book/members.h:12: Window::_open_pdf is declared public: make it private or protected; '
    'tests use a test peer',
    'check-deps: eklo_book/members.h:14: Window::_second is declared public: make it private or protected; '
    'tests use a test peer',
    'check-deps: eklo_book/members.h:16: Window::_changed is declared public: make it private or protected; '
    'tests use a test peer',
    'check-deps: eklo_book/members.h:22: Cache::_hits is declared public: make it private or protected; '
    'tests use a test peer',
    'check-deps: eklo_book/members.h:29: Host::_goto_page is declared public: make it private or protected; '
    'tests use a test peer',
]


def make_tree(root, files=FILES, links=LINKS, targets=TARGETS):
    build = os.path.join(root, 'build')
    reply = os.path.join(build, '.cmake', 'api', 'v1', 'reply')
    os.makedirs(reply)
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), 'w') as f:
            f.write(text)
    entries, commands = [], []
    for name, (kind, files) in targets.items():
        sources = []
        for path in files:
            source = {'path': path}
            if path.endswith('.cpp'):
                source['compileGroupIndex'] = 0
                commands.append({'directory': build, 'file': os.path.join(root, path),
                                 'command': 'c++ -c ' + os.path.join(root, path)})
            sources.append(source)
        with open(os.path.join(reply, 'target-%s.json' % name), 'w') as f:
            json.dump({'name': name, 'type': kind, 'sources': sources}, f)
        entries.append({'name': name, 'jsonFile': 'target-%s.json' % name})
    with open(os.path.join(reply, 'codemodel.json'), 'w') as f:
        json.dump({'configurations': [{'targets': entries}]}, f)
    with open(os.path.join(reply, 'index-1.json'), 'w') as f:
        json.dump({'objects': [{'kind': 'codemodel', 'jsonFile': 'codemodel.json'}]}, f)
    with open(os.path.join(build, 'compile_commands.json'), 'w') as f:
        json.dump(commands, f)
    dot = os.path.join(root, 'targets.dot')
    with open(dot, 'w') as f:
        f.write('digraph "x" {\n')
        for source, targets in links.items():
            for target, kind in targets:
                style = {'PUBLIC': '', 'PRIVATE': ' [ style = dotted ]', 'INTERFACE': ' [ style = dashed ]'}[kind]
                f.write('    "n%s" -> "n%s"%s // %s -> %s\n' % (source, target, style, source, target))
        f.write('}\n')
    return build, dot


class CheckDeps(unittest.TestCase):
    def test_refuses_unlinked_private_and_upward_includes_only(self):
        with tempfile.TemporaryDirectory() as root:
            build, dot = make_tree(root)
            run = subprocess.run([sys.executable, SCRIPT, root, build, dot], capture_output=True, text=True)
            found = [line for line in run.stdout.splitlines() if 'includes' in line]
            self.assertEqual(found, EXPECTED, run.stdout + run.stderr)
            self.assertEqual(run.returncode, 1)

    def test_passes_a_tree_within_its_links(self):
        with tempfile.TemporaryDirectory() as root:
            links = {name: list(targets) for name, targets in LINKS.items()}
            links['reader_tests'].append(('core_lib', 'PRIVATE'))
            links['reader_ui'].append(('core_lib', 'PRIVATE'))
            links['book_lib'].remove(('reader_lib', 'PUBLIC'))
            files = dict(FILES)
            files['eklo_book/b.cpp'] = '#include "eklo_book/b.h"\n#include "eklo_core/a.h"\n'
            build, dot = make_tree(root, files, links)
            run = subprocess.run([sys.executable, SCRIPT, root, build, dot], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_keeps_the_editor_modules_below_the_main_window_and_the_window_free_below_windows(self):
        with tempfile.TemporaryDirectory() as root:
            build, dot = make_tree(root, EDITOR_FILES, EDITOR_LINKS, EDITOR_TARGETS)
            run = subprocess.run([sys.executable, SCRIPT, root, build, dot], capture_output=True, text=True)
            found = [line for line in run.stdout.splitlines() if 'includes' in line]
            self.assertEqual(found, EDITOR_EXPECTED, run.stdout + run.stderr)
            self.assertEqual(run.returncode, 1)

    def test_refuses_underscore_members_declared_public(self):
        with tempfile.TemporaryDirectory() as root:
            links = {name: list(targets) for name, targets in LINKS.items()}
            links['reader_tests'].append(('core_lib', 'PRIVATE'))
            links['reader_ui'].append(('core_lib', 'PRIVATE'))
            links['book_lib'].remove(('reader_lib', 'PUBLIC'))
            files = dict(FILES)
            files['eklo_book/b.cpp'] = '#include "eklo_book/b.h"\n#include "eklo_core/a.h"\n'
            files[MEMBERS_HEADER] = MEMBERS_TEXT
            build, dot = make_tree(root, files, links)
            run = subprocess.run([sys.executable, SCRIPT, root, build, dot], capture_output=True, text=True)
            found = [line for line in run.stdout.splitlines() if 'is declared public' in line]
            self.assertEqual(found, MEMBERS_EXPECTED, run.stdout + run.stderr)
            self.assertEqual(run.returncode, 1)

            # A header waiting for its change, and a field kept public by design, pass.
            sys.path.insert(0, os.path.dirname(SCRIPT))
            import public_members
            self.assertEqual(public_members.problems(root, waiting={MEMBERS_HEADER}), [])
            kept = {MEMBERS_HEADER: dict.fromkeys(['_current_user', '_open_pdf', '_second', '_changed', '_hits'], '')}
            self.assertEqual(public_members.problems(root, waiting=set(), kept_public=kept),
                             [MEMBERS_EXPECTED[-1][len('check-deps: '):]])


if __name__ == '__main__':
    unittest.main()
