/*
 * Checks the hint square in two steps: the region itself, which is sized and pushed onto the
 * 19-line board, and the hint system, which chooses where the square lies around the target. Seeds
 * are fixed where placement may vary, so a failure repeats. The last tests cover switching the
 * hint on and off and its rectangle in pixels.
 */
#include "eklo_study/core/hint_system.h"

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {
using Bounds = std::tuple<int, int, int, int>;
}

TEST(HintRegion, SquareIsSizedAndMovedOntoTheBoard) {
    struct Case {
        int cx, cy, size;
        Bounds bounds;
    };
    // Bounds are min x, min y, max x, max y, all inclusive. An even side leans right and down:
    // size 4 at 10 spans 9 to 12. Size 15 is cut to 10. A square over the edge is shifted, not
    // shrunk: size 6 at 17 would span 15 to 20 and becomes 13 to 18.
    const std::vector<Case> cases = {
        {10, 10, 5, {8, 8, 12, 12}},   {10, 10, 4, {9, 9, 12, 12}}, {0, 0, 5, {0, 0, 4, 4}},
        {18, 18, 4, {15, 15, 18, 18}}, {5, 5, 0, {5, 5, 5, 5}},     {5, 5, 1, {5, 5, 5, 5}},
        {9, 9, 15, {5, 5, 14, 14}},    {1, 17, 6, {0, 13, 5, 18}},  {-3, 20, 3, {0, 16, 2, 18}},
    };
    for (const auto &c : cases) {
        const HintRegion region(c.cx, c.cy, c.size);
        EXPECT_EQ(region.get_bounds(), c.bounds) << c.cx << "," << c.cy << " size " << c.size;
        EXPECT_EQ(region.size, std::clamp(c.size, 1, 10));
    }
    const HintRegion region(10, 10, 5);
    EXPECT_TRUE(region.contains(8, 12));
    EXPECT_FALSE(region.contains(7, 10));
    EXPECT_FALSE(region.contains(10, 13));
}

TEST(HintSystem, CornerTargetsGetFlushSquares) {
    struct Case {
        int tx, ty, size;
        Bounds bounds;
    };
    const std::vector<Case> cases = {
        {2, 1, 5, {0, 0, 4, 4}},       {16, 2, 5, {14, 0, 18, 4}}, {1, 16, 4, {0, 15, 3, 18}},
        {17, 17, 6, {13, 13, 18, 18}}, {9, 8, 10, {9, 0, 18, 9}},  {8, 9, 10, {0, 9, 9, 18}},
        {0, 5, 12, {0, 0, 9, 9}},      {9, 9, 10, {9, 9, 18, 18}}, {4, 4, 1, {4, 4, 4, 4}},
        {-2, 30, 0, {0, 18, 0, 18}},
    };
    for (const auto &c : cases) {
        HintSystem hints(19, 7u);
        const auto region = hints.create_hint(c.tx, c.ty, c.size);
        EXPECT_EQ(region.get_bounds(), c.bounds) << c.tx << "," << c.ty << " size " << c.size;
        ASSERT_TRUE(hints.hint_region);
        EXPECT_EQ(hints.hint_region->get_bounds(), c.bounds);
    }
}

TEST(HintSystem, RandomSquaresAlwaysHoldTheTarget) {
    HintSystem hints(19, 12345u);
    std::set<Bounds> seen;
    for (int size = 2; size <= 9; ++size) {
        for (int i = 0; i < 300; ++i) {
            // Targets run along the diagonal x + y = 18 and stay between 4 and 14.
            const int tx = 4 + i % 11;
            const int ty = 14 - i % 11;
            const auto region = hints.create_hint(tx, ty, size);
            ASSERT_TRUE(region.contains(tx, ty)) << tx << "," << ty << " size " << size;
            ASSERT_EQ(region.max_x - region.min_x + 1, size);
            ASSERT_EQ(region.max_y - region.min_y + 1, size);
            ASSERT_GE(region.min_x, 0);
            ASSERT_LE(region.max_y, 18);
            // Only one size and target are collected; otherwise differing bounds would prove
            // nothing about chance.
            if (size == 6 && tx == 9 && ty == 9) seen.insert(region.get_bounds());
        }
    }
    // The placement really varies around a central move.
    EXPECT_GT(seen.size(), 1u);
}

TEST(HintSystem, EnablingGatesTheRegion) {
    HintSystem hints;
    EXPECT_FALSE(hints.is_hint_active());
    hints.create_hint(9, 9, 3);
    EXPECT_FALSE(hints.is_hint_active());
    EXPECT_FALSE(hints.get_hint_region());
    hints.enable_hint();
    EXPECT_TRUE(hints.is_hint_active());
    EXPECT_TRUE(hints.get_hint_region());
    hints.disable_hint();
    // Disabling drops the stored region, so enabling again shows nothing until a new hint is
    // created.
    EXPECT_FALSE(hints.hint_region);
    hints.enable_hint();
    EXPECT_FALSE(hints.is_hint_active());
    EXPECT_FALSE(hints.should_show_hint(1));
    EXPECT_TRUE(hints.should_show_hint(2));
}

TEST(HintSystem, PixelRectangleCoversHalfACellAroundTheSquare) {
    const HintRegion region(0, 0, 3); // lines 0 to 2
    EXPECT_EQ(hint_pixel_rect(region, 30, 46.0), (HintPixelRect{7, 7, 30 + 2 * 46 + 23 - 1, 30 + 2 * 46 + 23 - 1}));
}
