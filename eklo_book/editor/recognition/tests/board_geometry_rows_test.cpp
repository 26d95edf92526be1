/*
 * Checks the helpers that fill, sort and validate the board geometry table, from cell text and
 * derived anchors to input fields, crop rectangles and learnt grid spacing. Most tests are tables
 * of inputs with the exact text or value expected, so a change of wording or rounding shows up
 * here. Unknown data has its own form throughout: a question mark in a cell, an empty optional
 * from a measurement, or a ValueError with a fixed message from a field. The functions are called
 * directly on plain values, with no state carried between tests.
 */
#include "eklo_book/editor/recognition/board_geometry_rows.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"

#include <gtest/gtest.h>

#include <limits>

using namespace eklo::book;
using eklo::core::ValueError;
using eklo::shared::BoardView;

namespace {

QString error_of(const std::function<void()> &call) { return eklo::testing::error_message<ValueError>(call); }

const QString SGF19 = QStringLiteral("(;GM[1]FF[4]SZ[19])");

} // namespace

TEST(BoardGeometryRows, RangeSizeAndGridCells) {
    EXPECT_EQ(format_board_range(BoardView(1, 10, 1, 10)), "1–10 × 1–10");
    // Each axis is formatted by itself, so a view with only columns known still shows them, as in
    // the last check of this group.
    EXPECT_EQ(format_board_range(BoardView()), "?–? × ?–?");
    EXPECT_EQ(format_board_range(BoardView(5, 14, 5, 14, true)), "5–14 × 5–14 Arbitrary");
    EXPECT_EQ(format_board_range(BoardView(3, 9, {}, {})), "3–9 × ?–?");

    // A missing SGF and an SGF without SZ both read as 19, but a present, empty string is
    // unreadable and gives "?". Two equal sizes collapse to one number; unequal ones keep the
    // colon form.
    struct SizeCase {
        std::optional<QString> sgf;
        const char *cell;
    } sizes[] = {
        {std::nullopt, "19"},
        {QStringLiteral("(;FF[4])"), "19"},
        {QStringLiteral("(;SZ[13])"), "13"},
        {QStringLiteral("(;SZ[19:13])"), "19:13"},
        {QStringLiteral("(;SZ[9:9])"), "9"},
        {QStringLiteral("(;SZ[x])"), "?"},
        {QString(), "?"},
    };
    for (const SizeCase &c : sizes) EXPECT_EQ(board_size_cell(c.sgf), c.cell) << c.sgf.value_or("none").toStdString();

    // Both ends of a range are counted, so 1 to 8 is 8 lines. Stored and measured values can mix:
    // stored columns 1 to 10 give 10 despite the measured 9, while the unknown rows take the
    // measured 6.
    struct GridCase {
        BoardView stored;
        std::optional<int> width, height;
        const char *cell;
    } grids[] = {
        {BoardView(1, 10, 1, 8), 7, 7, "10×8"},   // the stored range wins
        {BoardView(), 9, 6, "9×6"},               // else the measurement
        {BoardView(1, 10, {}, {}), 9, 6, "10×6"}, // axis by axis
        {BoardView(), std::nullopt, 0, "?×?"},    // missing and zero are unknown
        {BoardView(), -3, 4, "?×4"},
    };
    for (const GridCase &c : grids) EXPECT_EQ(visible_grid_cell(c.stored, c.width, c.height), c.cell);
}

TEST(BoardGeometryRows, AnchorsDerivedFromRanges) {
    // The name depends on which board edges the range touches, with row 1 at the bottom. Spanning
    // one axis fully and touching one edge of the other gives a "Side" name; columns 12 to 19 with
    // rows 5 to 14 touch the right edge alone and give "Right". The arbitrary flag matters only
    // when no edge is touched, so 1 to 10 on both axes stays "Bottom left" with it set.
    struct Case {
        BoardView view;
        std::optional<QString> sgf;
        const char *anchor;
    } cases[] = {
        {BoardView(1, 19, 1, 19), SGF19, "Full board"},
        {BoardView(1, 19, 12, 19), SGF19, "Top Side"},
        {BoardView(1, 19, 1, 7), SGF19, "Bottom Side"},
        {BoardView(1, 8, 1, 19), SGF19, "Left Side"},
        {BoardView(11, 19, 1, 19), SGF19, "Right Side"},
        {BoardView(1, 10, 1, 10), SGF19, "Bottom left"},
        {BoardView(1, 10, 10, 19), SGF19, "Top left"},
        {BoardView(12, 19, 12, 19), SGF19, "Top right"},
        {BoardView(12, 19, 5, 14), SGF19, "Right"},
        {BoardView(4, 14, 1, 6), SGF19, "Bottom"},
        {BoardView(5, 14, 5, 14, true), SGF19, "Arbitrary"},
        {BoardView(5, 14, 5, 14), SGF19, "Internal"},
        {BoardView(1, 10, 1, 10, true), SGF19, "Bottom left"},
        {BoardView(), SGF19, "Internal"},
        {BoardView(1, 13, 1, 13), QStringLiteral("(;SZ[13])"), "Full board"},
        {BoardView(1, 13, 1, 13), SGF19, "Bottom left"},
        {BoardView(1, 19, 1, 19), QStringLiteral("(;SZ[x])"), "Internal"},
        {BoardView(1, 19, 1, 19), std::nullopt, "Internal"},
    };
    // The board size decides too: 1 to 13 is the full board on 13 lines but a corner on 19.
    // Without a readable SGF the answer is "Internal" even for 1 to 19; a missing SGF is not taken
    // as 19 here, unlike in board_size_cell.
    for (const Case &c : cases) {
        EXPECT_EQ(derived_anchor(c.view, c.sgf), c.anchor) << format_board_range(c.view).toStdString();
    }
}

