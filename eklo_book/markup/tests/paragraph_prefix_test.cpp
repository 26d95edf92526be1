/*
 * Pins the heading levels: one hash gives 1 and three give 3, while four hashes or a missing space
 * give 0.
 */
#include "eklo_book/markup/paragraph_prefix.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::markup;

TEST(ParagraphPrefix, ReadersOwnHeadingLevels) {
    EXPECT_EQ(markdown_heading_level(QStringLiteral("# a")), 1);
    EXPECT_EQ(markdown_heading_level(QStringLiteral("### a")), 3);
    EXPECT_EQ(markdown_heading_level(QStringLiteral("#### a")), 0);
    EXPECT_EQ(markdown_heading_level(QStringLiteral("#a")), 0);
}
