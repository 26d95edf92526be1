/*
 * Cuts text into runs, each carrying the style bits of the spans around it. split pairs underline
 * marks and recurses into nested bodies; stretches without a complete pair go to split_emphasis,
 * which appends runs through add_run. Bits are only ever added on the way down, and all calls
 * append to one list, so the order of calls is the order of the text.
 */
#include "eklo_book/markup/inline_markup.h"

#include <QRegularExpression>
#include <QStringList>

namespace eklo::book::markup {
namespace {

// No body may hold an asterisk, so emphasis never nests in emphasis. Only italic stops at a line
// break, and its lookarounds keep it from using one asterisk of a longer row: "**a*b**" has no
// span at all.
const QRegularExpression &emphasis_pattern() {
    static const QRegularExpression re(
        QStringLiteral("\\*\\*\\*(?<bi>[^*]+)\\*\\*\\*|\\*\\*(?<b>[^*]+)\\*\\*|(?<!\\*)\\*(?<i>[^*\\n]+)\\*(?!\\*)"));
    return re;
}

struct EmphasisSpan {
    qsizetype start = -1, end = -1; // the whole span, marks included
    qsizetype body_start = 0, body_length = 0;
    InlineStyle style = INLINE_PLAIN;
};

EmphasisSpan span_of(const QRegularExpressionMatch &m) {
    EmphasisSpan s;
    s.start = m.capturedStart();
    s.end = m.capturedEnd();
    for (auto [name, style] :
         {std::pair{"bi", INLINE_BOLD_ITALIC}, std::pair{"b", INLINE_BOLD}, std::pair{"i", INLINE_ITALIC}}) {
        const QString group = QString::fromLatin1(name);
        // The alternatives exclude each other, so one group has a start; the others report -1.
        if (m.capturedStart(group) >= 0) {
            s.body_start = m.capturedStart(group);
            s.body_length = m.capturedLength(group);
            s.style = style;
        }
    }
    return s;
}

void add_run(QVector<InlineRun> &out, QString text, unsigned styles) {
    if (!text.isEmpty()) out.push_back({std::move(text), styles});
}

void split_emphasis(const QString &text, unsigned styles, QVector<InlineRun> &out) {
    qsizetype pos = 0;
    auto it = emphasis_pattern().globalMatch(text);
    while (it.hasNext()) {
        const EmphasisSpan s = span_of(it.next());
        add_run(out, text.mid(pos, s.start - pos), styles);
        add_run(out, text.mid(s.body_start, s.body_length), styles | s.style);
        pos = s.end;
    }
    add_run(out, text.mid(pos), styles);
}

// The tail after each cut is handled in the loop, so a long run of underline pairs does not
// deepen the recursion; only nesting does.
void split(QString text, unsigned styles, QVector<InlineRun> &out) {
    static const QString open = QStringLiteral("<u>");
    static const QString close = QStringLiteral("</u>");
    for (;;) {
        const qsizetype u_start = text.indexOf(open);
        // The first close after the first open ends the pair: "<u>a<u>b</u>c</u>" underlines
        // "a<u>b" and leaves "c</u>" as text.
        const qsizetype u_close = u_start < 0 ? -1 : text.indexOf(close, u_start + open.size());
        if (u_close < 0) {
            split_emphasis(text, styles, out);
            return;
        }
        const qsizetype u_end = u_close + close.size();
        const auto first = emphasis_pattern().match(text);
        if (first.hasMatch()) {
            const EmphasisSpan s = span_of(first);
            // In "**a <u>b</u> c**" the span 0-16 encloses the pair 4-12, so the body is split
            // again under bold and "b" gets 1 | 8 = 9. In "*a <u>b* c</u>" the span ends inside
            // the pair, so the underline is cut first and both asterisks stay visible.
            if (s.start < u_start && s.end > u_end) {
                split(text.left(s.start), styles, out);
                split(text.mid(s.body_start, s.body_length), styles | s.style, out);
                text = text.mid(s.end);
                continue;
            }
        }
        split_emphasis(text.left(u_start), styles, out);
        split(text.mid(u_start + open.size(), u_close - u_start - open.size()), styles | INLINE_UNDERLINE, out);
        text = text.mid(u_end);
    }
}

} // namespace

QVector<InlineRun> split_inline_markup(const QString &text, unsigned outer_styles) {
    QVector<InlineRun> out;
    split(text, outer_styles, out);
    return out;
}

QString inline_style_tag(InlineStyle style) {
    // Takes one bit, not a mask: bold with italic (3) matches no case and gives an empty string.
    // Masks belong in inline_style_tags.
    switch (style) {
    case INLINE_BOLD: return QStringLiteral("markup_bold");
    case INLINE_ITALIC: return QStringLiteral("markup_italic");
    case INLINE_BOLD_ITALIC: return QStringLiteral("markup_bold_italic");
    case INLINE_UNDERLINE: return QStringLiteral("markup_underline");
    case INLINE_PLAIN: break;
    }
    return {};
}

QStringList inline_style_tags(unsigned styles) {
    QStringList tags;
    // Bold italic has its own bit, so 12 gives "markup_bold_italic" and "markup_underline",
    // without the separate bold and italic tags.
    for (InlineStyle s : {INLINE_BOLD_ITALIC, INLINE_BOLD, INLINE_ITALIC, INLINE_UNDERLINE})
        if (styles & s) tags << inline_style_tag(s);
    return tags;
}

} // namespace eklo::book::markup
