#include "eklo_problems/ingest/horizontal_split.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

TEST(HorizontalSplit, HalvesKeepTheirOwnStonesMovesAndCoordinates) {
    const auto [top, bottom] = split_sgf_horizontally(
        "(;GM[1]SZ[19]C[Two problems]PL[B]AB[ai][aj]AW[bb][bs]TR[ai][bs]LB[cc:A][cr:B]AR[aa:bb][aa:ss]"
        ";W[cb]C[top]"
        ";B[cq]C[bottom];B[zz]C[off the board];W[]C[pass];C[plain node];B[dq])");
    EXPECT_EQ(top.name, "Top");
    EXPECT_EQ(top.sgf, "(;GM[1]SZ[19]C[Two problems]AB[ai]AW[bb]TR[ai]LB[cc:A]AR[aa:bb]PL[W];W[cb]C[top];"
                       "C[plain node])");
    EXPECT_EQ(top.setup_count, 2);
    EXPECT_EQ(top.move_count, 1);
    EXPECT_EQ(top.black_setup, (QList<HalfPoint>{{0, 8}}));
    EXPECT_EQ(top.white_setup, (QList<HalfPoint>{{1, 1}}));
    EXPECT_EQ(top.moves, (QList<HalfMove>{{u'W', 2, 1}}));
    EXPECT_EQ(bottom.name, "Bottom");
    // The bottom problem stays where it is on the board.
    EXPECT_EQ(bottom.sgf, "(;GM[1]SZ[19]C[Two problems]AB[aj]AW[bs]TR[bs]LB[cr:B]PL[B];B[cq]C[bottom];"
                          "C[plain node];B[dq])");
    EXPECT_EQ(bottom.move_count, 2);
    EXPECT_EQ(bottom.moves, (QList<HalfMove>{{u'B', 2, 16}, {u'B', 3, 16}}));
}

TEST(HorizontalSplit, RowsSplitAtHalfTheHeight) {
    const struct {
        const char *sgf;
        int top_setup, bottom_setup;
    } cases[] = {
        {"(;SZ[19]AB[ai][aj])", 1, 1},  {"(;SZ[13]AB[af][ag][am])", 1, 2},
        {"(;SZ[9:5]AB[ab][ac])", 1, 1}, {"(;SZ[x]AB[ai][aj])", 1, 1}, // an unreadable size counts as 19x19
        {"(;SZ[13]AB[an])", 0, 0},                                    // off the board: in neither half
    };
    for (const auto &c : cases) {
        const auto [top, bottom] = split_sgf_horizontally(c.sgf);
        EXPECT_EQ(top.setup_count, c.top_setup) << c.sgf;
        EXPECT_EQ(bottom.setup_count, c.bottom_setup) << c.sgf;
    }
}

TEST(HorizontalSplit, CompressedRectanglesKeepTheirPointsInEachHalf) {
    const auto [top, bottom] = split_sgf_horizontally("(;SZ[19]AB[ah:bj]AW[ss:rr]TR[aa:ab];B[cc])");
    EXPECT_EQ(top.black_setup, (QList<HalfPoint>{{0, 7}, {0, 8}, {1, 7}, {1, 8}}));
    EXPECT_EQ(top.sgf, "(;SZ[19]AB[ah][ai][bh][bi]TR[aa][ab]PL[B];B[cc])");
    EXPECT_EQ(bottom.black_setup, (QList<HalfPoint>{{0, 9}, {1, 9}}));
    EXPECT_EQ(bottom.white_setup, (QList<HalfPoint>{{17, 17}, {17, 18}, {18, 17}, {18, 18}}));
    EXPECT_EQ(bottom.sgf, "(;SZ[19]AB[aj][bj]AW[rr][rs][sr][ss])");
}

TEST(HorizontalSplit, ValuesKeepTheirEscapesAndEmptyPropertiesAreDropped) {
    const auto [top,
                bottom] = split_sgf_horizontally("(;C[a \\] (b) ;c]XX PL[W]AB[aa];B[bb]C[x\\\\])\n(;C[next tree])");
    EXPECT_EQ(top.sgf, "(;C[a \\] (b) ;c]AB[aa]PL[B];B[bb]C[x\\\\];C[next tree])");
    EXPECT_EQ(bottom.sgf, "(;C[a \\] (b) ;c]PL[W];C[next tree])");
}

TEST(HorizontalSplit, RefusesVariationsAndBrokenTrees) {
    const std::pair<const char *, const char *> cases[] = {
        {"(;SZ[19](;B[aa])(;B[bb]))", "SGF variations are not supported by horizontal splitting"},
        {"", "Invalid or empty SGF game tree"},
        {"(;SZ[19];B[aa]", "Invalid or empty SGF game tree"},
        {"(;C[open", "Invalid or empty SGF game tree"},
        {"(;B[aa]))(", "Invalid or empty SGF game tree"},
        {"()", "Invalid or empty SGF game tree"},
    };
    for (const auto &[sgf, message] : cases) {
        try {
            split_sgf_horizontally(sgf);
            ADD_FAILURE() << sgf;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message)) << sgf;
        }
    }
    const auto [top, bottom] = split_sgf_horizontally("(;SZ[1]AB[aa])");
    EXPECT_EQ(top.setup_count + bottom.setup_count, 1);
}

} // namespace
