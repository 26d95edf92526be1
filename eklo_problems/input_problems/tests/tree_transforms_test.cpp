/*
 * Turns, mirrors, shifts and recolours whole problem trees, and makes a played position the static
 * root. The point and corner maps are checked from tables; most other tests let a ProblemEditor
 * import an SGF string, run a command and then compare stored moves and setup (tree_text), rebuilt
 * positions, view settings and status. These have to change together, since a tree mapped without
 * its marks, board_part or initial_root_state would contradict itself. The ScriptedHost answers
 * questions and records messages; it is declared before the editor, which is given its address, so
 * that it outlives it.
 */
#include "editor_test_host.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_problems/tests/problem_editor_test_peer.h"
#include "eklo_problems/input_problems/tree_transforms.h"

#include <gtest/gtest.h>

using namespace eklo::problems;
using namespace eklo::problems::input;
using eklo::go::Color;
using eklo::go::Point;
using eklo::problems::input::testing::ScriptedHost;

namespace {

// Switches off the prompts for a variant name and for saving, so the tests need no scripted answer
// for them.
QVariantMap quiet_settings() { return {{"ask_variant_name_on_new", false}, {"confirm_game_save", false}}; }

// Every move of the tree depth first as "B:aa", and every position variant's setup as "AB=...".
QStringList tree_text(const ProblemNode &root) {
    QStringList out;
    std::vector<const ProblemNode *> stack{&root};
    while (!stack.empty()) {
        const ProblemNode *n = stack.back();
        stack.pop_back();
        // A move without a point prints "?", which keeps it apart from a pass, printed as "B:"
        // with nothing after the colon.
        if (n->move_color) out << *n->move_color + ':' + n->move_pt.value_or("?");
        for (const char *ident : {"AB", "AW", "AE"})
            if (const QStringList *v = node_property(*n, ident)) out << QString(ident) + '=' + v->join(',');
        // Pushed in reverse so that the first child is popped first and the main line comes out
        // before its side variations.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
    }
    return out;
}

TEST(TreeTransforms, KindsMapPointsAndCornersAsTheTablesSay) {
    struct Case {
        const char *kind;
        Point top_left_goes_to; // (1, 1) on 19 x 13
        Point p;                // (2, 5) on 19 x 13
        const char *top_left_corner, *top_right_corner;
        bool swaps;
    };
    // The board is not square, so a map that confuses width and height gives a wrong point. For
    // rot_cw a point (x, y) goes to (13 + 1 - y, x), which takes (2, 5) to (9, 2). The unknown
    // kind "spin" must leave points, corners and sides as they are.
    const Case cases[] = {
        {"rot_cw", {13, 1}, {9, 2}, "Top Right", "Bottom Right", true},
        {"rot_ccw", {1, 19}, {5, 18}, "Bottom Left", "Top Left", true},
        {"rot_180", {19, 13}, {18, 9}, "Bottom Right", "Bottom Left", false},
        {"flip_h", {19, 1}, {18, 5}, "Top Right", "Top Left", false},
        {"flip_v", {1, 13}, {2, 9}, "Bottom Left", "Bottom Right", false},
        {"diag_main", {1, 1}, {5, 2}, "Top Left", "Bottom Left", true},
        {"diag_anti", {13, 19}, {9, 18}, "Bottom Right", "Top Right", true},
        {"spin", {1, 1}, {2, 5}, "Top Left", "Top Right", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(transform_coords(c.kind, 1, 1, 19, 13), c.top_left_goes_to) << c.kind;
        EXPECT_EQ(transform_coords(c.kind, 2, 5, 19, 13), c.p) << c.kind;
        EXPECT_EQ(transformed_corner(c.kind, "Top Left"), c.top_left_corner) << c.kind;
        EXPECT_EQ(transformed_corner(c.kind, "Top Right"), c.top_right_corner) << c.kind;
        EXPECT_EQ(transform_swaps_sides(c.kind), c.swaps) << c.kind;
    }
    // A board part that is no corner passes through unchanged.
    EXPECT_EQ(transformed_corner("rot_cw", "Middle"), "Middle");
}

TEST(TreeTransformsInTheEditor, FourRightTurnsGiveBackTheTreeMarksAndView) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;SZ[19]AB[aa]AW[ba]TR[ca](;B[ab];W[bb]TR[bb])(;AB[cc:dd]AW[ee]))");
    (*e.render_settings)["board_type"] = "Corner";
    const QStringList before = tree_text(*e.root_node);
    e.apply_transform("rot_cw");
    // (1, 1) went to the top-right corner, and the corner view with it.
    EXPECT_EQ(e.root_node->board_state.stones.color_at({19, 1}), Color::Black);
    EXPECT_EQ(e.root_node->board_state.mark_at({19, 3}), "Triangle");
    EXPECT_EQ((*e.render_settings)["board_part"], "Top Right");
    // A rectangle is rewritten from its new top-left to its new bottom-right point. cc goes to
    // (17, 3) and dd to (16, 4), so the corners become pc and qd, not qc and pd.
    EXPECT_EQ(tree_text(*e.root_node), (QStringList{"AB=sa", "AW=sb", "B:ra", "W:rb", "AB=pc:qd", "AW=oe"}));
    EXPECT_TRUE(e.diagram_modified && e.structure_modified);
    for (int i = 0; i < 3; ++i) e.apply_transform("rot_cw");
    // Comparing the text also proves that the rectangle came back as "cc:dd" and was not split
    // into single points.
    EXPECT_EQ(tree_text(*e.root_node), before);
    EXPECT_EQ(e.root_node->board_state.mark_at({3, 1}), "Triangle");
    EXPECT_EQ((*e.render_settings)["board_part"], "Top Left");
    // The variant's stones stand on the mapped points after every rebuild.
    const ProblemNode *variant = e.root_node->children[1].get();
    EXPECT_EQ(variant->board_state.stones.color_at({4, 4}), Color::Black);
    EXPECT_EQ(variant->board_state.stones.color_at({5, 5}), Color::White);
}

