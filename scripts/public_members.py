"""Members named with a leading underscore are their class's own: no header declares one public.

    public_members.problems(root) -> ["file:line: Class::_member is declared public: ..."]

Every header of the tree (build trees and dot folders left out) is read with its comments and
string literals blanked; each class or struct body is followed with its access (a class starts
private, a struct public; Qt's signals count as public), and a member declared in a public section
whose name begins with "_" and a lower-case letter is reported. Friends, using-declarations and
macros are not members; a nested class is read as a class of its own.
"""
import os
import re

# Headers whose classes still declare such members public, each waiting for its own change. The
# list only shrinks: a header leaves it once its members are private or protected.
WAITING = set()

# Members other classes fill, read or call by design where no friend can name the caller, so
# they stay public under the names the callers know: header -> {member: why}.
KEPT_PUBLIC = {
    'eklo_book/text/window/book_text_host.h': dict.fromkeys(
        ['_show_contents', '_edit_problem_book_layout', '_open_diagram_profile', '_on_toggle_show_full_board',
         '_open_answer_board_area', '_add_diagram_to_current_page', '_insert_answer_diagram_after_current',
         '_get_book_primary_language', '_is_pdf_index_navigation_page', '_find_later_page_for_diagram',
         '_goto_page', '_open_input_problems_for_diagram'],
        'the main window fills these operations; the text window calls them'),
    'eklo_book/editor/core/book_viewer_tables.h': dict.fromkeys(
        ['_book_db_loaded_dia_id', '_book_db_source_reference', '_recognition_book_save_target'],
        'the binding state the problem window and the editor both read and write'),
    'eklo_book/editor/recognition/board_geometry_dialog.h': {
        '_load_range': 'the generator window sets the page fields and loads their range'},
    'eklo_recognition/windows/recognition_lab.h': {
        '_apply_profile': 'the book editor opens the lab and applies the profile it has just inserted'},
    'eklo_problems/input_problems/ui/vedav_adaredid_window.h': {
        **dict.fromkeys(['_close_after_book_db_save', '_after_book_db_save', '_update_book_pdf_immediately',
                         '_defer_book_pdf_rebuild', '_book_db_loaded_dia_id', '_book_db_source_reference',
                         '_recognition_book_save_target', '_sync_book_context_flag'],
                        'the book editor hosts the problem window: it sets the save binding and reads it back'),
        **dict.fromkeys(['_paned', '_left_pane', '_right_pane', '_target_left_width', '_width_cap',
                         '_apply_pane_width_constraints', '_desired_canvas_dimensions', '_recommended_window_width'],
                        'the book editor fits the hosted problem window\'s panes and width to its own')},
    'eklo_study/modes/joseki_admin_panel.h': {
        '_load_source_list': 'the admin editor installs it; the joseki mode calls it after a source edit'},
}

HEADER_EXT = ('.h', '.hpp', '.hh')
LABEL = re.compile(r'(public|private|protected)(\s+(slots|Q_SLOTS))?\s*:(?!:)|(signals|Q_SIGNALS)\s*:(?!:)')
CLASS_HEAD = re.compile(r'\b(class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(?:[A-Z_]+_EXPORT\s+)?(\w+)[^;{}()]*$')
MACRO_LINE = re.compile(r'^[ \t]*[A-Z_][A-Z0-9_]*(\([^;{}]*\))?[ \t]*$', re.M)
MEMBER = re.compile(r'_[a-z]\w*')
NOT_MEMBER = re.compile(r'(friend|using|typedef|static_assert|template\s*<|enum)\b')


