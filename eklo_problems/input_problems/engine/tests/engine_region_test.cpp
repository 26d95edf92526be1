/*
 * Checks the arithmetic that turns stones or typed corners into the rectangle an engine move is
 * kept to, and that rectangle into GTP vertices. A region is written here as left column, top row,
 * width, height and a flag that is true when it covers less than the whole board. Columns and rows
 * count from 1 at the top left, while GTP rows count from the bottom.
 */
#include "eklo_problems/input_problems/engine/engine_region.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

BoardStones board_with(int w, int h, std::initializer_list<go::Point> black) {
    BoardStones board(w, h);
    for (const go::Point &p : black) board.set(p.x, p.y, go::Color::Black);
    return board;
}

TEST(EngineRegion, AutoIsTheStonesBoxGrownByOneLineAndClampedToTheBoard) {
    // Stones in the lower-right corner of 19 x 19.
    const BoardStones corner = board_with(19, 19, {{15, 16}, {18, 19}, {17, 17}});
    // Columns 15 to 18 and rows 16 to 19 grow to 14 to 19 and 15 to 20; row 20 is cut back to 19,
    // which leaves 6 columns and 5 rows.
    EXPECT_EQ(calc_auto_region(corner), (EngineRegion{14, 15, 6, 5, true}));
    EXPECT_EQ(calc_auto_region(BoardStones(19, 19)), (EngineRegion{1, 1, 19, 19, false})); // no stones
    EXPECT_EQ(calc_auto_region(board_with(3, 3, {{2, 2}})), (EngineRegion{1, 1, 3, 3, false}));
}

TEST(EngineRegion, ManualCornersAreClampedAndACornerBelowTheOtherCollapsesOntoIt) {
    struct Case {
        int fx, fy, tx, ty;
        EngineRegion expected;
    };
    // Both ends count, so 5 to 9 is 5 wide. An end corner at 4 with the start at 10 is raised to
    // 10, which gives a size of 1 instead of -5.
    for (const Case &c : {Case{5, 5, 9, 9, {5, 5, 5, 5, true}}, Case{0, -3, 40, 40, {1, 1, 19, 19, false}},
                          Case{10, 10, 4, 4, {10, 10, 1, 1, true}}, Case{1, 1, 19, 12, {1, 1, 19, 12, true}}}) {
        const QVariantMap settings{
            {"manual_from_x", c.fx}, {"manual_from_y", c.fy}, {"manual_to_x", c.tx}, {"manual_to_y", c.ty}};
        EXPECT_EQ(calc_manual_region(settings, 19, 19), c.expected)
            << c.fx << ',' << c.fy << ' ' << c.tx << ',' << c.ty;
    }
    EXPECT_EQ(region_for_mode("full", {}, board_with(19, 19, {{3, 3}})), (EngineRegion{1, 1, 19, 19, false}));
}

TEST(EngineRegion, TouchesAnEdgeByAnyOfItsSides) {
    EXPECT_TRUE((EngineRegion{14, 15, 6, 5, true}).touches_edge(19, 19));
    EXPECT_FALSE((EngineRegion{5, 5, 5, 5, true}).touches_edge(19, 19));
    EXPECT_TRUE((EngineRegion{5, 1, 5, 5, true}).touches_edge(19, 19));
}

TEST(EngineRegion, VerticesClampTheColumnAndCountRowsFromTheBottom) {
    EXPECT_EQ(to_gtp_vertex(4, 4, 19, 19), "D16");
    EXPECT_EQ(to_gtp_vertex(0, 1, 9, 13), "A13");
    // GTP letters leave out I, so Z is column 25, and column 30 is clamped to it.
    EXPECT_EQ(to_gtp_vertex(30, 1, 30, 19), "Z19");
}

TEST(EngineRegion, AllowedMovesAreTheRegionsEmptyPointsOnTheEngineBoard) {
    const BoardStones board = board_with(19, 19, {{18, 18}});
    const EngineRegion region{17, 17, 3, 3, true};
    // The whole board: board points, row by row from the top.
    EXPECT_EQ(allowed_moves_tokens(board, region, false, 19, 19),
              (QStringList{"R3", "S3", "T3", "R2", "T2", "R1", "S1", "T1"}));
    // The region board: points of a 3 x 3 board.
    EXPECT_EQ(allowed_moves_tokens(board, region, true, 3, 3),
              (QStringList{"A3", "B3", "C3", "A2", "C2", "A1", "B1", "C1"}));
    EXPECT_EQ(allowed_moves_tokens(board, EngineRegion{1, 1, 19, 19, false}, false, 19, 19), std::nullopt);
    // The region's one point holds a stone: the result is no list at all, not an empty one, just
    // as for the whole board above.
    EXPECT_EQ(allowed_moves_tokens(board, EngineRegion{18, 18, 1, 1, true}, false, 19, 19), std::nullopt);
}

} // namespace
} // namespace eklo::problems::input