// The second argument of sorted_rows switches to number comparison and the third to descending
// order. The result lists indices into the input, first to be shown first.
TEST(BoardGeometryRows, SortKeepsUnknownCellsLast) {
    // Stored ranges: two unknown rows and three known ones on pages 3, 1, 2.
    const std::vector<SortableRow> stored{
        {"?–? × ?–?", "1"}, {"5–14 × 5–14", "3"}, {"", "2"}, {"1–10 × 1–10", "1"}, {"12–19 × 1–8", "2"}};
    // Range cells compare as text: "12–" before "1–" (the dash sorts after the digits).
    EXPECT_EQ(sorted_rows(stored, false, false), (std::vector<int>{4, 3, 1, 0, 2}));
    // Descending reverses only the known rows. The two unknown ones, 0 and 2, stay at the end in
    // the same order, so unknown cells must be set apart before the direction is applied.
    EXPECT_EQ(sorted_rows(stored, false, true), (std::vector<int>{1, 3, 4, 0, 2}));
    // Numeric columns compare the numbers, not the text: 9 before 10; ties fall to the page.
    const std::vector<SortableRow> pages{{"10", "10"}, {"9", "9"}, {"9", "9"}, {"x", "x"}, {"19:13", "4"}};
    // "x" holds no number but is not an unknown cell either: it sorts before 9 here and last when
    // descending. "19:13" sorts after 10.
    EXPECT_EQ(sorted_rows(pages, true, false), (std::vector<int>{3, 1, 2, 0, 4}));
    // The same rows as text: "10" and "19:13" come before "9" because the first characters are
    // compared, and "x" follows the digits.
    EXPECT_EQ(sorted_rows(pages, false, false), (std::vector<int>{0, 4, 1, 2, 3}));
    // Equal keys keep their order in both directions.
    EXPECT_EQ(sorted_rows(pages, true, true), (std::vector<int>{4, 0, 1, 2, 3}));
}

TEST(BoardGeometryRows, FieldChecks) {
    // The ends may be given in either order; 12 and 7 come back as 7 and 12.
    EXPECT_EQ(board_geometry_page_range(12, 7, 20), std::make_pair(7, 12));
    EXPECT_EQ(board_geometry_page_range(3, 3, 3), std::make_pair(3, 3));
    // One end outside pages 1 to 20 is enough for a refusal; the range is not cut down to fit.
    for (const auto &[a, b] : {std::pair{0, 5}, {5, 21}, {21, 22}}) {
        // The init captures copy a and b, since C++17 does not let a lambda capture structured
        // bindings directly.
        EXPECT_EQ(error_of([a = a, b = b] { board_geometry_page_range(a, b, 20); }), "Choose pages within the book");
    }

    // No diameters is a valid entry. Blank pieces between commas are skipped as well, and both
    // limits, 4 and 300, are allowed.
    EXPECT_EQ(read_stone_diameters(""), std::vector<double>{});
    EXPECT_EQ(read_stone_diameters(" 14, ,12.5 ,"), (std::vector<double>{14, 12.5}));
    EXPECT_EQ(read_stone_diameters("4,300,16"), (std::vector<double>{4, 300, 16}));
    // Covers a fourth value, both sides of the limits and text that is no number. NaN needs its
    // own care: it compares false with everything, so testing only for below 4 or above 300 would
    // let it through.
    for (const char *text : {"12, 14, 16, 18", "3", "301", "14, abc", "nan", "inf"}) {
        EXPECT_EQ(error_of([&] { read_stone_diameters(text); }),
                  "Enter up to three diameters, 4–300 pixels at 3×, separated by commas")
            << text;
    }
    // Whole numbers are written without decimals, and the text can be read back by
    // read_stone_diameters.
    EXPECT_EQ(stone_diameters_text({14, 12.5}), "14, 12.5");
    EXPECT_EQ(stone_diameters_text({}), "");

    EXPECT_EQ(position_margins("1", " 2 "), std::make_pair(1, 2));
    EXPECT_EQ(position_margins("0", "0"), std::make_pair(0, 0));
    // A blank margin is refused rather than read as 0, and 99999999999 is too large for a 32-bit
    // int. One bad margin refuses the pair.
    for (const auto &[v, h] : {std::pair{"-1", "1"}, {"1.5", "1"}, {"", "1"}, {"1", "x"}, {"99999999999", "1"}}) {
        EXPECT_EQ(error_of([v = v, h = h] { position_margins(v, h); }),
                  "V margin and H margin must be non-negative whole numbers.")
            << v << " " << h;
    }
}

