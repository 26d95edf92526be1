/*
 * Checks the label's optional parts and that equality compares fields, an absent name differing
 * from an empty one.
 */
#include "eklo_reader/utils/page_diagram.h"

#include <gtest/gtest.h>

using eklo::reader::PageDiagram;

TEST(PageDiagram, DisplayLabelCases) {
    struct Case {
        PageDiagram diagram;
        const char *label;
    };
    // The last row's name is present but null, and must add no dash, just like an absent one.
    const Case cases[] = {
        {{12, 0, std::nullopt}, "Dia 12"},
        {{12, 2, std::nullopt}, "Dia 12 | var 2"},
        {{12, 0, QString("Ladder")}, "Dia 12 \u2013 Ladder"},
        {{7, 1, QString("Answer")}, "Dia 7 | var 1 \u2013 Answer"},
        {{0, 0, std::nullopt}, "New diagram"},
        {{0, 3, QString()}, "New diagram | var 3"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.diagram.display_label(), QString::fromUtf8(c.label));
}

TEST(PageDiagram, EqualityIsByFields) {
    // The outer parentheses keep the commas within the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((PageDiagram{3, 1, QString("a")}), (PageDiagram{3, 1, QString("a")}));
    EXPECT_NE((PageDiagram{3, 1, QString("a")}), (PageDiagram{3, 0, QString("a")}));
    EXPECT_NE((PageDiagram{3, 1, std::nullopt}), (PageDiagram{3, 1, QString("")}));
}
