#pragma once
// Underline and emphasis inside a stretch of page text, as the reader shows them: "<u>" … "</u>"
// and one to three asterisks, nesting; asterisks that form no span stay visible.
#include <QString>
#include <QVector>

namespace eklo::book::markup {

enum InlineStyle : unsigned {
    INLINE_PLAIN = 0,
    INLINE_BOLD = 1,
    INLINE_ITALIC = 2,
    INLINE_BOLD_ITALIC = 4,
    INLINE_UNDERLINE = 8,
};

struct InlineRun {
    QString text;
    unsigned styles = INLINE_PLAIN; // InlineStyle bits of every enclosing span
    friend bool operator==(const InlineRun &, const InlineRun &) = default;
};

// The stretch cut into runs in text order; empty pieces are left out. Emphasis is found left to
// right, trying bold italic before bold before italic at each place; an underline pair is cut
// first unless the stretch's first emphasis span encloses it.
QVector<InlineRun> split_inline_markup(const QString &text, unsigned outer_styles = INLINE_PLAIN);

// The text tag of one style bit: "markup_bold", "markup_italic", "markup_bold_italic",
// "markup_underline".
QString inline_style_tag(InlineStyle style);

// The tags of a run's styles, in the order bold italic, bold, italic, underline.
QStringList inline_style_tags(unsigned styles);

} // namespace eklo::book::markup
