// The view fitted to a diagram and a new problem, without the window.
#include "editor_test_host.h"

#include "eklo_problems/input_problems/diagram_view.h"
#include "eklo_problems/input_problems/language_detection.h"
#include "eklo_problems/input_problems/problem_editor.h"

#include <gtest/gtest.h>

using namespace eklo::problems;
using namespace eklo::problems::input;

namespace {
// Coordinates count from 1 and both ends are included, so {10, 10, 10, 10} is a single stone.
struct Rect {
    int x1, y1, x2, y2;
};
ProblemPosition stones_in(const std::vector<Rect> &rects) {
    ProblemPosition p(19, 19);
    for (const Rect &r : rects) {
        for (int x = r.x1; x <= r.x2; ++x) {
            for (int y = r.y1; y <= r.y2; ++y) p.stones.set({x, y}, eklo::go::Color::Black);
        }
    }
    return p;
}
} // namespace

// Runs the view fitting over stone groups placed in corners, along sides and in the middle. A
// corner view has a corner size and no side width, a side view the reverse, and a full board
// neither.
TEST(DiagramView, FittedViewsOfA19Board) {
    struct Case {
        const char *name;
        std::vector<Rect> stones;
        QString type;
        std::optional<QString> part;
        std::optional<std::pair<int, int>> corner;
        std::optional<int> side;
    };
    // The expected sizes are the distance from the board's edge to the far side of the group plus
    // two lines, and at least five. For the bottom-right group, columns 15 to 19 make 5 + 2 = 7
    // and rows 16 to 19 make 4 + 2 = 6; the tiny group has 2 + 2 = 4, raised to 5.
    const std::vector<Case> cases{
        {"top-left corner", {{1, 1, 4, 3}}, "Corner", "Top Left", std::pair{6, 5}, {}},
        {"centre point", {{10, 10, 10, 10}}, "Full Board", {}, {}, {}},
        {"left side", {{1, 8, 3, 12}}, "Side", "Left", {}, 5},
        {"widened past the edges", {{2, 8, 16, 9}}, "Full Board", {}, {}, {}},
        {"tiny top-right group", {{18, 1, 19, 2}}, "Corner", "Top Right", std::pair{5, 5}, {}},
        {"bottom-right corner", {{15, 16, 17, 19}}, "Corner", "Bottom Right", std::pair{7, 6}, {}},
        {"bottom side", {{8, 18, 11, 19}}, "Side", "Bottom", {}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = fitted_diagram_view(stones_in(c.stones), 19, 19);
        // The optional is dereferenced below, so a view that is absent has to end the test here.
        ASSERT_TRUE(view);
        EXPECT_EQ(view->board_type, c.type);
        EXPECT_EQ(view->board_part, c.part);
        EXPECT_EQ(view->corner_size, c.corner);
        EXPECT_EQ(view->side_width, c.side);
        EXPECT_EQ(view->go_board_size, std::pair(19, 19));
    }
}

TEST(DiagramView, MarksCountLikeStonesAndAnEmptyPositionHasNoView) {
    ProblemPosition p(19, 19);
    EXPECT_FALSE(fitted_diagram_view(p, 19, 19));
    // A single mark on the corner point and no stones: 1 + 2 = 3 lines, raised to the minimum of
    // 5.
    p.marks[{19, 19}] = "Triangle";
    const auto view = fitted_diagram_view(p, 19, 19);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->board_part, "Bottom Right");
    EXPECT_EQ(view->corner_size, std::pair(5, 5));
}

TEST(DiagramView, TheUsersViewComesFromTheSettingsAndOnlyItsKeysReachTheRenderer) {
    // The board size comes from the two arguments, and a setting that is absent, here side_width,
    // stays unset in the snapshot.
    const BoardViewSnapshot own = capture_board_view(
        {{"board_type", "Corner"}, {"board_part", "Top Right"}, {"corner_size", QVariantList{10, 8}}}, 13, 13);
    EXPECT_EQ(own.board_type, "Corner");
    EXPECT_EQ(own.board_size, std::pair(13, 13));
    EXPECT_FALSE(own.side_width);
    // The snapshot has no side width, so the 11 already in the render settings must survive and
    // not be overwritten with an empty value.
    QVariantMap render{{"side_width", 11}};
    apply_view_to_render_settings(own, render);
    EXPECT_EQ(render.value("board_part"), "Top Right");
    EXPECT_EQ(render.value("corner_size").toList(), (QVariantList{10, 8}));
    EXPECT_EQ(render.value("side_width"), 11);
}

