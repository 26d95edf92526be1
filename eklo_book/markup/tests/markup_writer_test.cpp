/*
 * Checks the functions that write page markup: tokens they build must be read back by the page
 * scanner, and neighbouring emphasis spans must merge without touching text that only looks like
 * emphasis.
 */
#include "eklo_book/markup/markup_writer.h"

#include "eklo_book/markup/page_tokens.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::markup;

TEST(MarkupWriter, TokensReadBack) {
    // The at sign inside the label is dropped, as it would end the token early. The space between
    // the two tokens comes back as a token too, so the link is at index 2.
    const auto tokens = scan_page_tokens(diagram_token(3, QStringLiteral("Dia. 3 @x")) + QLatin1Char(' ') +
                                         page_link_token(12));
    ASSERT_EQ(tokens.size(), 3);
    EXPECT_EQ(tokens[0].kind, PageToken::Kind::Diagram);
    EXPECT_EQ(tokens[0].label, QStringLiteral("Dia. 3 x"));
    EXPECT_EQ(tokens[2].number, 12);
    EXPECT_EQ(go_mark_token(QStringLiteral("WHITE_TRIANGLE")), QStringLiteral("@GOMARK:WHITE_TRIANGLE@"));
}

// Spans merge when they use the same marker and have just blanks between them; the blanks, be they
// two spaces, a tab or a no-break space, become one space. A line break, a comma or nothing at all
// between them prevents it, and code, diagram labels and escaped stars are left alone.
TEST(MarkupWriter, EmphasisMerge) {
    const std::pair<const char *, const char *> cases[] = {
        {"**a** **b**", "**a b**"},
        {"**a**  **b**", "**a b**"},
        {"**a** **b** **c**", "**a b c**"},
        {"*a*\t*b*", "*a b*"},
        {"__a__\u00A0__b__", "__a b__"},
        {"**a** *b*", "**a** *b*"},
        {"**a****b**", "**a****b**"},
        {"**a**\n**b**", "**a**\n**b**"},
        {"**a**, **b**", "**a**, **b**"},
        {"`**a** **b**`", "`**a** **b**`"},
        {"```\n**a** **b**\n```", "```\n**a** **b**\n```"},
        {"@DIAGRAM1:**a** **b**@", "@DIAGRAM1:**a** **b**@"},
        {"\\**a** **b**", "\\**a** **b**"},
        {"**a\\** **b**", "**a\\** **b**"},
        {"x **a** **b** y *c* *d*", "x **a b** y *c d*"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(merge_emphasis_spans(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}
