/*
 * Checks the board symmetries from single points up to whole game trees and boards. The first test
 * works by algebra: inverses undo, composition matches two steps, and no two points share an
 * image. The second pins each symmetry to a known image, which algebra alone would not fix. The
 * third applies a symmetry and then its inverse to an SGF tree and expects the original text, and
 * turns a small board there and back.
 */
#include "eklo_shared/board/symmetry.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace eklo::shared;

TEST(BoardSymmetry, EveryPointComesBackThroughTheInverse) {
    for (Symmetry s : ALL_SYMMETRIES) {
        // The sides differ so that a mix-up of width and height shows: a quarter turn of 5x3 gives
        // 3x5.
        const QSize size = transformed_size(5, 3, s);
        QSet<QPair<int, int>> seen;
        for (int x = 0; x < 5; ++x) {
            for (int y = 0; y < 3; ++y) {
                const QPoint to = transform_point({x, y}, 5, 3, s);
                ASSERT_TRUE(to.x() >= 0 && to.y() >= 0 && to.x() < size.width() && to.y() < size.height());
                seen.insert({to.x(), to.y()});
                // The inverse starts from the turned board, so it takes the transformed size, not
                // 5 by 3.
                EXPECT_EQ(transform_point(to, size.width(), size.height(), inverse(s)), QPoint(x, y));
            }
        }
        EXPECT_EQ(seen.size(), 15); // a bijection
        // compose(s, t) means s first, then t. One point is enough here: (1, 0) has a different
        // image under each of the eight symmetries.
        for (Symmetry t : ALL_SYMMETRIES) {
            const Symmetry st = compose(s, t);
            const QSize mid = transformed_size(5, 3, s);
            EXPECT_EQ(transform_point(transform_point({1, 0}, 5, 3, s), mid.width(), mid.height(), t),
                      transform_point({1, 0}, 5, 3, st));
        }
    }
}

TEST(BoardSymmetry, KnownImagesOfTheTopLeftCorner) {
    struct Case {
        Symmetry s;
        const char *image; // of "ab" (column 0, row 1) on 19x19
    } cases[] = {
        {Symmetry::Identity, "ab"},  {Symmetry::Rotate90, "ra"},       {Symmetry::Rotate180, "sr"},
        {Symmetry::Rotate270, "bs"}, {Symmetry::FlipHorizontal, "sb"}, {Symmetry::FlipVertical, "ar"},
        {Symmetry::Transpose, "ba"}, {Symmetry::AntiTranspose, "rs"},
    };
    for (const Case &c : cases) EXPECT_EQ(transform_sgf_point("ab", 19, 19, c.s), c.image);
    // The flip sends the corners to sa and rc; the expected text names the top left and bottom
    // right corners again, so the columns are swapped to ra:sc.
    EXPECT_EQ(transform_sgf_point("aa:bc", 19, 19, Symmetry::FlipHorizontal), "ra:sc");
    EXPECT_EQ(transform_sgf_point("", 19, 19, Symmetry::Rotate90), "");
    // On 19x19 the point tt lies off the board and stands for a pass, as the empty value does, so
    // neither moves.
    EXPECT_EQ(transform_sgf_point("tt", 19, 19, Symmetry::Rotate90), "tt");
}

TEST(BoardSymmetry, TreeAndBoardRoundTrips) {
    // The text must already be in the form write_sgf produces, since it is compared character for
    // character after the round trip.
    const QString sgf = "(;FF[4]SZ[13:7]AB[aa:cb]AW[mg]LB[bc:A]AR[aa:mg]C[keep];B[fd](;W[ge]TR[aa][bb])(;W[tt]))";
    for (Symmetry s : ALL_SYMMETRIES) {
        auto root = SGFParser().parse_tree(sgf);
        transform_sgf_tree(*root, s);
        if (swaps_sides(s)) {
            EXPECT_EQ(root->properties.first(u"SZ"), "7:13");
        }
        EXPECT_EQ(root->properties.first(u"C"), "keep");
        transform_sgf_tree(*root, inverse(s));
        EXPECT_EQ(write_sgf(*root), sgf) << static_cast<int>(s);
    }
    GoBoard board(4, 2);
    ASSERT_TRUE(board.set_stone(1, 1, BLACK_STONE));
    board.set_markup(4, 2, MARK_CIRCLE);
    // Board points count from 1. The quarter turn takes the top left stone (1, 1) to the top right
    // (2, 1), and the mark at (4, 2) to (1, 4).
    const GoBoard turned = transform_board(board, Symmetry::Rotate90);
    EXPECT_EQ(turned.num_x, 2);
    EXPECT_EQ(turned.num_y, 4);
    EXPECT_EQ(turned.get_stone(2, 1), BLACK_STONE);
    EXPECT_EQ(turned.get_markup(1, 4), MARK_CIRCLE);
    const GoBoard back = transform_board(turned, Symmetry::Rotate270);
    EXPECT_TRUE(back.board == board.board);
}
