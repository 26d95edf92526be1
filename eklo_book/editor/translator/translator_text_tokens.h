#pragma once
// The tokens of book text as the translation views show them: markup that is hidden, references
// that become buttons or symbols, and numbers, coordinates and line breaks that stay visible but
// locked. Everything between tokens is editable prose.
#include <QList>
#include <QString>

namespace eklo::book::translator {

enum class TextTokenClass {
    Underline = 1,
    GoMark,
    Diagram,
    PageLink,
    ParagraphPrefix,
    Asterisks,
    Underscores,
    Code,
    Image,
    LinkOpen,
    LinkTarget,
    AtNumber,
    LoneAt,
    Coordinate,
    Digits,
    LineBreak,
    Stone,
    CircledNumber
};

struct TextToken {
    qsizetype start = 0, end = 0; // UTF-16 offsets, end exclusive
    TextTokenClass kind;
    // Shown as text (a number, a coordinate, a code span, a line break); otherwise hidden or embedded.
    bool visible() const;
    // Shown as an embedded symbol or button.
    bool embedded() const;
};

QList<TextToken> text_tokens(const QString &text);

} // namespace eklo::book::translator
