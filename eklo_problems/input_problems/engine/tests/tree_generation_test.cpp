/*
 * Checks how stored engine settings become bounded tree settings, and how a generated tree is hung
 * below an existing node. Neither part needs an engine: the settings come from plain maps and the
 * generated tree is built by hand.
 */
#include "eklo_problems/input_problems/engine/tree_generation.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_problems/engine/engine_settings.h"

#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

TEST(TreeSettings, BoundsAndDefaultsOfTheTreeKeys) {
    // Goes through build_engine_settings, so the defaults of both steps have to agree; the maps
    // further down are passed in directly.
    const KataGoTreeSettings defaults = tree_settings_from(build_engine_settings({}));
    EXPECT_EQ(defaults.first_color, "B");
    EXPECT_EQ(defaults.visits, 500);
    EXPECT_EQ(defaults.wrong_first_moves, 2);
    EXPECT_EQ(defaults.white_responses_after_move1, 3);
    EXPECT_EQ(defaults.white_responses_after_move3, 2);
    EXPECT_EQ(defaults.max_plies, 20);
    EXPECT_EQ(defaults.max_nodes, 250);
    EXPECT_DOUBLE_EQ(defaults.stop_black_winrate_high, 0.98);
    EXPECT_DOUBLE_EQ(defaults.stop_black_winrate_low, 0.02);
    EXPECT_TRUE(defaults.use_region_filter && defaults.require_region_edge);
    EXPECT_FALSE(defaults.allow_moves_mask || defaults.use_region_board);

    // Values as the settings dialog may store them, typed or not.
    const KataGoTreeSettings typed = tree_settings_from({{"katago_tree_first_color", " w "},
                                                         {"katago_max_visits", "20"},
                                                         {"katago_tree_wrong_first_moves", 0},
                                                         {"katago_tree_white_after_move1", 0},
                                                         {"katago_tree_white_after_move3", -4},
                                                         {"katago_tree_max_plies", 1},
                                                         {"katago_tree_max_nodes", "lots"},
                                                         {"katago_tree_stop_black_wr_high", 0},
                                                         {"katago_tree_stop_black_wr_low", 0.0},
                                                         {"katago_hard_timeout_min", ""},
                                                         {"katago_hard_timeout_max", true},
                                                         {"katago_tree_use_region_filter", false}});
    EXPECT_EQ(typed.first_color, "W");
    EXPECT_EQ(typed.visits, 50);                     // at least 50
    EXPECT_EQ(typed.wrong_first_moves, 0);           // a stored 0 is kept
    EXPECT_EQ(typed.white_responses_after_move1, 3); // 0 takes the default
    EXPECT_EQ(typed.white_responses_after_move3, 1); // bounded below by 1
    EXPECT_EQ(typed.max_plies, 2);
    EXPECT_EQ(typed.max_nodes, 250);
    // A 0 takes the default for the high limit but stays 0 for the low one.
    EXPECT_DOUBLE_EQ(typed.stop_black_winrate_high, 0.98);
    EXPECT_DOUBLE_EQ(typed.stop_black_winrate_low, 0.0);
    EXPECT_DOUBLE_EQ(typed.hard_timeout_min, 2.0);
    // The stored true is not read as 1.
    EXPECT_DOUBLE_EQ(typed.hard_timeout_max, 12.0);
    EXPECT_FALSE(typed.use_region_filter);
    EXPECT_EQ(tree_settings_from({{"katago_tree_first_color", "red"}, {"katago_max_visits", ""}}).first_color, "B");
    // An empty text gives the default 500, not the lower bound of 50.
    EXPECT_EQ(tree_settings_from({{"katago_max_visits", ""}}).visits, 500);
}

// Stands in for the generator's result: a root with one child for each move, in the given order.
std::unique_ptr<ProblemNode> generated_with(std::initializer_list<const char *> moves) {
    auto root = std::make_unique<ProblemNode>(ProblemPosition(9, 9));
    // The base board in the test below is empty, so this stone shows whose position the base node
    // holds afterwards.
    root->board_state.stones.set({5, 5}, go::Color::White);
    for (const char *m : moves) {
        ProblemNode *child = root->add_child(root->board_state);
        child->move_pt = m;
        child->move_color = "B";
    }
    return root;
}

TEST(TreeAttachment, OverwriteReplacesTheChildrenAndThePositionOtherwiseLinesFollow) {
    for (bool overwrite : {true, false}) {
        ProblemNode base{ProblemPosition(9, 9)};
        // Overwriting destroys this node, so the pointer is used only before the attachment.
        ProblemNode *old = base.add_child(ProblemPosition(9, 9));
        old->move_pt = "aa";
        attach_generated_tree(base, generated_with({"bb", "cc"}), overwrite);
        QStringList points;
        for (const auto &c : base.children) {
            points << *c->move_pt;
            // The generated root is gone by now; a child still pointing to it would have a
            // dangling parent.
            EXPECT_EQ(c->parent, &base);
        }
        EXPECT_EQ(points, overwrite ? QStringList({"bb", "cc"}) : QStringList({"aa", "bb", "cc"})) << overwrite;
        // Without overwriting, the base keeps its own position and the generated stone must not
        // appear.
        EXPECT_EQ(base.board_state.stones.color_at({5, 5}), overwrite ? go::Color::White : go::Color::Empty);
    }
}

} // namespace
} // namespace eklo::problems::input
