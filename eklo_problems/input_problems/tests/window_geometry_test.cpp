/*
 * Checks the size arithmetic of the editor window without opening a window: canvas, sash and
 * window sizes from the board, the tolerance for refitting, geometry texts, the width cap and the
 * test for reusing a saved geometry. The table tests run one loop over named cases, and
 * SCOPED_TRACE adds the case name or text to a failure. In the first test the canvas size feeds
 * the other three functions, so an error there can spread to the later expectations.
 */
#include "eklo_problems/input_problems/window_geometry.h"

#include <QVariant>

#include <gtest/gtest.h>

using namespace eklo::problems::input;

// A canvas side is twice the margin plus one cell per gap between lines: 2 * 20 + 18 * 30 = 580
// for 19 lines. The sash adds 4 and the window width another 294, giving 584 and 878.
TEST(WindowGeometry, CanvasSashWidthAndHeightFollowTheBoard) {
    struct Case {
        const char *name;
        CanvasExtent extent;
        int screen_height;
        PixelSize canvas;
        int sash, width, height;
    };
    // The extent lists margin, drawn cell, preferred cell, the forced full board flag, the board
    // size and the visible size. A view of 10 by 8 lines gives 40 + 9 * 30 = 310 by 40 + 7 * 30 =
    // 250. The screen limit is applied before the minimum height: a 600 pixel screen allows 540,
    // yet the result is 680.
    const Case cases[] = {
        // 580 + 4 + 160 = 744 is lowered to the whole part of 0.9 × 768.
        {"19x19 on a 768 screen", {20.0, 30.0, 30, false, 19, 19, 19, 19}, 768, {580, 580}, 584, 878, 691},
        {"19x19 on a tall screen", {20.0, 30.0, 30, false, 19, 19, 19, 19}, 1200, {580, 580}, 584, 878, 744},
        // max(284, 330) + 160 = 490 is raised to the minimum height.
        {"9x9", {20.0, 30.0, 30, false, 9, 9, 9, 9}, 1080, {280, 280}, 284, 578, 680},
        {"screen below the minimum", {20.0, 30.0, 30, false, 19, 19, 19, 19}, 600, {580, 580}, 584, 878, 680},
        {"corner view shows its visible part", {20.0, 30.0, 30, false, 19, 19, 10, 8}, 1080, {310, 250}, 314, 608, 680},
        {"forced full board ignores the view", {20.0, 30.0, 30, true, 19, 19, 10, 8}, 1080, {580, 580}, 584, 878, 744},
        {"preferred cell wins when larger", {20.0, 24.0, 30, false, 9, 9, 9, 9}, 1080, {280, 280}, 284, 578, 680},
        {"no renderer: margin 40, cell 30, board size",
         {{}, {}, 0, false, 13, 13, {}, {}},
         1080,
         {440, 440},
         444,
         738,
         680},
        {"a one-line board keeps one cell", {20.0, 30.0, 30, false, 1, 1, 1, 1}, 1080, {70, 70}, 74, 368, 680},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PixelSize canvas = desired_canvas_dimensions(c.extent);
        EXPECT_EQ(canvas, c.canvas);
        // Sash and window width depend on the canvas width alone; only the height also looks at
        // the screen.
        EXPECT_EQ(target_left_width(canvas.width), c.sash);
        EXPECT_EQ(recommended_window_width(canvas.width), c.width);
        EXPECT_EQ(desired_window_height(canvas.height, c.screen_height), c.height);
    }
}