TEST(TreeTransformsInTheEditor, ARectangularBoardTurnsIntoItsTransposeAndSwapsTheCornerSize) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;SZ[19:13]AB[ba];B[ca])");
    (*e.render_settings)["board_type"] = "Corner";
    (*e.render_settings)["corner_size"] = QVariantList{12, 8};
    e.load_node(e.root_node->children[0].get()); // a variation node is shown
    e.apply_transform("rot_ccw");
    // The turn maps (x, y) to (y, 20 - x), so the 19 x 13 board becomes 13 x 19 and the corner
    // size has to swap with it; ba (2, 1) lands on (1, 18).
    EXPECT_EQ(e.board_width(), 13);
    EXPECT_EQ(e.board_height(), 19);
    EXPECT_EQ((*e.render_settings)["corner_size"], (QVariantList{8, 12}));
    EXPECT_EQ(e.root_node->board_state.stones.color_at({1, 18}), Color::Black);
    // The root is free of the shown variation's move; the move went with the turn.
    EXPECT_EQ(e.root_node->board_state.stones.color_at({1, 17}), Color::Empty);
    // ca (3, 1) goes to (1, 17), "aq". The editor stays on the variation it was showing, and the
    // board on screen is reloaded with the mapped move.
    EXPECT_EQ(e.current_node->move_pt, "aq");
    EXPECT_EQ(e.go_board.get_stone(1, 17), eklo::shared::BLACK_STONE);
}

