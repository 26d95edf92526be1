/*
 * Checks the book list's logic without a window: sorting, moving, removing and adding entries, the
 * label lookups and the measurement question's text. Most cases are small tables run through one
 * loop, with the expected order written out in full. Positions passed to the list are zero-based
 * rows, unlike the numbers printed in its lines.
 */
#include "eklo_problems/problem_book_dialog/book_list.h"

#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace eklo::problems::problem_book {
namespace {

// A database row reduced to its id and the one field under test.
QVariantMap row(qint64 id, const QString &field, const QVariant &value) { return {{"problem_id", id}, {field, value}}; }

TEST(SortProblemIds, KnownValuesByAStableSortThenTheMissingInListOrder) {
    struct Case {
        const char *what;
        QString field;
        QList<QVariantMap> rows;
        bool descending;
        QList<qint64> expected;
    };
    // Ids 5 and 9 tie at 1200, which shows whether the sort is stable, and the rating 0 of id 2
    // counts as missing.
    const QList<QVariantMap> ratings{row(5, "rating", 1200), row(2, "rating", 0), row(9, "rating", 1200),
                                     row(4, "rating", 800)};
    // Both "Unknown" and an empty group count as missing, so ids 5 and 9 stay last in either
    // direction.
    const QList<QVariantMap> groups{row(5, "difficulty_group", "Unknown"), row(2, "difficulty_group", "Expert"),
                                    row(9, "difficulty_group", ""), row(4, "difficulty_group", "Beginner")};
    // Trimmed and without case, ids 2 and 4 are equal and keep their list order, ahead of "beta";
    // the empty title goes last.
    const QList<QVariantMap> titles{row(5, "title", " beta "), row(2, "title", "Alpha"), row(9, "title", ""),
                                    row(4, "title", "alpha")};
    // Descending reverses the values but not the ties: ratings give 5, 9, 4 and then the missing
    // 2, not 9, 5, 4, 2.
    const Case cases[] = {
        {"ratings ascending", "rating", ratings, false, {4, 5, 9, 2}},
        {"ratings descending", "rating", ratings, true, {5, 9, 4, 2}},
        {"groups ascending", "difficulty_group", groups, false, {4, 2, 5, 9}},
        {"groups descending", "difficulty_group", groups, true, {2, 4, 5, 9}},
        {"titles, case and blanks ignored", "title", titles, false, {2, 4, 5, 9}},
        {"an id without a row is missing",
         "stone_count",
         {row(9, "stone_count", 3), row(4, "stone_count", 1)},
         false,
         {4, 9, 5, 2}},
        {"rows without an id are ignored", "problem_id", {{{"rating", 5}}}, true, {5, 2, 9, 4}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sort_problem_ids({5, 2, 9, 4}, c.rows, c.field, c.descending), c.expected) << c.what;
    }
    // Texts compare by code point: "Z" before "a", "é" after "z".
    EXPECT_EQ(sort_problem_ids({1, 2, 3}, {row(1, "sources", "é"), row(2, "sources", "z"), row(3, "sources", "Z")},
                               "sources"),
              (QList<qint64>{2, 3, 1}));
    EXPECT_EQ(sort_field_for_label("Solution count"), "solution_variations_count");
    // An unknown label falls back to the rating field.
    EXPECT_EQ(sort_field_for_label("Nothing"), "rating");
}

TEST(BookList, LinesMovesRemovalsAndAdditions) {
    // Only id 12 has chosen answers; the others are listed with answer 1.
    BookList list{{11, 12, 13, 14}, {{12, {3, 1}}}, {}};
    EXPECT_EQ(list.lines(101), (QStringList{"101. Problem DB #11  [answers: 1]", "102. Problem DB #12  [answers: 3, 1]",
                                            "103. Problem DB #13  [answers: 1]", "104. Problem DB #14  [answers: 1]"}));
    struct Move {
        QList<int> selected;
        int direction;
        QList<qint64> ids;
        QList<int> now_selected;
    };
    // A, B, C, D: C and D up together; A and B at the top stay; D down at the edge stays.
    const Move moves[] = {{{2, 3}, -1, {11, 13, 14, 12}, {1, 2}},
                          {{0, 1}, -1, {11, 12, 13, 14}, {0, 1}},
                          {{1, 3}, 1, {11, 13, 12, 14}, {2, 3}},
                          {{}, 1, {11, 12, 13, 14}, {}}};
    for (const Move &m : moves) {
        // Each move works on a fresh copy, so the cases do not build on one another. In the third,
        // 12 steps below 13 while 14, already last, stays and remains selected.
        BookList l = list;
        EXPECT_EQ(l.move(m.selected, m.direction), m.now_selected);
        EXPECT_EQ(l.problem_ids, m.ids);
    }
    BookList edge = list;
    // The selection is given as 3, 1, yet the entries arrive at the top in list order, 12 before
    // 14.
    EXPECT_EQ(edge.move_to_edge({3, 1}, true), (QList<int>{0, 1}));
    EXPECT_EQ(edge.problem_ids, (QList<qint64>{12, 14, 11, 13}));
    // Continues from the result above: 12, now first, goes to the end.
    EXPECT_EQ(edge.move_to_edge({0}, false), (QList<int>{3}));
    EXPECT_EQ(edge.problem_ids, (QList<qint64>{14, 11, 13, 12}));
    BookList five{{1, 2, 3, 4, 5}, {}, {}};
    // The entry is named by its row and the target by a one-based position, so row 1 sent to
    // position 5 ends at row 4.
    EXPECT_EQ(five.move_to_position(1, 5), 4);
    EXPECT_EQ(five.problem_ids, (QList<qint64>{1, 3, 4, 5, 2}));

    // Removal takes the answers and the overrides "{id}:…", not those of an id that merely begins alike.
    BookList r{{12, 123, 7}, {{12, {2}}, {123, {1}}}, {{"12:1", {}}, {"12:3", {}}, {"123:1", {}}, {"7:12", {}}}};
    // The argument is a row, not an id: row 0 holds problem 12. The override "7:12" stays because
    // 12 is its answer number there.
    r.remove({0});
    EXPECT_EQ(r.problem_ids, (QList<qint64>{123, 7}));
    EXPECT_FALSE(r.selected_solution_variations.contains(12));
    EXPECT_EQ(r.solution_viewport_overrides.keys(), (QStringList{"123:1", "7:12"}));

    BookList a{{8}, {}, {}};
    // The result holds the rows of the new entries; the repeated 3 and the existing 8 add none.
    EXPECT_EQ(a.add({3, 3, 8}), QList<int>{1});
    EXPECT_EQ(a.problem_ids, (QList<qint64>{8, 3}));
    a.clear();
    EXPECT_TRUE(a.problem_ids.isEmpty());
}

TEST(BookList, FirstNumberAreaAndTheMeasurementQuestion) {
    EXPECT_EQ(first_problem_number(""), 1);
    EXPECT_EQ(first_problem_number("0"), 1);
    EXPECT_EQ(first_problem_number("101"), 101);
    EXPECT_EQ(area_code_for_label("Corner - bottom left"), "corner");
    EXPECT_EQ(area_code_for_label("Side - bottom"), "side");
    EXPECT_EQ(area_code_for_label("Full board"), "full_board");
    QJsonArray many;
    // Fourteen ids exceed the twelve that the question spells out, so the text ends in "and 2
    // more".
    for (int i = 1; i <= 14; ++i) many.append(i);
    const QJsonObject result{
        {"width", 11}, {"height", 9}, {"width_problem_ids", QJsonArray{2, 3}}, {"height_problem_ids", many}};
    EXPECT_EQ(measurement_question(14, result),
              "Problems measured: 14\n\nMaximum width: 11 — #2, #3\nMaximum height: 9 — #1, #2, #3, #4, #5, #6, #7, "
              "#8, #9, #10, #11, #12 and 2 more\n\nCombined size for the whole list: 11 × 9\n\n"
              "Apply this size to Problem diagrams?");
}

} // namespace
} // namespace eklo::problems::problem_book
