/*
 * Checks both directions between a line and its style: the style and prefix length read from a
 * line, and the canonical prefix written for a style id.
 */
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/errors.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::book_text_styles;

namespace {

TEST(ParagraphStyle, PrefixesOfALine) {
    // The length covers the marker and all blanks after it: "[D2]" and two tabs make 6, "##" with
    // a tab and a space makes 4. A marker without a blank after it, even alone on the line, is
    // Body text with length 0.
    const struct {
        const char *line;
        const char *style;
        int length;
    } cases[] = {
        {"[H0] Title", "H0", 5},      {"[D2]\t\tDiagram 3", "D2", 6},
        {"[TOC6] x", "TOC6", 7},      {"# One", "H1", 2},
        {"###### Six", "H6", 7},      {"##\t Two", "H2", 4},
        {"> quoted", "Note", 2},      {">\tquoted", "Note", 2},
        {"plain text", "Body", 0},    {"[H7] seven", "Body", 0},
        {"[h1] lower", "Body", 0},    {"[D4] four", "Body", 0},
        {"[TOC0] zero", "Body", 0},   {"[H1]no blank", "Body", 0},
        {"####### seven", "Body", 0}, {"#no blank", "Body", 0},
        {">no blank", "Body", 0},     {" # indented", "Body", 0},
        {"[H1]", "Body", 0},          {"", "Body", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(paragraph_style(QString::fromUtf8(c.line)), (LineStyle{c.style, c.length})) << c.line;
    }
}

TEST(ParagraphStyle, CanonicalPrefixesReadBackAsTheirStyle) {
    // Body, Note, H0 to H6, D0 to D3 and TOC1 to TOC6: 2 + 7 + 4 + 6.
    EXPECT_EQ(STYLE_IDS.size(), 19);
    EXPECT_EQ(STYLE_IDS.first(), QString("Body"));
    EXPECT_EQ(STYLE_IDS.last(), QString("TOC6"));
    EXPECT_EQ(style_prefix("Body"), QString());
    EXPECT_EQ(style_prefix("Note"), QString("> "));
    EXPECT_EQ(style_prefix("H0"), QString("[H0] "));
    EXPECT_EQ(style_prefix("H3"), QString("### "));
    EXPECT_EQ(style_prefix("D2"), QString("[D2] "));
    EXPECT_EQ(style_prefix("TOC1"), QString("[TOC1] "));
    // A style whose prefix is not read back as itself would change when a line is written and read
    // again.
    for (const QString &id : STYLE_IDS) {
        const QString prefix = style_prefix(id);
        EXPECT_EQ(paragraph_style(prefix + "text"), (LineStyle{id, prefix.size()})) << id.toStdString();
    }
    // Ids are case-sensitive, and a prefix such as "[H1]" is no id.
    for (const char *bad : {"body", "H7", "D4", "TOC7", "", "[H1]"}) {
        try {
            style_prefix(bad);
            ADD_FAILURE() << bad;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), QString("Unknown paragraph style"));
        }
    }
}

} // namespace
