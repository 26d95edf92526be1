#pragma once
// The markup tools of the page editor: inline markup around the selection, paragraph prefixes on
// whole lines, removing markup and underlining, all as one edit of the editor.
#include <QString>

class QPlainTextEdit;

namespace eklo::book {

// The line without its style marker ("[H2] ", "[D1] ", "[TOC3] "), heading marks and note mark,
// stripped at both ends.
QString strip_block_marker(const QString &line);

// With a selection, the snippet with the placeholder replaced by the selected text replaces it;
// without one the snippet is inserted and its placeholder selected.
void insert_markup(QPlainTextEdit *editor, const QString &snippet, const QString &placeholder = QString());
// Gives the cursor's line, or every selected line, the prefix; empty lines get the placeholder.
void apply_block_markup(QPlainTextEdit *editor, const QString &prefix, const QString &placeholder);
// In the selection only: heading marks of one to three "#" and emphasis of one to three "*" go.
void clear_markup(QPlainTextEdit *editor);
// "<u>text</u>" with "text" selected, or every non-empty selected line wrapped.
void underline_selection(QPlainTextEdit *editor);

} // namespace eklo::book