TEST(BoardGeometryRows, CropRectangleAtThreeTimes) {
    // At three pixels per point this page is 600 × 800 points. Edges are scaled and rounded first
    // and the size is their difference: 100 points end at pixel 300, and 300 - 32 = 268 wide.
    const QSize page(1800, 2400);
    using Box = std::array<std::optional<double>, 4>;
    // 10.5 points are 31.5 pixels: halves go to the even neighbour (32), 0.5 x 3 = 1.5 to 2.
    EXPECT_EQ(board_geometry_crop_rect(Box{10.5, 0.5, 100, 200}, page), QRect(32, 2, 268, 598));
    // Together with the 31.5 case this pins rounding to even: 30.5 goes down to 30, where rounding
    // halves up would give 31.
    EXPECT_EQ(board_geometry_crop_rect(Box{10.5 - 1.0 / 3, 20, 100, 200}, page).left(), 30); // 30.5
    // Clamped to the page.
    EXPECT_EQ(board_geometry_crop_rect(Box{-50, -1e300, 700, 1e300}, page), QRect(0, 0, 1800, 2400));
    // A missing edge and NaN both count as no rectangle. A box starting at 700 points lies at
    // pixel 2100, past the 1800 wide page, so clamping leaves it no width and it is refused as
    // empty. Reversed edges, 50 to 40, are refused too, not swapped.
    struct Refusal {
        Box box;
        const char *error;
    } refusals[] = {
        {Box{std::nullopt, 0, 10, 10}, "No saved diagram rectangle"},
        {Box{0, 0, 10, std::nullopt}, "No saved diagram rectangle"},
        {Box{0, 0, std::numeric_limits<double>::quiet_NaN(), 10}, "No saved diagram rectangle"},
        {Box{700, 0, 800, 10}, "Empty diagram rectangle"},
        {Box{50, 50, 40, 60}, "Empty diagram rectangle"},
    };
    for (const Refusal &r : refusals) EXPECT_EQ(error_of([&] { board_geometry_crop_rect(r.box, page); }), r.error);
}

TEST(BoardGeometryRows, CropPreviewMessages) {
    // SGF letters count from the top left, so cq is column 3, row 17 from the top, which is row 3
    // from the bottom. Both stones lie near the bottom left corner, and the message names the two
    // edges.
    EXPECT_EQ(crop_preview_message(crop_position(QStringLiteral("(;SZ[19]AB[cq]AW[dp])")), 0),
              "Crop preview: Bottom, Left. Final position of frame 0. Click Accept / Save selected.");
    // Stones at ii and kk sit around the centre point jj, so no edge is named and the crop is
    // called Internal.
    EXPECT_EQ(crop_preview_message(crop_position(QStringLiteral("(;SZ[19]AB[ii]AW[kk])")), 2),
              "Crop preview: Arbitrary — Internal. Final position of frame 2. Click Accept / Save selected.");
    EXPECT_EQ(crop_preview_message(crop_position(QStringLiteral("(;SZ[19]AB[oj])")), 1),
              "Crop preview: Arbitrary — Right. Final position of frame 1. Click Accept / Save selected.");
}

TEST(BoardGeometryRows, GridSpacingLineAndLearntSteps) {
    EXPECT_EQ(grid_scale_text({}), "Calibrated grid spacing (px at 3×): not set");
    EXPECT_EQ(grid_scale_text({{30, 28.5}, {20.004, 19.996}}),
              "Calibrated grid spacing (px at 3×): 30.00 × 28.50; 20.00 × 20.00");

    eklo::recognition::GeometryResult measured;
    // The gaps are 30, 31 and 29, giving 30 for the columns; the two rows have a single gap of 20.
    measured.columns = {0, 30, 61, 90};
    measured.rows = {5, 25};
    EXPECT_EQ(grid_spacing(measured), std::make_pair(30.0, 20.0));
    // A single row line has no gap to measure. The whole result is then empty, even though the
    // columns alone would give a spacing.
    measured.rows = {5};
    EXPECT_EQ(grid_spacing(measured), std::nullopt);

    // Within 10 % on both axes of the new spacing is the same step learnt again: dropped.
    EXPECT_EQ(learn_grid_step({{30, 30}, {40, 40}}, {31, 29}), (GridSteps{{40, 40}, {31, 29}}));
    // 10 % off on one axis is another step.
    EXPECT_EQ(learn_grid_step({{30, 33.5}}, {30, 30}), (GridSteps{{30, 33.5}, {30, 30}}));
    // At most the last three.
    EXPECT_EQ(learn_grid_step({{10, 10}, {20, 20}, {40, 40}}, {60, 60}), (GridSteps{{20, 20}, {40, 40}, {60, 60}}));
}
