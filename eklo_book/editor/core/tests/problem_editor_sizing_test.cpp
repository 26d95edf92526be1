// Sizing a problem editor window beside the page.
#include "eklo_book/editor/core/problem_editor_sizing.h"

#include <gtest/gtest.h>

using namespace eklo::book;

namespace {
// The editor of the worked example: 980 × 680, pane 948 with a 6 pixel sash, left pane 640, board
// canvas 620, right pane 300, desired canvas 620, on a screen 1920 wide.
ProblemEditorLayout worked_example() {
    ProblemEditorLayout l;
    l.screen_width = 1920;
    l.window_width = 980;
    l.window_height = 680;
    l.requested_width = 980;
    l.requested_height = 680;
    l.min_height = 600;
    l.board_canvas_width = 620;
    l.has_pane = true;
    // The window is 32 wider than the pane (980 − 948), and the expected window widths include
    // that margin.
    l.pane_width = l.pane_requested = 948;
    l.sash_width = 6;
    l.has_canvas = true;
    l.canvas_width = l.canvas_requested = 620;
    l.has_left_pane = true;
    // The left pane is 20 wider than its canvas, a margin that returns in the results: a board of
    // 700 gives a left pane of 720.
    l.left_width = l.left_requested = 640;
    l.has_right_pane = true;
    l.right_width = l.right_requested = 300;
    l.desired_canvas_width = 620;
    l.recommended_width = 918;
    return l;
}
} // namespace

// The expected widths add up from the parts. In the worked example, left 960 + sash 6 + right pane
// 300 + margin 32 = 1298.
TEST(ProblemEditorSizing, WindowSizesAndSashPositions) {
    struct Case {
        const char *name;
        std::function<void(ProblemEditorLayout &)> change;
        double board;
        int left, width, height;
        // Set when the sizing had to lift the width cap: a cap of 800 with a recommended width of
        // 1000 expects 1000.
        std::optional<int> raised_cap;
    };
    const std::vector<Case> cases{
        {"the worked example", [](ProblemEditorLayout &) {}, 300, 960, 1298, 680, std::nullopt},
        // No canvas slack is left and the sidebar takes what the board leaves of the window.
        {"a larger board than the canvas", [](ProblemEditorLayout &) {}, 700, 720, 1098, 680, std::nullopt},
        {"a narrow screen shrinks the sidebar", [](ProblemEditorLayout &l) { l.screen_width = 1200; }, 900, 920, 1160,
         680, std::nullopt},
        // The board gives up what the sidebar could not; the recommended width still wins.
        {"a narrower screen shrinks the board too", [](ProblemEditorLayout &l) { l.screen_width = 900; }, 900, 642, 918,
         680, std::nullopt},
        {"a cap below the recommended width is raised to it",
         [](ProblemEditorLayout &l) {
             l.width_cap = 800;
             l.recommended_width = 1000;
         },
         300, 662, 1000, 680, 1000},
        {"a stored left width is kept", [](ProblemEditorLayout &l) { l.stored_left_width = 1000; }, 300, 1000, 1338,
         680, std::nullopt},
        {"a window below its least height grows", [](ProblemEditorLayout &l) { l.min_height = 720; }, 300, 960, 1298,
         720, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case alters a fresh copy, so no change leaks into the next one.
        ProblemEditorLayout l = worked_example();
        c.change(l);
        const auto sizing = size_problem_editor(l, c.board, true);
        ASSERT_TRUE(sizing);
        EXPECT_FALSE(sizing->retry_later);
        EXPECT_EQ(sizing->left, c.left);
        EXPECT_EQ(sizing->width, c.width);
        EXPECT_EQ(sizing->height, c.height);
        EXPECT_EQ(sizing->raised_width_cap, c.raised_cap);
    }
}

TEST(ProblemEditorSizing, AnUnmappedCanvasWaitsOnceAndABadWidthSizesNothing) {
    ProblemEditorLayout l = worked_example();
    // A canvas without a width cannot be measured yet. With the flag true the answer is to retry
    // later; with false sizes must come back, so a caller that passes false the second time cannot
    // wait forever.
    l.board_canvas_width = 0;
    EXPECT_TRUE(size_problem_editor(l, 300, true)->retry_later);
    const auto later = size_problem_editor(l, 300, false);
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->retry_later);
    EXPECT_EQ(later->width, 1318) << "the board assumed 320 wide";
    EXPECT_FALSE(size_problem_editor(l, 0, true));
    // NaN compares false with every number, so a plain "not above zero" test written as <= 0 would
    // let it through.
    EXPECT_FALSE(size_problem_editor(l, std::nan(""), true));
}

TEST(ProblemEditorSizing, BoxWidthsAtTheViewersScale) {
    // The distance between the edges times the scale: (160 − 10) × 2.0 = 300.
    EXPECT_EQ(board_width_for_box(10, 160, 2.0), 300.0);
    EXPECT_EQ(board_width_for_box(10, 160, 0), 150.0) << "an unset scale counts as 1";
    // Equal or reversed edges enclose no width, so there is no result rather than a zero or
    // negative one.
    EXPECT_FALSE(board_width_for_box(160, 160, 2.0));
    EXPECT_FALSE(board_width_for_box(200, 100, 1.0));
}