TEST(ProblemEditorNewProblem, StartsEmptyOnTheSameBoardAndKeepsTheBookContext) {
    input::testing::ScriptedHost host;
    // The last two settings reappear after new_problem as the move counter 5 and the colour White,
    // so the reset goes back to the settings and not to 1 and Black.
    ProblemEditor e({{"confirm_game_save", false}, {"start_move_number", 5}, {"first_stone_color", "White"}}, &host);
    e.import_sgf_full("(;SZ[13]AB[cc]LB[dd:A](;B[ee];W[ff]))");
    // These fields get values that differ from a fresh editor's, so that a reset that skips one of
    // them is noticed below.
    e.book_id = 3;
    e.page_num = 12;
    e.root_label_counter = e.var_label_counter = 4;
    e.last_sgf_path = "/tmp/old.sgf";
    e.diagram_modified = true;
    e.texts_modified["ru"] = true;
    e.new_problem();
    EXPECT_EQ(e.board_width(), 13);
    EXPECT_TRUE(e.root_node->children.empty());
    // root_node owns the tree. Once it is replaced, a current_node left on the old tree would
    // dangle.
    EXPECT_EQ(e.current_node, e.root_node.get());
    // (3, 3) held the stone cc and (4, 4) the label dd; the board itself must be cleared along
    // with the tree.
    EXPECT_TRUE(e.go_board.get_stone(3, 3).isEmpty());
    EXPECT_TRUE(e.go_board.get_markup(4, 4).isEmpty());
    EXPECT_TRUE(e.state_manager.history.isEmpty());
    EXPECT_EQ(e.root_label_counter + e.var_label_counter, 0);
    EXPECT_EQ(e.move_counter, 5);
    EXPECT_EQ(e.current_stone_color, "White");
    EXPECT_TRUE(e.last_sgf_path.isEmpty());
    EXPECT_FALSE(e.diagram_modified || e.structure_modified || !e.texts_modified.isEmpty());
    EXPECT_EQ(e.book_id, 3);
    EXPECT_EQ(e.page_num, 12);
    EXPECT_FALSE(e.has_unsaved_file_changes());
}

TEST(DiagramLanguage, TaggedTextsByLengthElsePlainTextsByTheirLetters) {
    struct Case {
        const char *name;
        std::vector<std::pair<QString, QString>> tagged; // on the root's comment
        QString plain;                                   // on its child's comment
        std::optional<QString> detected;
    };
    // Forty times the Cyrillic letter U+0436, longer than the thirty Latin letters it competes
    // with.
    const QString ru40 = QString(40, QChar(0x0436));
    const std::vector<Case> cases{
        {"tagged Russian outweighs English", {{"en", QString(30, 'a')}, {"ru", ru40}}, "", "ru"},
        {"tagged ties go to the first met", {{"uk", "abc"}, {"en", "xyz"}}, "", "uk"},
        {"ten Latin letters tell nothing", {}, "abcde fghij", std::nullopt},
        {"seventeen Latin letters are English", {}, "abcdefghij klmnopq", "en"},
        {"a few Ukrainian letters among Cyrillic stay Russian", {}, QStringLiteral("чорні починають і живуть"), "ru"},
        {"mostly Ukrainian letters", {}, QStringLiteral("ієї їґі єїі"), "uk"},
        {"nothing at all", {}, "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProblemNode root{ProblemPosition(9, 9)};
        for (const auto &[code, text] : c.tagged) root.comments_by_lang.set(code, text);
        // The plain text sits on a child, so the detection has to walk the tree and not stop at
        // the root.
        root.add_child(ProblemPosition(9, 9))->comment = c.plain;
        EXPECT_EQ(detect_tree_language(&root), c.detected);
    }
}
