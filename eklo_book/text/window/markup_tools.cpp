#include "eklo_book/text/window/markup_tools.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

namespace eklo::book {

namespace {

QString selected(const QTextCursor &cursor) {
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// Selects the placeholder's first occurrence in the text just inserted at `start`.
void select_placeholder(QPlainTextEdit *editor, int start, const QString &inserted, const QString &placeholder) {
    const qsizetype at = placeholder.isEmpty() ? -1 : inserted.indexOf(placeholder);
    if (at < 0) return;
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(start + int(at));
    cursor.setPosition(start + int(at + placeholder.size()), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

} // namespace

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
        const QString text = placeholder.isEmpty() ? snippet : QString(snippet).replace(placeholder, selected(cursor));
        cursor.insertText(text);
        editor->setTextCursor(cursor);
    } else {
        const int start = cursor.position();
        cursor.insertText(snippet);
        editor->setTextCursor(cursor);
        select_placeholder(editor, start, snippet, placeholder);
    }
    editor->setFocus();
}

void apply_block_markup(QPlainTextEdit *editor, const QString &prefix, const QString &placeholder) {
    if (!editor) return;
    QTextCursor cursor = editor->textCursor();
    const bool had_selection = cursor.hasSelection();
    QTextCursor lines(editor->document());
    const QTextBlock first = editor->document()->findBlock(cursor.selectionStart());
    const QTextBlock last = editor->document()->findBlock(cursor.selectionEnd());
    lines.setPosition(first.position());
    lines.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    QStringList styled;
    bool empty_single = false;
    for (const QString &line : selected(lines).split(QLatin1Char('\n'))) {
        const QString stripped = strip_block_marker(line);
        empty_single = stripped.isEmpty();
        styled << prefix + (stripped.isEmpty() ? placeholder : stripped);
    }
    const int start = lines.selectionStart();
    lines.beginEditBlock();
    lines.insertText(styled.join(QLatin1Char('\n')));
    lines.endEditBlock();
    QTextCursor end(editor->document());
    end.setPosition(start + int(styled.first().size()));
    editor->setTextCursor(end);
    if (!had_selection && empty_single) select_placeholder(editor, start, styled.first(), placeholder);
}

void clear_markup(QPlainTextEdit *editor) {
    if (!editor) return;
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection()) return;
    static const QRegularExpression heading(QStringLiteral("^\\s*#{1,3}\\s+"), QRegularExpression::MultilineOption);
    static const QRegularExpression emphasis(QStringLiteral("\\*{1,3}([^*]+?)\\*{1,3}"));
    QString text = selected(cursor);
    text.remove(heading);
    text.replace(emphasis, QStringLiteral("\\1"));
    cursor.insertText(text);
    editor->setTextCursor(cursor);
}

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

} // namespace eklo::book