// An empty result means that the window is left alone. Both differences in the first case are
// exactly 5 (883 - 878 and 691 - 686), the largest still accepted. A refit keeps the position,
// except that a left edge of -8 moves the window to 40, 40.
TEST(WindowGeometry, FittingLeavesNearSizesAloneAndKeepsTheWindowOnScreen) {
    struct Case {
        const char *name;
        WindowGeometry current;
        std::optional<WindowGeometry> fitted;
    };
    const Case cases[] = {
        {"within 5 pixels", {883, 686, 100, 100}, std::nullopt},
        {"6 pixels too wide", {884, 691, 100, 100}, WindowGeometry{878, 691, 100, 100}},
        {"placed at left -8", {980, 680, -8, 10}, WindowGeometry{878, 691, 40, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitted_geometry(c.current, 878, 691), c.fitted);
    }
}

// A negative offset is read both as "-8" and as "+-8", but written only in the shorter form. A
// text must hold both sizes and both offsets to be accepted.
TEST(WindowGeometry, GeometryTextsRoundTripAndOtherTextsAreRefused) {
    EXPECT_EQ(parse_window_geometry("980x680+80+40"), (WindowGeometry{980, 680, 80, 40}));
    EXPECT_EQ(parse_window_geometry("878x691-8+40"), (WindowGeometry{878, 691, -8, 40}));
    EXPECT_EQ(parse_window_geometry("878x691+-8+40"), (WindowGeometry{878, 691, -8, 40}));
    EXPECT_EQ(window_geometry_text({878, 691, -8, 40}), "878x691-8+40");
    for (const char *bad : {"", "980x680", "wide", "980x680+80", "x680+1+1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_window_geometry(bad));
    }
}

// The result is true only when the cap changes. Text that holds a number counts as that number, so
// "1000" raises 920, while "wide", zero and negative values leave the cap empty.
TEST(WindowGeometry, WidthCapOnlyGrowsAndIgnoresNonsense) {
    std::optional<int> cap;
    EXPECT_FALSE(offer_width_cap(cap, QVariant("wide")));
    EXPECT_FALSE(offer_width_cap(cap, QVariant(0)));
    EXPECT_FALSE(offer_width_cap(cap, QVariant(-5)));
    EXPECT_FALSE(cap);
    EXPECT_TRUE(offer_width_cap(cap, QVariant(920)));
    EXPECT_EQ(cap, 920);
    EXPECT_FALSE(offer_width_cap(cap, QVariant(921))); // one pixel of jitter is no growth
    EXPECT_FALSE(offer_width_cap(cap, QVariant(800)));
    EXPECT_TRUE(offer_width_cap(cap, QVariant("1000")));
    EXPECT_EQ(cap, 1000);
}

// The limit is the same on both sides of 584: 590 and 578 are 6 away and stay, 591 and 577 are 7
// away and snap.
TEST(WindowGeometry, SashSnapsBackOnlyBeyondSixPixels) {
    EXPECT_FALSE(sash_needs_snap(590, 584));
    EXPECT_FALSE(sash_needs_snap(578, 584));
    EXPECT_TRUE(sash_needs_snap(591, 584));
    EXPECT_TRUE(sash_needs_snap(577, 584));
}

TEST(WindowGeometry, RestoredGeometryFitsOnlyWithItsCellSizeAndBoardType) {
    // The base map fits as it stands, so each case below shows the effect of its own changes.
    const QVariantMap saved{{"input_geometry", "900x700+10+10"},
                            {"cell_size", 30},
                            {"geometry_cell_size", 30},
                            {"board_type", "Full Board"},
                            {"geometry_board_type", "Full Board"}};
    struct Case {
        const char *name;
        QVariantMap changes;
        QStringList removed;
        bool fits;
    };
    const Case cases[] = {
        {"as saved", {}, {}, true},
        {"saved as text", {{"geometry_cell_size", "30"}}, {}, true},
        {"per board type only", {{"input_geometry_Full_Board", "900x700+10+10"}}, {"input_geometry"}, true},
        {"another cell size", {{"cell_size", 24}}, {}, false},
        {"another board type", {{"board_type", "Corner"}}, {}, false},
        {"no geometry", {}, {"input_geometry"}, false},
        {"no saved cell size", {}, {"geometry_cell_size"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps changes from leaking into the next one. Insertions come
        // before removals, which lets a case swap the general geometry key for the one of its
        // board type.
        QVariantMap settings = saved;
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it) settings.insert(it.key(), it.value());
        for (const QString &key : c.removed) settings.remove(key);
        EXPECT_EQ(restored_geometry_fits(settings), c.fits);
    }
}