TEST(TreeTransformsInTheEditor, ShiftLosesWhatFallsOffAndWorksOnlyAtTheRoot) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;SZ[19]AB[sa]AW[aa](;B[sb])(;AB[qc:sd]))");
    e.load_node(e.root_node->children[0].get());
    e.shift_position(2, 0); // away from the root: nothing
    EXPECT_EQ(e.root_node->board_state.stones.color_at({19, 1}), Color::Black);
    e.load_node(e.root_node.get());
    e.shift_position(2, 0);
    // Column 19 plus 2 is off the board. Stones are not wrapped or clamped, so shifting back would
    // not restore this one.
    EXPECT_EQ(e.root_node->board_state.stones.color_at({19, 1}), Color::Empty); // the last column's stone is lost
    EXPECT_EQ(e.root_node->board_state.stones.color_at({3, 1}), Color::White);
    // The move on the last column became a pass; the rectangle kept its first column, as a point.
    EXPECT_EQ(tree_text(*e.root_node), (QStringList{"AW=ca", "B:", "AB=sc:sd"}));
    e.shift_position(0, 17);
    // ca moves from row 1 to 18, "cr". Rows 3 and 4 of the rectangle would be 20 and 21, so
    // nothing of AB is left and the property disappears.
    EXPECT_EQ(tree_text(*e.root_node), (QStringList{"AW=cr", "B:"}));
    // The editor's separate copy of the starting position has to follow the shift, or it would
    // disagree with the root.
    EXPECT_EQ(e.initial_root_state.stones.color_at({3, 18}), Color::White);
}

TEST(TreeTransformsInTheEditor, ReverseColorsExchangesMovesStonesAndVariantSetup) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;SZ[9]AB[aa]AW[bb](;B[cc];W[dd])(;AB[ee]AW[ff]))");
    e.reverse_colors();
    EXPECT_EQ(e.root_node->board_state.stones.color_at({1, 1}), Color::White);
    EXPECT_EQ(e.root_node->board_state.stones.color_at({2, 2}), Color::Black);
    // tree_text prints AB before AW, so the exchange shows as swapped points: the root's aa now
    // stands under AW and bb under AB.
    EXPECT_EQ(tree_text(*e.root_node), (QStringList{"AB=bb", "AW=aa", "W:cc", "B:dd", "AB=ff", "AW=ee"}));
    // Recolouring the stored move is not enough; the child's position must be rebuilt with it.
    EXPECT_EQ(e.root_node->children[0]->board_state.stones.color_at({3, 3}), Color::White);
    // A new move from the root still takes the first colour setting.
    e.set_mode("variations");
    e.play_variation_move(5, 5);
    // The imported line now begins with White, but a new move does not take its colour from that
    // sibling.
    EXPECT_EQ(e.current_node->move_color, "B");
}

TEST(TreeTransformsInTheEditor, NormalizeCornerPutsTheStonesIntoTheLowerLeft) {
    struct Case {
        const char *sgf;
        const char *kind; // the map chosen
    };
    const Case cases[] = {
        // Top right, symmetric about the anti-diagonal: the mirror and the half turn tie; the smaller turn wins.
        {"(;SZ[19]AB[sa][rb])", "diag_main"},
        {"(;SZ[19]AB[as])", ""}, // already there; the anti-diagonal mirror ties and comes later
        // Along the left edge rather than the bottom: the stones go as far down as possible.
        {"(;SZ[19]AB[as][bs])", "diag_anti"},
        {"(;SZ[19]AB[aa][bb])", "rot_ccw"}, // the quarter turn and the vertical mirror tie
        {"(;SZ[13:9]AB[ma])", "rot_180"},   // 13 x 9: only the maps that keep the shape
    };
    for (const Case &c : cases) {
        // The lambda returns a copy of the position, so it stays valid after the editor inside has
        // been destroyed.
        ProblemPosition position = [&] {
            ScriptedHost host;
            ProblemEditor e(quiet_settings(), &host);
            e.import_sgf_full(c.sgf);
            return e.root_node->board_state;
        }();
        // The kind is an empty string when the stones should stay where they are.
        // normalizing_transform only chooses the map and leaves the position alone.
        EXPECT_EQ(normalizing_transform(position), c.kind) << c.sgf;
    }
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;SZ[13:9]AB[ma]TR[la];B[lb])");
    (*e.render_settings)["board_type"] = "Corner";
    (*e.render_settings)["board_part"] = "Top Right";
    // The half turn takes (x, y) to (14 - x, 10 - y): ma goes to (1, 9), the mark on la to (2, 9)
    // and the move lb to (2, 8), "bh". The visible corner turns too, from top right to bottom
    // left.
    e.normalize_corner_position();
    EXPECT_EQ(e.board_width(), 13);
    EXPECT_EQ(e.root_node->board_state.stones.color_at({1, 9}), Color::Black);
    EXPECT_EQ(e.root_node->board_state.mark_at({2, 9}), "Triangle");
    EXPECT_EQ(e.root_node->children[0]->move_pt, "bh");
    EXPECT_EQ((*e.render_settings)["board_part"], "Bottom Left");
    EXPECT_TRUE(e.diagram_modified);
}

