/*
 * Checks the prefix functions against each other and against fixed examples. A table of lines pins
 * what paragraph_style() accepts and how long a prefix it reports, then every id of style_ids() is
 * written by style_prefix() and read back. The heading level function is tested separately, at its
 * limit of three hashes.
 */
#include "eklo_reader/ui/markup/paragraph_prefix.h"

#include "eklo_core/errors.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::reader;

TEST(ParagraphPrefix, StylesOfLines)
{
    // The length takes in the white space: "[TOC6]" has 6 characters and two tabs make 8. Lower
    // case, a number out of range or a missing space turns the line into Body with length 0.
    const std::tuple<const char *, const char *, int> cases[] = {
        {"plain", "Body", 0},
        {"[H0] Title", "H0", 5},
        {"[TOC6]\t\tx", "TOC6", 8},
        {"[D3]  x", "D3", 6},
        {"[h1] x", "Body", 0},
        {"[H7] x", "Body", 0},
        {"[H1]x", "Body", 0},
        {"# One", "H1", 2},
        {"###### Six", "H6", 7},
        {"####### Seven", "Body", 0},
        {"#NoSpace", "Body", 0},
        {">  Note", "Note", 3},
        {">Note", "Body", 0},
    };
    for (const auto &[line, style, length] : cases)
        EXPECT_EQ(paragraph_style(QString::fromUtf8(line)),
                  (ParagraphPrefix{QString::fromUtf8(style), length})) << line;
}

TEST(ParagraphPrefix, CanonicalPrefixesReadBack)
{
    // Runs over the list itself, so an id added there without a matching pattern fails here.
    for (const QString &id : style_ids()) {
        const QString prefix = style_prefix(id);
        EXPECT_EQ(paragraph_style(prefix + QStringLiteral("text")),
                  (ParagraphPrefix{id, int(prefix.size())})) << id.toStdString();
    }
    EXPECT_EQ(style_prefix(QStringLiteral("D2")), QStringLiteral("[D2] "));
    EXPECT_EQ(style_prefix(QStringLiteral("H3")), QStringLiteral("### "));
    EXPECT_THROW(style_prefix(QStringLiteral("H9")), eklo::core::ValueError);
}

TEST(ParagraphPrefix, ReadersOwnHeadingLevels)
{
    EXPECT_EQ(markdown_heading_level(QStringLiteral("# a")), 1);
    EXPECT_EQ(markdown_heading_level(QStringLiteral("### a")), 3);
    EXPECT_EQ(markdown_heading_level(QStringLiteral("#### a")), 0);
    EXPECT_EQ(markdown_heading_level(QStringLiteral("#a")), 0);
}
