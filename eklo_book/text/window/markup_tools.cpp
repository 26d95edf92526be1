/*
 * Edits the markup of a plain text editor through text cursors, so the changes stay in the
 * editor's undo history. Inline tools wrap or replace the selection, while block tools widen it to
 * whole lines, strip the old marker from each line and add the new prefix. Without a selection a
 * placeholder is inserted and left selected, ready to be typed over. Two further tools work from
 * the whole text for diagram tokens, and two installable callbacks let other code supply dialogs.
 */
#include "eklo_book/text/window/markup_tools.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/styles/diagram_styles.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/text/text_patterns.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

namespace eklo::book {

namespace {

// Qt returns paragraph breaks in a selection as U+2029. They become "\n" here, one character for
// one, so the text can be split into lines and its offsets still match the document.
QString selected(const QTextCursor &cursor) {
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// Selects the placeholder's first occurrence in the text just inserted at `start`.
void select_placeholder(QPlainTextEdit *editor, int start, const QString &inserted, const QString &placeholder) {
    // indexOf finds an empty string at 0, so an empty placeholder is sorted out first.
    const qsizetype at = placeholder.isEmpty() ? -1 : inserted.indexOf(placeholder);
    if (at < 0) return;
    QTextCursor cursor = editor->textCursor();
    // With "<u>text</u>" inserted at 10, "text" is found at 3 and the selection runs from 13 to
    // 17.
    cursor.setPosition(start + int(at));
    cursor.setPosition(start + int(at + placeholder.size()), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

} // namespace

// The style marker goes first because the heading and note patterns match only at the line start:
// "[H2] ## Title" becomes "## Title" and then "Title". A mark without white space after it stays,
// so "#1" is left alone.
QString strip_block_marker(const QString &line) {
    static const QRegularExpression style(QStringLiteral("^\\[(?:H[0-6]|D[0-3]|TOC[1-6])\\]\\s+"));
    static const QRegularExpression heading(QStringLiteral("^\\s*#{1,6}\\s+"));
    static const QRegularExpression note(QStringLiteral("^\\s*>\\s+"));
    QString out = line;
    out.remove(style);
    out.remove(heading);
    out.remove(note);
    return out.trimmed();
}

void insert_markup(QPlainTextEdit *editor, const QString &snippet, const QString &placeholder) {
    if (!editor) return;
    QTextCursor cursor = editor->textCursor();
    if (cursor.hasSelection()) {
        // Each occurrence of the placeholder in the snippet is replaced. With an empty placeholder
        // the snippet simply takes the place of the selection, as for a page link.
        const QString text = placeholder.isEmpty() ? snippet : QString(snippet).replace(placeholder, selected(cursor));
        cursor.insertText(text);
        editor->setTextCursor(cursor);
    } else {
        // Taken before the insertion, which moves the cursor to the end of the snippet.
        const int start = cursor.position();
        cursor.insertText(snippet);
        editor->setTextCursor(cursor);
        select_placeholder(editor, start, snippet, placeholder);
    }
    editor->setFocus();
}

void apply_block_markup(QPlainTextEdit *editor, const QString &prefix, const QString &placeholder, bool clear_words) {
    if (!editor) return;
    QTextCursor cursor = editor->textCursor();
    const bool had_selection = cursor.hasSelection();
    QTextCursor lines(editor->document());
    const QTextBlock first = editor->document()->findBlock(cursor.selectionStart());
    const QTextBlock last = editor->document()->findBlock(cursor.selectionEnd());
    lines.setPosition(first.position());
    // A block's length counts its paragraph break, so the 1 taken off leaves the break after the
    // last line in place. A block "abc" at 20 has length 4 and is selected from 20 to 23.
    lines.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    QStringList styled;
    bool empty_single = false;
    // split returns one empty string for an empty line, so styled has at least one entry and
    // first() below is valid.
    for (const QString &line : selected(lines).split(QLatin1Char('\n'))) {
        QString stripped = strip_block_marker(line);
        if (clear_words) stripped = editor::pdf_text_structure::clear_word_formatting(stripped).trimmed();
        // Holds the state of the last line. It is used only when there was no selection, and then
        // there is just one line.
        empty_single = stripped.isEmpty();
        styled << prefix + (stripped.isEmpty() ? placeholder : stripped);
    }
    const int start = lines.selectionStart();
    lines.beginEditBlock();
    lines.insertText(styled.join(QLatin1Char('\n')));
    lines.endEditBlock();
    QTextCursor end(editor->document());
    end.setPosition(start + int(styled.first().size()));
    // Set before the placeholder is selected, as it would otherwise undo that selection. After
    // several lines the cursor stands at the end of the first one.
    editor->setTextCursor(end);
    if (!had_selection && empty_single) select_placeholder(editor, start, styled.first(), placeholder);
}

void clear_markup(QPlainTextEdit *editor) {
    if (!editor) return;
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection()) return;
    // The multiline option lets "^" match at each selected line and not just at the start of the
    // text. "#### x" stays, since white space must follow at most three marks.
    static const QRegularExpression heading(QStringLiteral("^\\s*#{1,3}\\s+"), QRegularExpression::MultilineOption);
    static const QRegularExpression emphasis(QStringLiteral("\\*{1,3}([^*]+?)\\*{1,3}"));
    QString text = selected(cursor);
    text.remove(heading);
    text.replace(emphasis, QStringLiteral("\\1"));
    cursor.insertText(text);
    editor->setTextCursor(cursor);
}

// Wraps line by line so that no tag spans a paragraph break, and skips empty lines: "a", "", "b"
// become "<u>a</u>", "", "<u>b</u>".
void underline_selection(QPlainTextEdit *editor) {
    if (!editor) return;
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection()) {
        insert_markup(editor, QStringLiteral("<u>text</u>"), QStringLiteral("text"));
        return;
    }
    QStringList lines = selected(cursor).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (!line.isEmpty()) line = QStringLiteral("<u>") + line + QStringLiteral("</u>");
    cursor.insertText(lines.join(QLatin1Char('\n')));
    editor->setTextCursor(cursor);
}

void assign_style(QPlainTextEdit *editor, const QString &style_id, bool clear_words) {
    apply_block_markup(editor, book_text_styles::style_prefix(style_id), QStringLiteral("Text"), clear_words);
}

QString current_line_style(const QPlainTextEdit *editor) {
    if (!editor) return QStringLiteral("Body");
    return book_text_styles::paragraph_style(editor->textCursor().block().text()).style;
}

int next_diagram_number(const QPlainTextEdit *editor) {
    if (!editor) return 1;
    // Tokens after the cursor do not count: with 4 and 7 before it and 9 after it, the result is
    // 8.
    const QString before = editor->toPlainText().left(editor->textCursor().position());
    int largest = 0;
    for (auto it = DIAGRAM_TOKEN_PATTERN().globalMatch(before); it.hasNext();)
        largest = std::max(largest, it.next().captured(1).toInt());
    return largest + 1;
}

void insert_page_link(QPlainTextEdit *editor, int page) { insert_markup(editor, QStringLiteral("pg%1").arg(page)); }

bool auto_diagram_styles(QPlainTextEdit *editor, const std::optional<QVariantMap> &profile, int page) {
    if (!editor) return false;
    const QString text = editor->toPlainText();
    const QString styled = book_text_styles::assign_diagram_styles(text, profile, page);
    // An unchanged text leaves the document untouched, without an undo step.
    if (styled == text) return false;
    // Replacing through a cursor keeps the undo history, which setPlainText would clear.
    QTextCursor all(editor->document());
    all.select(QTextCursor::Document);
    all.insertText(styled); // one undo step
    return true;
}

namespace {
// A function-local static is built on first use, so a chooser can be installed at any point of
// start-up. It is empty until then, and callers must test it, because calling an empty
// std::function throws.
CaptionChooser &installed_chooser() {
    static CaptionChooser chooser;
    return chooser;
}
} // namespace

void install_caption_chooser(CaptionChooser chooser) { installed_chooser() = std::move(chooser); }

namespace {
PlacementOpener &installed_placement_opener() {
    static PlacementOpener opener;
    return opener;
}
} // namespace

void install_placement_opener(PlacementOpener opener) { installed_placement_opener() = std::move(opener); }
// Returns a reference to the installed opener, so a later install shows through it as well.
const PlacementOpener &placement_opener() { return installed_placement_opener(); }
const CaptionChooser &caption_chooser() { return installed_chooser(); }

} // namespace eklo::book