def blank(text):
    """The text with comments, literals, preprocessor lines and macro-only lines (Q_OBJECT) blanked;
    line breaks kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
        elif c == '"' and i > 0 and text[i - 1] == 'R':
            m = re.match(r'"([^(\s]*)\(', text[i:])
            delim = ')' + (m.group(1) if m else '') + '"'
            end = text.find(delim, i)
            j = n if end < 0 else end + len(delim)
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
        else:
            out.append(c)
            i += 1
            continue
        out.append(re.sub(r'[^\n]', ' ', text[i:j]))
        i = j
    code = ''.join(out)
    code = re.sub(r'^[ \t]*#.*$', lambda m: ' ' * len(m.group(0)), code, flags=re.M)
    return MACRO_LINE.sub(lambda m: ' ' * len(m.group(0)), code)


def strip_templates(s):
    previous = None
    while previous != s:
        previous = s
        s = re.sub(r'<[^<>;{}]*>', ' ', s)
    return s


def declared_names(statement):
    """The names a member declaration declares: a function's name, or each declarator's."""
    s = statement.strip()
    if not s or NOT_MEMBER.match(s):
        return []
    s = strip_templates(re.sub(r'\[\[[^\]]*\]\]', ' ', s)).replace('::', '.')
    paren = s.find('(')
    init = min([i for i in (s.find('='), s.find('{'), s.find(':')) if i >= 0] or [len(s)])
    if 0 <= paren < init:
        ids = re.findall(r'[A-Za-z_]\w*', s[:paren])
        return ids[-1:] if ids and ids[-1] != 'operator' else []
    names, depth, part = [], 0, ''
    for ch in s + ',':
        if ch in '([{':
            depth += 1
        elif ch in ')]}':
            depth -= 1
        if ch == ',' and depth == 0:
            ids = re.findall(r'[A-Za-z_]\w*', re.split(r'[=\[{:]', part, 1)[0])
            names += ids[-1:]
            part = ''
        else:
            part += ch
    return names


def public_members(text):
    """(line, class, member) of each underscore-named member declared public in the text."""
    code = blank(text)
    found = []
    scopes = []  # [depth of the body, class name (None for any other block), access]
    depth, line, statement, start = 0, 1, '', None

    def in_class():
        return bool(scopes) and scopes[-1][1] is not None and scopes[-1][0] == depth

    def report():
        if in_class() and scopes[-1][2] == 'public':
            found.extend((start, scopes[-1][1], name) for name in declared_names(statement)
                         if MEMBER.fullmatch(name))

    i = 0
    while i < len(code):
        c = code[i]
        if in_class() and not statement.strip():
            m = LABEL.match(code, i)
            if m:
                scopes[-1][2] = 'public' if m.group(4) or m.group(1) == 'public' else m.group(1)
                line += code.count('\n', i, m.end())
                i = m.end()
                continue
        if c == '\n':
            line += 1
        if c == '{':
            head = CLASS_HEAD.search(statement)
            if head and not re.search(r'\benum\b', statement[:head.start()]):
                depth += 1
                scopes.append([depth, head.group(2), 'private' if head.group(1) == 'class' else 'public'])
            else:
                report()  # a member function's body or a braced initializer follows its declaration
                depth += 1
                scopes.append([depth, None, None])
            statement, start = '', None
        elif c == '}':
            if scopes and scopes[-1][0] == depth:
                scopes.pop()
            depth -= 1
            statement, start = '', None
        elif c == ';':
            report()
            statement, start = '', None
        else:
            if start is None and not c.isspace():
                start = line
            statement += c
        i += 1
    return found


def headers(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not (d == 'build' or d.startswith('build-') or d.startswith('.')))
        for f in sorted(files):
            if f.endswith(HEADER_EXT):
                yield os.path.relpath(os.path.join(folder, f), root)


def problems(root, waiting=WAITING, kept_public=KEPT_PUBLIC):
    out = []
    for header in headers(root):
        if header in waiting:
            continue
        kept = kept_public.get(header, {})
        try:
            text = open(os.path.join(root, header), encoding='utf-8', errors='replace').read()
        except OSError:
            continue
        for line, cls, member in public_members(text):
            if member not in kept:
                out.append('%s:%d: %s::%s is declared public: make it private or protected; tests use a test peer'
                           % (header, line, cls, member))
    return out
