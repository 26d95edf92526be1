/*
 * Checks the pure functions behind the continuation list: place labels, two-character coordinates,
 * ordering with its filter, label fonts and table names. Expected values are written out as tables
 * of cases, so no database or window is needed. The ordering test builds its larger list through
 * the coordinate function, so it also depends on that one working.
 */
#include "eklo_study/modes/fuseki_continuations.h"

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {

// A label is the letter at place % 26, followed by place / 26 when that is not zero: 77 gives Z
// (25) and 2, so "Z2". A negative place has no label.
TEST(FusekiContinuations, PlaceLabels) {
    struct Case {
        int place;
        const char *label;
    };
    for (const Case &c : std::initializer_list<Case>{
             {0, "A"}, {25, "Z"}, {26, "A1"}, {27, "B1"}, {51, "Z1"}, {52, "A2"}, {77, "Z2"}, {78, "A3"}, {-1, ""}})
        EXPECT_EQ(fuseki_place_label(c.place), c.label) << c.place;
}

// The column comes first, then the row, each counted through 1-9 and A-J from zero: "4G" is column
// 3 and row 9 + 6 = 15. Zero, K, lower case and any length but two give no point.
TEST(FusekiContinuations, CompactCoordinates) {
    struct Case {
        const char *coord;
        std::optional<std::pair<int, int>> point;
    };
    for (const Case &c : std::initializer_list<Case>{{"11", std::pair{0, 0}},
                                                     {"J1", std::pair{18, 0}},
                                                     {"4G", std::pair{3, 15}},
                                                     {"00", std::nullopt},
                                                     {"K1", std::nullopt},
                                                     {"1", std::nullopt},
                                                     {"111", std::nullopt},
                                                     {"a1", std::nullopt},
                                                     {"", std::nullopt}})
        EXPECT_EQ(fuseki_point(c.coord), c.point) << c.coord;
    for (int x : {0, 9, 18})
        for (int y : {0, 4, 18}) EXPECT_EQ(fuseki_point(fuseki_coord(x, y)), std::pair(x, y));
    // One step off either edge gives an empty string, which fuseki_point in turn refuses.
    EXPECT_EQ(fuseki_coord(19, 0), "");
    EXPECT_EQ(fuseki_coord(0, -1), "");
}

// The numbers in each child are its games and Black's wins, so id 2 has 12 / 30 = 0.4.
TEST(FusekiContinuations, OrderAndFilter) {
    // Sibling order: ids 1..5.
    const QList<FusekiContinuation> children = {
        {1, "44", 10, 4}, {2, "G4", 30, 12}, {3, "4G", 10, 8}, {4, "GG", 0, 0}, {5, "33", 30, 18}};
    const auto ids = [](const QList<FusekiContinuation> &list) {
        QList<qint64> out;
        for (const auto &c : list) out << c.move_id;
        return out;
    };
    // Equal games keep sibling order; a child without games is left out.
    EXPECT_EQ(ids(order_continuations(children, false, "all")), QList<qint64>({2, 5, 1, 3}));
    // By win rate: 0.8, 0.6, 0.4, 0.4 (equal rates in sibling order).
    EXPECT_EQ(ids(order_continuations(children, true, "all")), QList<qint64>({3, 5, 1, 2}));

    QList<FusekiContinuation> many;
    // Games fall from 100 to 74, so the list starts in its final order and the filter alone
    // decides the result. Child 19 wraps to column 0 of the second row.
    for (int i = 0; i < 27; ++i) many.append({i + 1, fuseki_coord(i % 19, i / 19), 100 - i, 0});
    struct Case {
        const char *filter;
        qsizetype kept;
    };
    // An unknown filter keeps the whole list, like "all".
    for (const Case &c : std::initializer_list<Case>{{"top10", 10}, {"top20", 20}, {"all", 27}, {"other", 27}})
        EXPECT_EQ(order_continuations(many, false, c.filter).size(), c.kept) << c.filter;
    // Twelve children cut to ten must lose the two with the fewest games, ids 11 and 12.
    EXPECT_EQ(order_continuations(many.mid(0, 12), false, "top10").last().move_id, 10);
}

TEST(FusekiContinuations, LabelFontsAndTableNames) {
    const FusekiLabelFonts at24 = fuseki_label_fonts(24);
    EXPECT_EQ(at24.single, 10);
    EXPECT_EQ(at24.letter, 9);
    EXPECT_EQ(at24.number, 5);
    EXPECT_EQ(fuseki_table_name("", "fuseki"), "fuseki");
    // The prefix brings its own underscore; nothing is put between it and the table name.
    EXPECT_EQ(fuseki_table_name("sb2_", "fusekiingames"), "sb2_fusekiingames");
}

} // namespace
