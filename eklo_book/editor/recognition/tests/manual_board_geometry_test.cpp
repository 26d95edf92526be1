/*
 * Checks the two steps of placing a board grid by hand. `view_from_size` turns typed line counts
 * and a named anchor into column and row ranges on the SGF's board, and `manual_grid` turns those
 * counts, a view and two optional marked corners into evenly spaced line coordinates. Views are
 * compared as text: columns, then rows counted from the bottom, then "arbitrary" when a free axis
 * was merely centred. Refusals are compared by the exact message of the `ValueError`, so rewording
 * a message means changing it here too.
 */
#include "eklo_book/editor/recognition/manual_board_geometry.h"

#include "eklo_book/editor/recognition/tests/board_view_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace eklo::book;
using eklo::book::testing::view_text;
using eklo::core::ValueError;
using eklo::shared::BoardView;

namespace {

const QString SGF19 = QStringLiteral("(;GM[1]FF[4]SZ[19])");
const QString SGF13 = QStringLiteral("(;GM[1]FF[4]SZ[13])");

QString error_of(const std::function<void()> &call) { return eklo::testing::error_message<ValueError>(call); }

} // namespace

// Centring rounds the spare lines down: 10 columns on 19 leave 9 spare, 4 go before, giving 5..14;
// 8 rows leave 11, 5 go below, giving 6..13. An anchor that ties both axes to an edge or to the
// whole board leaves nothing to guess, so its view is not arbitrary. "Full board" and "Arbitrary"
// do not use the typed 10 × 8.
TEST(ViewFromSize, EveryAnchorOnTheBoard) {
    // 10 × 8 visible lines on 19 × 19 without a previous view: free axes are centred and arbitrary.
    struct Case {
        const char *anchor;
        const char *view;
    } cases[] = {
        {"Top left", "1..10 12..19"},          {"Top", "5..14 12..19 arbitrary"},
        {"Top right", "10..19 12..19"},        {"Left", "1..10 6..13 arbitrary"},
        {"Internal", "5..14 6..13 arbitrary"}, {"Right", "10..19 6..13 arbitrary"},
        {"Bottom left", "1..10 1..8"},         {"Bottom", "5..14 1..8 arbitrary"},
        {"Bottom right", "10..19 1..8"},       {"Top Side", "1..19 12..19"},
        {"Bottom Side", "1..19 1..8"},         {"Left Side", "1..10 1..19"},
        {"Right Side", "10..19 1..19"},        {"Center", "5..14 6..13 arbitrary"},
        {"Full board", "1..19 1..19"},         {"Arbitrary", "5..14 5..14 arbitrary"},
    };
    // Fatal on purpose: the loop indexes `ANCHORS` by the position of the case, so a shorter list
    // would be read past its end.
    ASSERT_EQ(ANCHORS.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString anchor = QString::fromUtf8(cases[i].anchor);
        EXPECT_EQ(ANCHORS[i], anchor) << "anchors keep the order shown: " << cases[i].anchor;
        EXPECT_EQ(view_text(view_from_size(SGF19, 10, 8, anchor)), cases[i].view) << cases[i].anchor;
    }
}

// The previous range is judged axis by axis: a changed column count loses the old columns but not
// the old rows.
TEST(ViewFromSize, PreviousRangesAndWholeAxes) {
    // A previous range of the same length is kept and does not make the view arbitrary; one of
    // another length is not, and an arbitrary previous view is not inherited.
    const BoardView previous(3, 12, 4, 11, true);
    EXPECT_EQ(view_text(view_from_size(SGF19, 10, 8, "Internal", previous)), "3..12 4..11");
    // 9 columns do not match the old 10, so they are centred: 10 spare lines, 5 before, giving
    // 6..14. The 8 rows still match and stay at 4..11.
    EXPECT_EQ(view_text(view_from_size(SGF19, 9, 8, "Internal", previous)), "6..14 4..11 arbitrary");
    // Both axes are tied to edges here, so the previous ranges have no say even though their
    // lengths match.
    EXPECT_EQ(view_text(view_from_size(SGF19, 10, 8, "Top left", previous)), "1..10 12..19");
    // The sides ignore the typed count of their long axis, even one that would not fit.
    EXPECT_EQ(view_text(view_from_size(SGF19, 7, 40, "Left Side")), "1..7 1..19");
    EXPECT_EQ(view_text(view_from_size(SGF19, 0, 6, "Bottom Side")), "1..19 1..6");
    // A count equal to the board's is the whole axis, whatever the anchor says.
    EXPECT_EQ(view_text(view_from_size(SGF13, 13, 5, "Internal")), "1..13 5..9 arbitrary");
    // SZ gives columns before rows. Four columns ending at 9 start at 6, and three rows ending at
    // 7 start at 5.
    EXPECT_EQ(view_text(view_from_size(QStringLiteral("(;SZ[9:7])"), 4, 3, "Top right")), "6..9 5..7");
}

