/*
 * Checks how star emphasis and underline tags are split into styled runs. The describe helper
 * writes the runs as one short string, so each table row compares text, order and styles together.
 * A second test covers the tag names that belong to a set of styles.
 */
#include "eklo_book/markup/inline_markup.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::markup;

namespace {

// Runs as "text" with style letters: B bold, I italic, X bold italic, U underline.
QString describe(const QVector<InlineRun> &runs) {
    QStringList parts;
    for (const auto &r : runs) {
        QString s;
        // Bold italic is a flag of its own, not bold and italic together, so "***x***" gives X
        // alone. The letters are added in a fixed order, which is why bold underlined text reads
        // BU.
        if (r.styles & INLINE_BOLD_ITALIC) s += QLatin1Char('X');
        if (r.styles & INLINE_BOLD) s += QLatin1Char('B');
        if (r.styles & INLINE_ITALIC) s += QLatin1Char('I');
        if (r.styles & INLINE_UNDERLINE) s += QLatin1Char('U');
        parts << s + QLatin1Char('"') + r.text + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Unequal star counts stay text, and so do tags without a partner or in upper case. Bold may run
// over a line break but italic may not. Where the two kinds overlap, as in "**a <u>b** c</u>", the
// underline wins and the stars stay as text.
TEST(InlineMarkup, EmphasisAndUnderline) {
    const std::pair<const char *, const char *> cases[] = {
        {"plain", "\"plain\""},
        {"a **b** c", "\"a \" B\"b\" \" c\""},
        {"*i* and ***bi***", "I\"i\" \" and \" X\"bi\""},
        {"***x***", "X\"x\""},
        {"*a**", "\"*a**\""},
        {"**a*", "\"**a*\""},
        {"**two\nlines**", "B\"two\nlines\""},
        {"*not\nitalic*", "\"*not\nitalic*\""},
        {"x <u>**a**</u> y", "\"x \" BU\"a\" \" y\""},
        {"**a <u>b</u> c**", "B\"a \" BU\"b\" B\" c\""},
        {"<u>a</u> and <u>b</u>", "U\"a\" \" and \" U\"b\""},
        {"<u>open only", "\"<u>open only\""},
        {"close only</u>", "\"close only</u>\""},
        {"<U>upper</U>", "\"<U>upper</U>\""},
        {"**a <u>b** c</u>", "\"**a \" U\"b** c\""},
        {"2 * 3 * 4", "\"2 \" I\" 3 \" \" 4\""},
    };
    for (const auto &[text, runs] : cases)
        EXPECT_EQ(describe(split_inline_markup(QString::fromUtf8(text))), QString::fromUtf8(runs)) << text;
}

TEST(InlineMarkup, TagsOfStyles) {
    EXPECT_EQ(inline_style_tags(INLINE_BOLD | INLINE_UNDERLINE),
              (QStringList{QStringLiteral("markup_bold"), QStringLiteral("markup_underline")}));
    EXPECT_TRUE(inline_style_tags(INLINE_PLAIN).isEmpty());
}
