/*
 * Checks the geometry behind the automatic move points on small positions with fixed expected
 * answers. The tests go from the whole to the parts: first compute_allowed_for_gap with the method
 * it reports, then the choice of side and corner, the convex hull with its crossings, the corner
 * polygon, the point-in-polygon tests and the raster. The last test feeds odd boards through
 * task_region_bounds into compute_allowed_for_gap and checks only general rules, not exact points.
 * The tests share helpers but no state, so they can run in any order.
 */
#include "eklo_problems/input_problems/engine/auto_points_geometry.h"
#include "eklo_problems/input_problems/engine/move_region.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

using go::Color;
using go::Point;
using Points = std::set<Point>;

// White goes in after black, so a point in both lists ends up white. Points are (column, row),
// counted from 1 at the top left.
BoardStones board_of(int w, int h, std::initializer_list<Point> black, std::initializer_list<Point> white = {}) {
    BoardStones board(w, h);
    for (const Point &p : black) board.set(p.x, p.y, Color::Black);
    for (const Point &p : white) board.set(p.x, p.y, Color::White);
    return board;
}

const char *method_name(AutoPointsMethod m) {
    switch (m) {
    case AutoPointsMethod::Corner: return "corner";
    case AutoPointsMethod::Side: return "side";
    case AutoPointsMethod::Hull: return "hull";
    case AutoPointsMethod::Raster: return "raster";
    }
    return "?";
}

TEST(AutoPointsGeometry, WorkedProblemsGiveTheirMethodAndPoints) {
    struct Case {
        const char *what;
        BoardStones board;
        TaskRect task;
        AutoPointsMethod method;
        Points expected;
    };
    // The task is the stones' bounding box with one line added on each side, cut off at the
    // board's edge: stones in columns 1 to 4 and rows 1 to 4 give {1, 1, 5, 5}. The last check of
    // the loop holds the cases to this.
    const Case cases[] = {
        {"top-left corner problem",
         board_of(19, 19, {{2, 2}, {3, 2}, {1, 3}, {1, 4}}, {{4, 1}, {4, 2}, {2, 3}, {3, 3}, {2, 4}}),
         {1, 1, 5, 5},
         AutoPointsMethod::Corner,
         {{1, 1}, {2, 1}, {3, 1}, {1, 2}}},
        {"left-side problem",
         board_of(19, 19, {{1, 9}, {2, 10}, {1, 11}, {2, 11}}, {{3, 8}, {2, 9}, {3, 9}, {4, 10}, {3, 11}, {3, 12}}),
         {1, 7, 5, 13},
         AutoPointsMethod::Side,
         {{1, 8}, {2, 8}, {1, 10}, {3, 10}, {1, 12}, {2, 12}}},
        {"7 x 7: top-left and bottom-left tie, the top-left is taken",
         board_of(7, 7, {{2, 2}, {2, 6}, {3, 4}}),
         {1, 1, 4, 7},
         AutoPointsMethod::Corner,
         {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 1}, {2, 3}, {2, 4}, {2, 5}, {3, 1}, {3, 2}, {3, 3}}},
        {"top-right corner: the path past the corner has the larger value",
         board_of(19, 19, {{16, 2}, {17, 2}, {19, 3}, {19, 4}}, {{17, 1}, {18, 2}, {17, 3}, {18, 3}, {18, 4}}),
         {15, 1, 19, 5},
         AutoPointsMethod::Corner,
         {{16, 1}, {18, 1}, {19, 1}, {19, 2}}},
        {"three collinear stones in the middle: the points between them",
         board_of(19, 19, {{8, 10}, {10, 10}, {12, 10}}),
         {7, 9, 13, 11},
         AutoPointsMethod::Hull,
         {{9, 10}, {11, 10}}},
    };
    for (const Case &c : cases) {
        // No case expects Raster, so a call that left the method unwritten would fail.
        AutoPointsMethod method = AutoPointsMethod::Raster;
        const AutoPointsCandidate got = compute_allowed_for_gap(c.board, c.task, 0, &method);
        EXPECT_STREQ(method_name(method), method_name(c.method)) << c.what;
        EXPECT_EQ(got.allowed, c.expected) << c.what;
        EXPECT_FALSE(got.boundary.empty()) << c.what;
        // The task region the auto mode gives these positions is the one used here.
        EXPECT_EQ(task_region_bounds(c.board, {}), c.task) << c.what;
    }
}