// Anchor names are matched with their capitals, a single visible line is refused although it would
// fit, and each axis is held to its own board length: 8 rows fail on 9×7 where 8 columns would
// fit.
TEST(ViewFromSize, Refusals) {
    struct Case {
        QString sgf;
        int width, height;
        const char *anchor;
        const char *error;
    } cases[] = {
        {SGF19, 5, 5, "Corner", "Choose a corner, side, internal fragment or full board."},
        {SGF19, 5, 5, "top left", "Choose a corner, side, internal fragment or full board."},
        {SGF19, 20, 5, "Top", "Visible line counts must fit the 19×19 SGF board."},
        {SGF19, 5, 1, "Top", "Visible line counts must fit the 19×19 SGF board."},
        {QStringLiteral("(;SZ[9:7])"), 5, 8, "Left", "Visible line counts must fit the 9×7 SGF board."},
        {SGF13, 5, 5, "Arbitrary", "The Arbitrary preset 5–14 is defined only for a 19×19 board"},
        {QString(), 5, 5, "Top", "A readable SGF is required to determine the full board size"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(error_of([&] { view_from_size(c.sgf, c.width, c.height, QString::fromUtf8(c.anchor)); }), c.error)
            << c.anchor;
    }
}

// Without corners the result carries counts and view but no line coordinates. With corners, n
// lines make n - 1 gaps.
TEST(ManualGrid, CountsCornersAndEvenLines) {
    const BoardView view(1, 10, 1, 3);
    const auto bare = manual_grid(std::nullopt, 10, 3, view);
    EXPECT_EQ(bare.method, "manual");
    EXPECT_FALSE(bare.auto_safe);
    EXPECT_EQ(bare.reasons, QStringList{"Manual grid: verify line counts and absolute ranges."});
    EXPECT_EQ(bare.view, view);
    EXPECT_EQ(bare.width, 10);
    EXPECT_TRUE(bare.columns.empty() && bare.rows.empty());

    // Columns: (280 - 10) / 9 = 30 pixels a gap. Rows: (76 - 20) / 2 = 28, giving 20, 48 and 76.
    const auto marked = manual_grid(GridCorners{10, 20, 280, 76}, 10, 3, view);
    ASSERT_EQ(marked.columns.size(), 10u);
    ASSERT_EQ(marked.rows.size(), 3u);
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(marked.columns[size_t(i)], 10 + 30.0 * i);
    EXPECT_EQ(marked.rows, (std::vector<double>{20, 48, 76}));
    // One pixel a gap is the least that is taken.
    EXPECT_EQ(manual_grid(GridCorners{0, 0, 9, 2}, 10, 3, view).columns.back(), 9);

    // Comparisons with NaN are false, so a check that only asks whether the span is too small
    // would let it through. The 8 × 8 pixel case fails on columns alone: 8 pixels over 9 gaps is
    // under one pixel each, while the rows have 4. The first two rows show that the counts are
    // checked even when no corners are marked.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Refusal {
        std::optional<GridCorners> bounds;
        int width, height;
        const char *error;
    } refusals[] = {
        {std::nullopt, 53, 5, "Enter between 2 and 52 lines on each axis."},
        {std::nullopt, 5, 1, "Enter between 2 and 52 lines on each axis."},
        {GridCorners{0, 0, 8, 8}, 10, 3, "Mark the top-left and bottom-right grid intersections in that order."},
        {GridCorners{300, 80, 10, 20}, 10, 3, "Mark the top-left and bottom-right grid intersections in that order."},
        {GridCorners{0, 0, nan, 90}, 10, 3, "Mark the top-left and bottom-right grid intersections in that order."},
        {GridCorners{0, 0, INFINITY, 90}, 10, 3,
         "Mark the top-left and bottom-right grid intersections in that order."},
    };
    for (const Refusal &r : refusals) {
        EXPECT_EQ(error_of([&] { manual_grid(r.bounds, r.width, r.height, view); }), r.error) << r.width;
    }
}
