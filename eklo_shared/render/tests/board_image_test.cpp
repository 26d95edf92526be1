/*
 * Renders whole boards to images and checks them in two ways: against stored reference pictures,
 * and by measuring sizes and counting dark pixels directly. One sample position feeds the
 * full-board and corner tests, so a stone or mark changed in it can change both of their
 * references. The sharpness test needs no reference, which keeps it exact where the picture
 * comparison allows a tolerance.
 */
#include "eklo_shared/render/board_image.h"

#include "image_compare.h"

#include <gtest/gtest.h>

namespace eklo::shared {
namespace {

const QString DATA = QStringLiteral(EKLO_TEST_DATA_DIR);

// A 19x19 game corner: stones, numbered moves, every mark and two labels.
GoBoard sample_board() {
    GoBoard board;
    const QList<std::tuple<int, int, QString>> stones = {
        {4, 4, BLACK_STONE}, {16, 4, WHITE_STONE},  {4, 16, BLACK_STONE},  {16, 16, WHITE_STONE}, {3, 6, WHITE_STONE},
        {6, 3, BLACK_STONE}, {17, 10, BLACK_STONE}, {10, 10, WHITE_STONE}, {15, 3, BLACK_STONE},  {14, 4, WHITE_STONE},
    };
    for (const auto &[x, y, stone] : stones) board.set_stone(x, y, stone);
    int number = 1;
    for (const auto &[x, y] : QList<std::pair<int, int>>{{17, 3},
                                                         {17, 4},
                                                         {16, 3},
                                                         {17, 2},
                                                         {9, 15},
                                                         {10, 15},
                                                         {11, 16},
                                                         {12, 16},
                                                         {3, 17},
                                                         {5, 17},
                                                         {6, 16},
                                                         {3, 15}}) {
        // The counter runs from 1 to 12, giving Move:B:99, Move:W:100 and so on to Move:W:110, so
        // both two-digit and three-digit numbers are drawn. Odd counts are black.
        board.board.at(x, y).stone = QStringLiteral("Move:%1:%2").arg(number % 2 ? "B" : "W").arg(number + 98);
        ++number;
    }
    // The first four marks lie on stones of both colours, the other four on empty points, so marks
    // are drawn over each kind of background.
    board.set_markup(4, 4, MARK_TRIANGLE);
    board.set_markup(16, 4, MARK_SQUARE);
    board.set_markup(10, 10, MARK_CIRCLE);
    board.set_markup(17, 10, MARK_CROSS);
    board.set_markup(8, 8, MARK_TRIANGLE);
    board.set_markup(12, 8, MARK_CROSS);
    board.set_markup(7, 12, MARK_LABEL_PREFIX + "A");
    board.set_markup(13, 12, MARK_LABEL_PREFIX + "b");
    return board;
}

QImage draw(const GoBoard &board, const QVariantMap &settings, double ratio) {
    return render_board_image(board, settings, ratio);
}

TEST(BoardImage, FullBoardWithStonesMarksLabelsAndNumbers) {
    const QImage image = draw(sample_board(), {}, 1);
    // Two margins of 40 and 18 gaps of 30 make 80 + 540 = 620.
    EXPECT_EQ(image.size(), QSize(620, 620));
    EXPECT_EQ(testing::compare_with_reference(image, DATA, "full_19.png"), QString());
}

TEST(BoardImage, CornerRangeOnAHighDensityScreen) {
    const QImage image = draw(sample_board(),
                              {{"board_type", "Corner"},
                               {"board_part", "Top Right"},
                               {"corner_size", QVariantList{8, 6}},
                               {"border_thickness", 2}},
                              2);
    // Eight columns have 7 gaps and six rows have 5, so the image is 580 by 460 device pixels.
    EXPECT_EQ(image.size(), QSize(2 * (80 + 7 * 30), 2 * (80 + 5 * 30)));
    EXPECT_EQ(testing::compare_with_reference(image, DATA, "corner_range_dpr2.png"), QString());
}

// Past 19 lines the labels go on in numbers (numeric_alpha) or letter pairs (standard_letters).
TEST(BoardImage, LargestBoardKeepsItsCoordinatesReadable) {
    GoBoard board(52, 52);
    // Every third point of the diagonal from bottom left to top right gets a stone: (1, 52) black,
    // (4, 49) white, up to (52, 1) white.
    for (int i = 1; i <= 52; i += 3) board.set_stone(i, 53 - i, i % 2 ? BLACK_STONE : WHITE_STONE);
    const QImage numbers = draw(board, {{"cell_size", 17}}, 1);
    EXPECT_EQ(testing::compare_with_reference(numbers, DATA, "full_52.png"), QString());
    // The window covers columns 23 to 52, where the letters pass from Z at 25 to AA at 26.
    const QImage letters = draw(board,
                                {{"cell_size", 17},
                                 {"coordinate_style", "standard_letters"},
                                 {"board_type", "Corner"},
                                 {"board_part", "Bottom Right"},
                                 {"corner_size", QVariantList{30, 12}}},
                                1);
    EXPECT_EQ(testing::compare_with_reference(letters, DATA, "corner_52_letters.png"), QString());
}

// One-pixel lines land on whole device pixels: at ratio 2 a grid line is exactly two black device
// pixels wide, with the board colour right beside it.
TEST(BoardImage, GridLinesAreSharpAtEveryPixelRatio) {
    for (const double ratio : {1.0, 1.5, 2.0, 3.0}) {
        GoBoard board(9, 9);
        const QImage image = draw(board, {{"show_coordinates", false}, {"cell_size", 31}}, ratio);
        // A row between two horizontal lines, across the vertical lines.
        const int y = qRound((40 + 31 * 2.5) * ratio);
        int dark = 0;
        int grey = 0;
        for (int x = 0; x < image.width(); ++x) {
            const int v = qGray(image.pixel(x, y));
            // The default board colour has a grey value of about 185, above both limits, so a
            // count of grey means a blurred line edge.
            if (v < 40) ++dark;
            else if (v < 150) ++grey;
        }
        // Ratio 1.5 rounds to 2, so the four ratios expect 9, 18, 18 and 27 dark pixels.
        const int expected_width = qMax(1, qRound(ratio));
        EXPECT_EQ(dark, 9 * expected_width) << ratio;
        EXPECT_EQ(grey, 0) << ratio;
    }
}

} // namespace
} // namespace eklo::shared
