/*
 * Checks which board points the engine may play on, given the stones and a map of settings. The
 * task rectangle comes first, from task_region_bounds; the move predicate then narrows it by mode,
 * and the auto_points mode takes its points from compute_move_region_auto_points. The border test
 * and the score of a candidate are also checked by themselves, with hand-made geometry. Tables of
 * cases run in one loop, where the failure text names the case. Coordinates count from 1 and
 * rectangles include both corners, and no state passes from one test to another.
 */
#include "eklo_problems/input_problems/engine/move_region.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace eklo::problems::input {
namespace {

using go::Color;
using go::Point;
using Points = std::set<Point>;

// White is set after black, so a point given in both lists would end up white.
BoardStones board_of(int w, int h, std::initializer_list<Point> black, std::initializer_list<Point> white = {}) {
    BoardStones board(w, h);
    for (const Point &p : black) board.set(p.x, p.y, Color::Black);
    for (const Point &p : white) board.set(p.x, p.y, Color::White);
    return board;
}

// Turns a predicate into the set of points it allows by asking it about each point of a w by h
// board, so that a failure prints points. Answers for points off the board are not looked at.
Points allowed_points(const MovePredicate &predicate, int w, int h) {
    Points out;
    for (int x = 1; x <= w; ++x)
        for (int y = 1; y <= h; ++y)
            if (predicate(x, y)) out.insert({x, y});
    return out;
}

// Both corners belong to the rectangle: (9, 9, 9, 9) is one point and (8, 8, 10, 10) is nine.
// Corners in reversed order would give an empty set, so callers pass the smaller values first.
Points rect_points(int x1, int y1, int x2, int y2) {
    Points out;
    for (int x = x1; x <= x2; ++x)
        for (int y = y1; y <= y2; ++y) out.insert({x, y});
    return out;
}

// Rounding to n / 100 gives the same double as a literal with two decimals, which is why the
// scores below can be compared with EXPECT_DOUBLE_EQ.
double round2(double v) { return std::round(v * 100) / 100; }

// Auto mode takes the box around the stones, adds a line on each side and cuts the result at the
// board. Stones on (1, 1) and (3, 2) give 0 to 4 by 0 to 3, which becomes (1, 1, 4, 3). Without
// stones there is no box, and the board itself is the answer.
TEST(TaskRegion, ModesGiveTheBoardTheManualBoundsOrTheStonesBoxGrownByOneLine) {
    struct Case {
        const char *what;
        QVariantMap settings;
        BoardStones board;
        TaskRect expected;
    };
    // A manual bound may be text, so "7" counts as 7. One unreadable bound drops the whole manual
    // rectangle and not just its own side: "three" with a to-value of 5 gives the full board, not
    // columns 1 to 5. A to-value of 0 follows the board's size on each axis, 13 and 9 on the 13 x
    // 9 board.
    const Case cases[] = {
        {"auto, empty board", {}, BoardStones(19, 19), {1, 1, 19, 19}},
        {"auto, one stone", {}, board_of(19, 19, {{10, 10}}), {9, 9, 11, 11}},
        {"auto, corner clamps", {}, board_of(19, 19, {{1, 1}, {3, 2}}), {1, 1, 4, 3}},
        {"full", {{"region_mode", "full"}}, board_of(19, 19, {{10, 10}}), {1, 1, 19, 19}},
        {"an unknown mode is auto", {{"region_mode", "wide"}}, board_of(19, 19, {{10, 10}}), {9, 9, 11, 11}},
        {"manual, reversed pairs swap",
         {{"region_mode", "manual"},
          {"manual_from_x", 12},
          {"manual_from_y", 5},
          {"manual_to_x", 4},
          {"manual_to_y", 3}},
         BoardStones(19, 19),
         {4, 3, 12, 5}},
        {"manual, a 0 to-value is the last line",
         {{"region_mode", "manual"},
          {"manual_from_x", 3},
          {"manual_from_y", 4},
          {"manual_to_x", 0},
          {"manual_to_y", 0}},
         BoardStones(13, 9),
         {3, 4, 13, 9}},
        {"manual, out of the board clamps",
         {{"region_mode", "manual"},
          {"manual_from_x", -4},
          {"manual_from_y", 2},
          {"manual_to_x", 40},
          {"manual_to_y", "7"}},
         BoardStones(19, 19),
         {1, 2, 19, 7}},
        {"manual, a bound that is no whole number is the board",
         {{"region_mode", "manual"}, {"manual_from_x", "three"}, {"manual_to_x", 5}},
         BoardStones(19, 19),
         {1, 1, 19, 19}},
        {"manual, a fraction is no whole number",
         {{"region_mode", "manual"}, {"manual_from_x", 2.5}},
         BoardStones(9, 9),
         {1, 1, 9, 9}},
        {"52 lines, auto", {}, board_of(52, 52, {{50, 51}}), {49, 50, 51, 52}},
    };
    for (const Case &c : cases) EXPECT_EQ(task_region_bounds(c.board, c.settings), c.expected) << c.what;
}

// The expected sets contain the stones' own points, such as (9, 9) in the task region of the
// single stone: these modes answer for the region alone and do not ask whether a point is free.
TEST(MoveRegionPredicate, TaskManualAndInsetModesAreRectanglesInsideTheTaskRegion) {
    const BoardStones single = board_of(19, 19, {{9, 9}});         // task region (8, 8, 10, 10)
    const BoardStones square = board_of(19, 19, {{3, 3}, {5, 5}}); // task region (2, 2, 6, 6)
    struct Case {
        const char *what;
        // Held by reference, so the two boards above must outlive the table.
        const BoardStones &board;
        QVariantMap settings;
        Points expected;
    };
    const Case cases[] = {
        {"task", single, {{"katago_tree_move_region_mode", " Task "}}, rect_points(8, 8, 10, 10)},
        {"empty mode counts as task", single, {{"katago_tree_move_region_mode", ""}}, rect_points(8, 8, 10, 10)},
        {"inset 2 on a 3 x 3 region falls back to inset 1",
         single,
         {{"katago_tree_move_region_mode", "inset"}, {"katago_tree_move_region_inset", 2}},
         rect_points(9, 9, 9, 9)},
        {"inset 0 is the task region",
         single,
         {{"katago_tree_move_region_mode", "inset"}, {"katago_tree_move_region_inset", 0}},
         rect_points(8, 8, 10, 10)},
        {"a negative inset is 0",
         single,
         {{"katago_tree_move_region_mode", "inset"}, {"katago_tree_move_region_inset", -3}},
         rect_points(8, 8, 10, 10)},
        {"an inset typed as text takes 2",
         square,
         {{"katago_tree_move_region_mode", "shrink"}, {"katago_tree_move_region_inset", "two"}},
         rect_points(4, 4, 4, 4)},
        {"manual bounds outside clamp into the task region",
         square,
         {{"katago_tree_move_region_mode", "manual"},
          {"katago_tree_move_manual_from_x", 1},
          {"katago_tree_move_manual_from_y", 1},
          {"katago_tree_move_manual_to_x", 19},
          {"katago_tree_move_manual_to_y", 19}},
         rect_points(2, 2, 6, 6)},
        {"manual, reversed and missing bounds",
         square,
         {{"katago_tree_move_region_mode", "manual"},
          {"katago_tree_move_manual_from_x", 5},
          {"katago_tree_move_manual_to_x", 3}},
         rect_points(3, 2, 5, 6)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(allowed_points(make_move_region_predicate(c.board, c.settings), 19, 19), c.expected) << c.what;

    // Two lines off each side turn 1 to 6 into 3 to 4. On 5 to 7 the same inset would cross over
    // to 7 and 5, so only one line is taken off and 6 remains.
    EXPECT_EQ(inset_rect({1, 1, 6, 6}, {{"katago_tree_move_region_inset", 2}}), (TaskRect{3, 3, 4, 4}));
    EXPECT_EQ(inset_rect({5, 5, 7, 7}, {{"katago_tree_move_region_inset", 2}}), (TaskRect{6, 6, 6, 6}));
}

// An unreadable move bound is treated more strictly than an unreadable bound of the task region,
// which quietly gives the board. The other three bounds are missing here, and missing bounds are
// accepted, so the raise comes from the "x" alone.
TEST(MoveRegionPredicate, AManualMoveBoundThatIsNoNumberRaisesAndTheCurrentPositionGetsNoPredicate) {
    const QVariantMap settings{{"katago_tree_move_region_mode", "manual"}, {"katago_tree_move_manual_to_y", "x"}};
    const BoardStones board = board_of(19, 19, {{3, 3}});
    EXPECT_THROW(make_move_region_predicate(board, settings), core::ValueError);
    // The same settings end in an empty predicate here instead of an exception, so a caller has to
    // test the result before calling it.
    EXPECT_FALSE(move_region_predicate_or_none(board, settings, std::nullopt));
    // The filter off: no predicate, whatever the mode.
    EXPECT_FALSE(move_region_predicate_or_none(board, {{"katago_tree_use_region_filter", false}}, std::nullopt));
    // With no settings at all there is a predicate: the filter counts as on until it is switched
    // off.
    EXPECT_TRUE(move_region_predicate_or_none(board, {}, std::nullopt));
}

// The stones span 9 to 11 both ways, so the task rectangle is (8, 8, 12, 12). The override points
// (8, 8) and (12, 12) are outside the computed set, which shows that the two sets are not
// intersected.
TEST(MoveRegionPredicate, AutoPointsAnswerFromTheOverrideOrTheSetComputedWhenBuilt) {
    const QVariantMap settings{{"katago_tree_move_region_mode", "auto_points"}};
    const BoardStones board = board_of(19, 19, {{9, 9}, {11, 9}, {10, 11}});
    EXPECT_EQ(allowed_points(make_move_region_predicate(board, settings), 19, 19), (Points{{10, 9}, {10, 10}}));
    // An edited set is taken as it is; an emptied one allows the whole task rectangle.
    EXPECT_EQ(allowed_points(make_move_region_predicate(board, settings, Points{{12, 12}, {8, 8}}), 19, 19),
              (Points{{8, 8}, {12, 12}}));
    // All 25 points are expected, the three stones included.
    EXPECT_EQ(allowed_points(make_move_region_predicate(board, settings, Points{}), 19, 19), rect_points(8, 8, 12, 12));
    // Built once: the predicate keeps its set while the settings it was built from change.
    QVariantMap live = settings;
    // A predicate that read the mode at each call would allow the 25 points of the task rectangle
    // after the change below.
    const MovePredicate built = make_move_region_predicate(board, live);
    live["katago_tree_move_region_mode"] = "task";
    EXPECT_EQ(allowed_points(built, 19, 19), (Points{{10, 9}, {10, 10}}));
}

// Each position fixes the chosen points together with the gap they were found at, so a change in
// the geometry shows up even where the points happen to stay the same.
TEST(AutoPoints, WorkedPositionsGiveTheirPointsGapsAndScores) {
    struct Case {
        const char *what;
        BoardStones board;
        Points expected;
        int gap;
        double score; // to two decimals; < 0: not checked
    };
    const Case cases[] = {
        {"one stone in the middle: nothing is allowed, so the whole task region", board_of(19, 19, {{10, 10}}),
         [] {
             // The nine points around and under the stone, less the stone's own: eight empty
             // points.
             Points p = rect_points(9, 9, 11, 11);
             p.erase({10, 10});
             return p;
         }(),
         0, -1},
        {"one stone on the 3-3 point: the raster joins it to both edges from gap 1 on",
         board_of(19, 19, {{3, 3}}),
         {{2, 3}, {3, 2}},
         1,
         10.07},
        {"two stones two lines apart: the point between them",
         board_of(19, 19, {{9, 9}, {11, 9}}),
         {{10, 9}},
         1,
         20.25},
        {"three stones in the middle: the hull's edge point and the inside",
         board_of(19, 19, {{9, 9}, {11, 9}, {10, 11}}),
         {{10, 9}, {10, 10}},
         0,
         8.17},
    };
    for (const Case &c : cases) {
        const AutoPoints got = compute_move_region_auto_points(c.board, {});
        EXPECT_EQ(got.points, c.expected) << c.what;
        EXPECT_EQ(got.gap, c.gap) << c.what;
        // A negative score marks a case whose score is left unchecked; points and gap are compared
        // in any case.
        if (c.score >= 0) EXPECT_DOUBLE_EQ(round2(got.score), c.score) << c.what;
    }
}

// An empty board allows all 19 x 19 = 361 points. The diagonal pair has a task region of 4 x 4 =
// 16 points, less its two stones. On the full 3 x 3 board the region is the board itself and has
// no empty point left.
TEST(AutoPoints, WithoutStonesOrWithoutEmptyPointsTheAnswerNeedsNoGeometry) {
    const AutoPoints empty = compute_move_region_auto_points(BoardStones(19, 19), {});
    EXPECT_EQ(empty.points.size(), 361u);
    EXPECT_TRUE(empty.boundary.empty());
    // A diagonal pair: no gap limit allows anything, so all 14 empty points of (8, 8, 11, 11).
    const AutoPoints diagonal = compute_move_region_auto_points(board_of(19, 19, {{9, 9}, {10, 10}}), {});
    EXPECT_EQ(diagonal.points.size(), 14u);
    // The set is ordered, so its first element is the region's lowest corner.
    EXPECT_EQ(*diagonal.points.begin(), (Point{8, 8}));
    // A full task region allows nothing.
    BoardStones full(3, 3);
    for (int x = 1; x <= 3; ++x)
        for (int y = 1; y <= 3; ++y) full.set(x, y, (x + y) % 2 ? Color::Black : Color::White);
    const AutoPoints none = compute_move_region_auto_points(full, {});
    EXPECT_TRUE(none.points.empty());
    EXPECT_TRUE(none.boundary.empty());
}

// The expected points are those the same stone gives without settings. A radius of 1.5 is not cut
// to 1 and true is not read as 1: both count as damaged.
TEST(AutoPoints, DamagedSettingsTakeTheirDefaults) {
    const BoardStones board = board_of(19, 19, {{3, 3}});
    const Points expected{{2, 3}, {3, 2}};
    for (const QVariant &radius :
         {QVariant("wide"), QVariant(0), QVariant(-2), QVariant(true), QVariant(1.5), QVariant()})
        EXPECT_EQ(compute_move_region_auto_points(board, {{"katago_tree_move_auto_radius", radius}}).points, expected)
            << radius.toString().toStdString();
}

// The rectangle grown by 0.25 runs from 1.75 to 4.25. A segment from 1.8 to 4.2 stays inside,
// while an end exactly on 1.75 or 4.25 already touches. An empty boundary touches nothing.
TEST(AutoPoints, TheBorderTestUsesTheTaskRectangleGrownByAQuarterLine) {
    const TaskRect t{2, 2, 4, 4};
    EXPECT_FALSE(touches_task_border({}, t));
    EXPECT_FALSE(touches_task_border({{{1.8, 2}, {4.2, 4}}}, t));
    EXPECT_TRUE(touches_task_border({{{1.75, 3}, {3, 3}}}, t));
    EXPECT_TRUE(touches_task_border({{{3, 3}, {3, 4.25}}}, t));
}

// The border plays no part here, because the repeated segment lies well inside the rectangle and
// only the number of segments varies.
TEST(AutoPointsScore, TermsAddUpAsTheTableSays) {
    const TaskRect t{1, 1, 10, 10};
    const auto candidate = [](int points, int segments) {
        AutoPointsCandidate c;
        // Each x is different, so the set really holds `points` elements; with 25 of them some lie
        // outside the rectangle.
        for (int i = 0; i < points; ++i) c.allowed.insert({i + 2, 5});
        c.boundary.assign(static_cast<size_t>(segments), Segment{{5, 5}, {6, 5}});
        return c;
    };
    struct Case {
        int points, empty, segments;
        double expected;
    };
    // One part of each sum is the distance of points / empty from 0.25: 0 of 100 gives 0.25, 2 of
    // 100 gives 0.23, 25 of 100 gives 0 and 9 of 10 gives 0.65. Ten segments add 0.02. Allowing
    // every empty point costs 100 more.
    for (const Case &c : {Case{0, 100, 0, 20 + 4 + 0.25}, Case{2, 100, 10, 8 + 0.23 + 0.02}, Case{25, 100, 0, 0.0},
                          Case{9, 10, 0, 0.65 + 0.5}, Case{10, 10, 0, 0.75 + 1.5 + 100}})
        EXPECT_NEAR(auto_points_score(candidate(c.points, c.segments), c.empty, t), c.expected, 1e-9)
            << c.points << '/' << c.empty;
}

} // namespace
} // namespace eklo::problems::input
