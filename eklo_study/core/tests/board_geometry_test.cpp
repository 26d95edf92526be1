/*
 * Checks how a square widget side becomes a margin and a cell size, and how a pixel press maps
 * back to a board point.
 */
#include "eklo_study/core/board_geometry.h"

#include <gtest/gtest.h>

using eklo::study::BoardGeometry;

TEST(StudyBoardGeometry, MarginAndCellFollowTheSide) {
    struct Case {
        int side, margin, cell;
    };
    // The margins agree with 3% of the side but at least 20, the cells with the rest over 18 gaps:
    // (900 - 54) / 18 = 47. Side 30 leaves nothing, yet the cell stays 1.
    for (const Case c : {Case{900, 27, 47}, Case{1000, 30, 52}, Case{600, 20, 31}, Case{200, 20, 8}, Case{30, 20, 1}}) {
        const auto g = BoardGeometry::for_size(c.side);
        EXPECT_EQ(g.margin, c.margin) << c.side;
        EXPECT_EQ(g.cell_size, c.cell) << c.side;
    }
}

TEST(StudyBoardGeometry, PressesRoundHalvesToEvenAndDropOffBoard) {
    const auto g = BoardGeometry::for_size(600); // margin 20, cell 31
    struct Case {
        double cells_from_first_line;
        std::optional<int> column;
    };
    // Rounding comes before the board check, so -0.5 still hits column 0 and 18.5 hits 18, while
    // 18.51 becomes 19 and drops off.
    const std::vector<Case> cases = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {0.49, 0}, {-0.5, 0}, {-0.51, std::nullopt}, {18.5, 18}, {18.51, std::nullopt},
    };
    for (const auto &c : cases) {
        const double px = g.margin + c.cells_from_first_line * g.cell_size;
        const auto point = g.point_at(px, g.margin);
        if (c.column) {
            ASSERT_TRUE(point.has_value()) << c.cells_from_first_line;
            EXPECT_EQ(point->first, *c.column) << c.cells_from_first_line;
            EXPECT_EQ(point->second, 0);
        } else {
            EXPECT_FALSE(point.has_value()) << c.cells_from_first_line;
        }
    }
}