TEST(AutoPointsGeometry, AnchorsFollowTheDistancesNearCountsAndTheTieOrder) {
    struct Case {
        const char *what;
        BoardStones board;
        TaskRect task;
        std::optional<BoardSide> side;
        std::optional<BoardCorner> corner;
    };
    // The distance is counted from the task, not from the stone: a stone in column 3 has a task
    // from column 2, which is 1 away from the left edge. In the last case the task touches all
    // four edges, so touching alone settles nothing, and the side with the stones is expected.
    const Case cases[] = {
        {"middle: nothing", board_of(19, 19, {{10, 10}}), {9, 9, 11, 11}, std::nullopt, std::nullopt},
        {"at distance 1 from the left", board_of(19, 19, {{3, 10}}), {2, 9, 4, 11}, BoardSide::Left, std::nullopt},
        {"bottom-right corner",
         board_of(19, 19, {{18, 18}}),
         {17, 17, 19, 19},
         BoardSide::Right,
         BoardCorner::BottomRight},
        {"7 x 7 tie", board_of(7, 7, {{2, 2}, {2, 6}, {3, 4}}), {1, 1, 4, 7}, BoardSide::Left, BoardCorner::TopLeft},
        {"a whole column: top-right wins the corner tie",
         board_of(5, 5, {{5, 1}, {5, 5}}),
         {1, 1, 5, 5},
         BoardSide::Right,
         BoardCorner::TopRight},
    };
    for (const Case &c : cases) {
        const EdgeAnchor a = anchor_of(c.board, c.task);
        EXPECT_EQ(a.side, c.side) << c.what;
        EXPECT_EQ(a.corner, c.corner) << c.what;
    }
}

TEST(AutoPointsGeometry, TheHullKeepsPointsOnStraightEdgesAndRunsOutAndBackOverALine) {
    // Over collinear points the outline goes out and comes back, so the middle point appears twice
    // and each end once.
    const auto hull = convex_hull({{1, 1}, {2, 1}, {3, 1}});
    EXPECT_EQ(hull, (std::vector<BoardPos>{{1, 1}, {2, 1}, {3, 1}, {2, 1}}));
    // A repeated input point counts once, and in the triangle below (10, 10) lies inside and drops
    // out.
    EXPECT_EQ(convex_hull({{4, 4}, {2, 2}, {4, 4}}), (std::vector<BoardPos>{{2, 2}, {4, 4}}));
    const auto triangle = convex_hull({{9, 9}, {11, 9}, {10, 11}, {10, 10}});
    EXPECT_EQ(triangle, (std::vector<BoardPos>{{9, 9}, {11, 9}, {10, 11}}));
    // Crossings of rows and columns: interpolated, and a flat edge only on its own line.
    EXPECT_EQ(hull_crossing(triangle, 10, true), 10.5);
    // Row 10 cuts the edge from (9, 9) to (10, 11) at 9.5 and the edge from (11, 9) to (10, 11) at
    // 10.5. The third argument picks the larger crossing when true and the smaller when false.
    EXPECT_EQ(hull_crossing(triangle, 10, false), 9.5);
    EXPECT_EQ(hull_crossing(triangle, 9, true), 11);
    EXPECT_EQ(hull_crossing(triangle, 12, true), std::nullopt);
    // The fourth argument swaps the axes: on column 10 the triangle runs from row 9 to its tip in
    // row 11, and the larger value is 11.
    EXPECT_EQ(hull_crossing(triangle, 10, true, true), 11);
    EXPECT_EQ(hull_crossing({{1, 1}}, 1, true), std::nullopt);
}

TEST(AutoPointsGeometry, TheCornerPolygonNeedsThreeHullPoints) {
    const BoardStones two = board_of(19, 19, {{2, 2}, {3, 2}});
    // Two stones give fewer than three hull points, so there is no polygon even this near the
    // corner.
    EXPECT_FALSE(_build_corner_poly(two, {1, 1, 4, 3}, BoardCorner::TopLeft));
    const BoardStones top_right = board_of(19, 19, {{16, 2}, {17, 2}, {19, 3}, {19, 4}},
                                           {{17, 1}, {18, 2}, {17, 3}, {18, 3}, {18, 4}});
    const auto c = _build_corner_poly(top_right, {15, 1, 19, 5}, BoardCorner::TopRight);
    ASSERT_TRUE(c);
    // The polygon hugs the corner: its boundary reaches the corner point itself.
    EXPECT_TRUE(std::any_of(c->boundary.begin(), c->boundary.end(), [](const Segment &s) {
        return s.first == BoardPos{19, 1} || s.second == BoardPos{19, 1};
    }));
}