TEST(StaticPositions, BakeTurnsTheCurrentPositionIntoTheRoot) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;SZ[9]AB[aa](;B[bb];W[cc];B[dd]TR[ee])(;B[ff]))");
    e.bake_current_position_to_setup(); // at the root: the notice only
    ASSERT_EQ(host.shown.back().text, "Текущая позиция уже является начальной.");
    EXPECT_EQ(e.root_node->children.size(), 2u);
    // Walks the first line to its last move, dd, so that the position to bake contains all three
    // moves.
    e.goto_end();
    host.yes_no = {false};
    e.bake_current_position_to_setup();
    // A declined question must leave the tree as it was.
    EXPECT_EQ(e.root_node->children.size(), 2u);
    host.yes_no = {true};
    e.bake_current_position_to_setup();
    // Every variation goes, including ff, which was not on the line being baked.
    EXPECT_TRUE(e.root_node->children.empty());
    EXPECT_EQ(e.current_node, e.root_node.get());
    for (const Point p : {Point{2, 2}, Point{4, 4}})
        EXPECT_EQ(e.root_node->board_state.stones.color_at(p), Color::Black);
    EXPECT_EQ(e.root_node->board_state.stones.color_at({3, 3}), Color::White);
    // The reset position must become the baked one as well, otherwise a return to the start would
    // lose the stones.
    EXPECT_EQ(e.initial_root_state.stones.color_at({3, 3}), Color::White);
    EXPECT_EQ(e.status_message, "Текущая позиция превращена в статическую.");
    // The last move was Black's, yet Black is next again: the new root does not continue the old
    // alternation.
    EXPECT_EQ(e.current_stone_color, "Black");
    EXPECT_TRUE(e.diagram_modified && e.structure_modified);
}

TEST(StaticPositions, StaticStatesCountMovesAndDropMarks) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;SZ[9]AB[aa]TR[aa](;B[bb];W[]TR[cc];B[dd]))");
    const StaticState variant = ProblemEditorTestPeer(e).first_variant_as_static_state(e.root_node.get());
    ASSERT_TRUE(variant.position);
    EXPECT_EQ(variant.moves, 3); // the pass counts
    // Neither the root's mark on aa nor the one on the pass is carried over.
    EXPECT_TRUE(variant.position->marks.empty());
    const ProblemNode *pass = e.root_node->children[0]->children[0].get();
    const StaticState at_pass = ProblemEditorTestPeer(e).node_as_static_state(pass);
    // bb and the pass itself make 2. The position is the parent's, since a pass adds no stone.
    EXPECT_EQ(at_pass.moves, 2);
    EXPECT_EQ(at_pass.position->stones.color_at({2, 2}), Color::Black);
    // A null node is allowed and gives zero moves; the variant lookup then returns no position, so
    // callers must test it before use.
    EXPECT_EQ(ProblemEditorTestPeer(e).node_as_static_state(nullptr).moves, 0);
    EXPECT_FALSE(ProblemEditorTestPeer(e).first_variant_as_static_state(nullptr).position);
    // Convert the current pass node: the parent's stones, no marks, every move gone.
    e.load_node(const_cast<ProblemNode *>(pass));
    e.convert_to_static("current");
    EXPECT_TRUE(e.root_node->children.empty());
    EXPECT_TRUE(e.root_node->markup_points.empty());
    EXPECT_TRUE(e.root_node->board_state.marks.empty());
    EXPECT_EQ(e.mode, "variations");
    EXPECT_EQ(e.status_message, "Текущая позиция преобразована в статическую позицию (2 ходов).");
    // Now there is no variation 1.
    e.convert_to_static("variant1");
    // With no variation left, the command shows a message instead of looking for a first child.
    EXPECT_EQ(host.shown.back().text, "Выбранная позиция отсутствует.");
}

} // namespace
