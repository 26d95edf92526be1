/*
 * Feeds flat lists of parts to contents_rows and checks the parent index worked out for each row,
 * along with the fallbacks for missing or unreadable titles, pages and levels.
 */
#include "eklo_reader/ui/books/contents_rows.h"

#include <gtest/gtest.h>

using namespace eklo::reader;

TEST(ContentsRows, LevelsNestUnderTheNearestShallowerRow) {
    const QList<QVariantMap> parts{
        {{"part_name", "Part I"}, {"n_page", 1}, {"level", 1}},
        {{"Part_Name", "Deep first"}, {"N_Page", "3"}, {"Level", 3}}, // nothing at level 2: under Part I
        {{"name", "Chapter 1"}, {"num_page", 5}, {"level", 2}},
        {{"part_name", "Section 1.1"}, {"n_page", "12a"}, {"level", 3}},
        {{"part_name", ""}, {"level", "x"}}, // untitled, level 1
        {{"part_name", "Chapter 2"}, {"n_page", 20}, {"level", 2}},
        {{"part_name", "Section after reset"}, {"n_page", 21}, {"level", 3}},
    };
    const QList<ContentsRow> rows = contents_rows(parts);
    ASSERT_EQ(rows.size(), 7);
    // Row 2 (level 2) forgets the level 3 row before it, so row 3 goes under row 2. The unreadable
    // level of row 4 becomes 1 and clears all deeper levels, so row 5 goes under row 4 and row 6
    // under row 5.
    const QList<int> parents{-1, 0, 0, 2, -1, 4, 5};
    for (int i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].parent, parents[i]) << i;
    EXPECT_EQ(rows[1].page, 3);
    EXPECT_EQ(rows[3].page_text, "12a");
    EXPECT_FALSE(rows[3].page);
    EXPECT_EQ(rows[4].title, "Untitled");
    EXPECT_EQ(rows[4].level, 1);
    EXPECT_FALSE(rows[4].page);
    EXPECT_TRUE(contents_rows({}).isEmpty());
}

// A level skipped in the middle of the book keeps the row inside its section, whatever came before.
TEST(ContentsRows, ASkippedLevelStaysInItsSection) {
    const QList<QVariantMap> parts{
        {{"part_name", "Part I"}, {"level", 1}},    {{"part_name", "Chapter 1"}, {"level", 2}},
        {{"part_name", "Part II"}, {"level", 1}},   {{"part_name", "Deep in II"}, {"level", 3}},
        {{"part_name", "Chapter 2"}, {"level", 2}}, {{"part_name", "Deep in 2"}, {"level", 4}},
        {{"part_name", "Top again"}, {"level", 1}},
    };
    QList<int> parents;
    for (const ContentsRow &row : contents_rows(parts)) parents << row.parent;
    // Row 3 goes under row 2, not row 1: Part II made the map forget the earlier level 2 row.
    EXPECT_EQ(parents, (QList<int>{-1, 0, -1, 2, 2, 4, -1}));
}