TEST(AutoPointsGeometry, PolygonTestsTellTheBoundaryApart) {
    const std::vector<BoardPos> square{{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    struct Case {
        BoardPos p;
        bool strict, inclusive;
    };
    // The strict test is one-sided: (1, 1) and (2, 1) on the low edge count as inside, while (3,
    // 2) on the right edge does not. The inclusive test takes these boundary points and allows a
    // small tolerance, so 1e-10 past the edge in row 3 still counts.
    for (const Case &c : {Case{{2, 2}, true, true}, Case{{3, 2}, false, true}, Case{{1, 1}, true, true},
                          Case{{2, 1}, true, true}, Case{{4, 2}, false, false}, Case{{2, 3 + 1e-10}, false, true}}) {
        EXPECT_EQ(point_in_poly_strict(c.p, square), c.strict) << c.p.x << ',' << c.p.y;
        EXPECT_EQ(point_in_poly_inclusive(c.p, square), c.inclusive) << c.p.x << ',' << c.p.y;
    }
}

TEST(AutoPointsGeometry, TheRasterClosesGapsUpToTheGapLimit) {
    // Two stones two lines apart on a row: the point between them once the limit is at least 1.
    const BoardStones pair = board_of(19, 19, {{9, 9}, {11, 9}});
    const TaskRect task{8, 8, 12, 10};
    EXPECT_TRUE(raster_candidate(pair, task, 0).allowed.empty());
    // Higher limits must not add points: the two stones have nothing but (10, 9) between them.
    for (int gap : {1, 2, 3, 4}) EXPECT_EQ(raster_candidate(pair, task, gap).allowed, (Points{{10, 9}})) << gap;
    // A stone on the third line joins the edge only from limit 1 on, and only over an empty line.
    const BoardStones third = board_of(19, 19, {{3, 3}});
    EXPECT_TRUE(raster_candidate(third, {2, 2, 4, 4}, 0).allowed.empty());
    EXPECT_EQ(raster_candidate(third, {2, 2, 4, 4}, 1).allowed, (Points{{2, 3}, {3, 2}}));
    // One stone near a side: no polygon has three vertices, so the raster decides.
    AutoPointsMethod method = AutoPointsMethod::Corner;
    compute_allowed_for_gap(board_of(19, 19, {{3, 10}}), {2, 9, 4, 11}, 1, &method);
    EXPECT_STREQ(method_name(method), "raster");
}

TEST(AutoPointsGeometry, TheRasterReadsTheGivenPositionNotAnotherBoard) {
    // The given position alone decides the edge bars: a stone on the line to the edge blocks it.
    BoardStones blocked = board_of(19, 19, {{3, 3}, {2, 3}});
    const AutoPointsCandidate with_stone = raster_candidate(blocked, {1, 2, 4, 4}, 1);
    EXPECT_FALSE(with_stone.allowed.contains({2, 3}));
    // The same board object is changed between the calls, so an answer kept from the first one
    // would show up as two equal results.
    blocked.set(2, 3, Color::Empty);
    const AutoPointsCandidate without = raster_candidate(blocked, {1, 2, 4, 4}, 1);
    EXPECT_NE(with_stone.allowed, without.allowed);
}

TEST(AutoPointsGeometry, LargeAndSmallBoardsNeverFail) {
    struct Case {
        const char *what;
        BoardStones board;
    };
    const Case cases[] = {
        {"52 lines, a corner group", board_of(52, 52, {{50, 50}, {51, 49}, {49, 51}, {52, 48}})},
        {"2 x 2, one stone", board_of(2, 2, {{1, 1}})},
        {"1 x 1, empty", BoardStones(1, 1)},
        {"collinear on the edge", board_of(19, 19, {{1, 5}, {1, 6}, {1, 7}, {1, 8}})},
        {"a row along the left edge", board_of(19, 19, {{2, 5}, {2, 6}, {2, 7}})},
    };
    for (const Case &c : cases) {
        const TaskRect task = task_region_bounds(c.board, {});
        for (int gap = 0; gap <= 8; ++gap) {
            const AutoPointsCandidate got = compute_allowed_for_gap(c.board, task, gap);
            for (const Point &p : got.allowed) {
                EXPECT_EQ(c.board.at(p.x, p.y), Color::Empty) << c.what;
                EXPECT_TRUE(p.x >= 1 && p.y >= 1 && p.x <= c.board.width && p.y <= c.board.height) << c.what;
            }
        }
        EXPECT_NO_THROW(compute_move_region_auto_points(c.board, {})) << c.what;
    }
}

} // namespace
} // namespace eklo::problems::input
