/*
 * Drives a ProblemEditor through clicks, tool and mode changes, navigation and SGF import, then
 * checks the node tree, the status texts and what the host was told. Each test builds its own
 * ScriptedHost and hands its address to the editor, so the host is declared first and outlives it.
 * Answers to the editor's questions are queued in the host before the click that asks, and
 * messages and redraws are read back from it afterwards. Clicks use 1-based columns and rows
 * counted from the top, while nodes hold SGF letters, so a click at (4,4) is the move "dd".
 */
#include "editor_test_host.h"

#include "eklo_core/errors.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/problem_editor.h"

#include <gtest/gtest.h>

using namespace eklo::problems;
using namespace eklo::problems::input;
using eklo::go::Color;
using eklo::go::Point;
using eklo::problems::input::testing::ScriptedHost;

namespace {

// Turns off two questions, so a test that queues no answers is not interrupted; a test about
// variant names turns its question back on.
QVariantMap quiet_settings() { return {{"ask_variant_name_on_new", false}, {"confirm_game_save", false}}; }

// Follows first children down to the leaf, ignoring side branches. The argument must not be null;
// a leaf comes back as itself.
ProblemNode *last_of_line(ProblemNode *n) {
    while (!n->children.empty()) n = n->children.front().get();
    return n;
}

} // namespace

TEST(ProblemEditorStatus, StatusAndToolTexts) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    EXPECT_EQ(e.status_line_text(), "Depth: 0 | Mode: setup");
    e.import_sgf_full("(;AB[aa](;B[bb])(;B[cc])(;B[dd]))");
    e.set_mode("variations");
    e.load_node(e.root_node->children[1].get());
    // Set after load_node, because loading a node chooses the colour itself and would overwrite an
    // earlier value.
    e.current_stone_color = "White";
    EXPECT_EQ(e.status_line_text(), "Depth: 1 var 2/3 | Next: W | Mode: variations");
    // Runs of spaces, tabs and line breaks collapse to single spaces and the ends are trimmed,
    // which keeps the status on one line. The call without an argument that follows must keep this
    // message, not clear it.
    e.update_status(QString("first\n  second\tthird "));
    e.update_status();
    EXPECT_EQ(e.status_line_text(), "first second third | Depth: 1 var 2/3 | Next: W | Mode: variations");
    e.book_id = 4;
    e.page_num = 12;
    e.dia_position = 3;
    EXPECT_EQ(e.tool_label_text(), "Tool: B/W | Стр. 12 | Диаграмма 3");
    // A missing page number is shown as a dash; the diagram number beside it stays.
    e.page_num.reset();
    EXPECT_EQ(e.tool_label_text(), "Tool: B/W | Стр. — | Диаграмма 3");
}

TEST(ProblemEditorModes, SwitchesAndTools) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.set_tool("Triangle");
    e.set_mode("variations");
    EXPECT_EQ(e.selected_tool, "B/W");
    EXPECT_TRUE(e.render_settings->value("show_move_numbers").toBool());
    // Counts redraws from here: choosing the mode already active, or an unknown one, must return
    // without touching the board.
    const int redraws = host.redraws;
    e.set_mode("variations");
    e.set_mode("nonsense");
    EXPECT_EQ(host.redraws, redraws);
    // With this setting the tool survives the change into variations; without it, Triangle was
    // replaced by B/W above.
    e.settings["keep_tool_on_next_diagram"] = true;
    e.set_mode("view");
    e.set_tool("Square");
    e.set_mode("variations");
    EXPECT_EQ(e.selected_tool, "Square");
}

TEST(ProblemEditorSetup, RootStonesMarksAndLabels) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    // The default tool alternates colours from click to click, so three clicks give black, white,
    // black.
    e.on_board_click(1, 1);
    e.on_board_click(2, 1);
    e.on_board_click(3, 1);
    EXPECT_EQ(e.root_node->board_state.stones.color_at(Point{1, 1}), Color::Black);
    EXPECT_EQ(e.root_node->board_state.stones.color_at(Point{2, 1}), Color::White);
    EXPECT_EQ(e.root_node->board_state.stones.color_at(Point{3, 1}), Color::Black);
    e.set_tool("Auto Label");
    // Fills row 5 and then goes on in row 6. The last click has k = 26, so x = 1 + 26 % 19 = 8 and
    // y = 5 + 26 / 19 = 6, the point checked next.
    for (int k = 0; k < 27; ++k) e.on_board_click(1 + k % 19, 5 + k / 19);
    EXPECT_EQ(e.root_node->board_state.mark_at(Point{8, 6}), "Label:A"); // the 27th label wraps
    e.set_tool("Label");
    // One answer per click, in order: an empty text places no label, and the second click on the
    // same point places "x".
    host.strings = {QString(""), QString("x")};
    e.on_board_click(10, 10);
    EXPECT_EQ(e.root_node->board_state.mark_at(Point{10, 10}), "");
    e.on_board_click(10, 10);
    EXPECT_EQ(e.root_node->board_state.mark_at(Point{10, 10}), "Label:x");
    e.set_tool("Remove Stone");
    e.set_tool("Black Stone");
    e.on_board_click(10, 10); // a stone takes the point's mark away
    EXPECT_EQ(e.root_node->board_state.mark_at(Point{10, 10}), "");
    EXPECT_TRUE(e.diagram_modified && e.structure_modified);
    // Edits at the root in setup mode must also reach the stored initial state, or the two
    // positions would drift apart.
    EXPECT_TRUE(same_position(e.initial_root_state, e.root_node->board_state));
}

TEST(ProblemEditorMoves, VariationMovesReuseAndTitles) {
    ScriptedHost host;
    QVariantMap s = quiet_settings();
    s["ask_variant_name_on_new"] = true;
    ProblemEditor e(s, &host);
    e.set_mode("variations");
    e.set_tool("White Stone");
    // nullopt stands for a dismissed question. The move is still made and gets the generated
    // title; the click at row 17 reads as C3 because board labels count from the bottom: 19 - 17 +
    // 1 = 3.
    host.strings = {std::nullopt};
    e.on_board_click(3, 17);
    ASSERT_EQ(e.root_node->children.size(), 1u);
    ProblemNode *first = e.root_node->children.front().get();
    EXPECT_EQ(first->move_color, "B"); // the root's first colour wins over the tool
    EXPECT_EQ(first->title, "Correct: Black C3");
    EXPECT_EQ(e.current_node, first);
    e.step_back();
    e.on_board_click(3, 17); // the same point reuses the child, whatever the tool asks
    EXPECT_EQ(e.root_node->children.size(), 1u);
    e.step_back();
    // Asks for a new branch, so the next click on the same point adds a sibling where the click
    // before it reused the child.
    e.new_variant_from_current();
    // The spaces around the answer are trimmed before it becomes the title.
    host.strings = {QString(" Second ")};
    e.on_board_click(3, 17);
    ASSERT_EQ(e.root_node->children.size(), 2u);
    EXPECT_EQ(e.root_node->children[1]->title, "Second");
    e.set_tool("B/W");
    e.on_board_click(3, 17); // occupied
    EXPECT_EQ(host.shown.back().text, "Точка уже занята");
}

TEST(ProblemEditorMoves, KoIsTestedAgainstTheLoadedNodesParent) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    // Black's move at bc takes the white stone at bb, whose other neighbours ba, ab and cb are
    // black. The black stone is then left with bb as its one liberty, so a white retake there
    // would restore the root position.
    e.import_sgf_full("(;AB[ba][ab][cb]AW[bb][ac][cc][bd];B[bc])");
    e.set_mode("variations");
    e.step_forward();
    ASSERT_EQ(e.current_node->move_pt, "bc");
    e.on_board_click(2, 2); // White retakes at once: refused
    EXPECT_EQ(host.last_text("warning"), "Illegal move");
    EXPECT_TRUE(e.current_node->children.empty());
    e.step_back();
    e.on_board_click(2, 3); // Black's capture from the root is legal again and reuses its node
    EXPECT_EQ(e.current_node, e.root_node->children.front().get());
    // Going back and forward again must leave the ko test with the right earlier position, so that
    // an ordinary move is not refused.
    e.step_back();
    e.step_forward();
    host.shown.clear();
    e.on_board_click(5, 5); // a plain move after navigation
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(e.current_node->move_pt, "ee");
}

TEST(ProblemEditorMoves, CapturesMarksAndUndo) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;AB[aa]AW[ba]TR[cc])");
    e.set_mode("variations");
    e.load_node(e.root_node.get());
    e.on_board_click(3, 3); // on the marked point: the mark stays the root's
    ProblemNode *b = e.current_node;
    EXPECT_EQ(b->board_state.mark_at(Point{3, 3}), "");
    EXPECT_EQ(e.root_node->board_state.mark_at(Point{3, 3}), "Triangle");
    // The black stone in the corner has two neighbours, (2,1) and (1,2). White already holds the
    // first, so this move takes its last liberty; the parent's board must keep the stone.
    e.on_board_click(1, 2); // white captures aa
    EXPECT_EQ(e.current_node->board_state.stones.color_at(Point{1, 1}), Color::Empty);
    EXPECT_EQ(b->board_state.stones.color_at(Point{1, 1}), Color::Black);
    // Two recorded edits: undo goes back to the board after the first.
    EXPECT_TRUE(e.undo_action());
    EXPECT_EQ(e.go_board.get_stone(1, 2), QString());
    EXPECT_FALSE(e.undo_action());
    EXPECT_TRUE(e.redo_action());
    EXPECT_FALSE(e.redo_action());
}

TEST(ProblemEditorMoves, TenukiInsertAndDeleteTools) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;AB[aa];B[dd];W[ee];B[ff])");
    e.set_mode("variations");
    ProblemNode *dd = e.root_node->children.front().get();
    e.load_node(dd);
    // The pass goes between dd and its old child, so the W[ee] line now hangs below the pass.
    e.insert_tenuki_next();
    ProblemNode *pass = dd->children.front().get();
    EXPECT_TRUE(is_tenuki(*pass));
    EXPECT_EQ(pass->children.front()->move_pt, "ee");
    EXPECT_EQ(e.status_message, "Тэнуки вставлено перед продолжением варианта.");
    // Confirms the replacement. The node object is kept and changes from a pass to W[gg], which is
    // why the pointer taken above can still be read.
    host.yes_no = {true};
    e.on_board_click(7, 7); // replaces the pass after the question; its line is replayed
    EXPECT_EQ(pass->move_pt, "gg");
    EXPECT_EQ(e.status_message, "Tenuki replaced: W[gg]");
    EXPECT_EQ(pass->children.front()->board_state.stones.color_at(Point{7, 7}), Color::White);

    e.load_node(dd);
    e.set_tool("Insert Move");
    // Must follow load_node, which picks the next colour itself; the inserted move takes this
    // colour.
    e.current_stone_color = "White";
    e.on_board_click(10, 10);
    EXPECT_EQ(dd->children.front()->move_pt, "jj");
    EXPECT_EQ(host.last_text("notice"), "Вставлен ход W[jj] перед продолжением варианта.");
    EXPECT_EQ(dd->children.front()->children.front().get(), pass);

    e.load_node(dd);
    e.set_tool("Delete");
    // Clicking the point of the next move removes it with its whole line: jj, gg, ee and ff, hence
    // the count of 4. The pointer to the former pass must not be used after this.
    e.on_board_click(10, 10);
    EXPECT_EQ(e.status_message, "Удалено ходов: 4");
    EXPECT_TRUE(dd->children.empty());
    e.on_board_click(4, 4); // the current node's own move: deleted, its parent shown
    EXPECT_EQ(e.current_node, e.root_node.get());
    e.on_board_click(15, 15);
    EXPECT_EQ(host.last_text("notice"), "Нет камня, метки или хода для удаления на этой позиции.");
}

TEST(ProblemEditorMoves, MoveToolMovesATreeMoveAndReplays) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;AB[aa];B[dd];W[ee])");
    e.set_mode("variations");
    ProblemNode *dd = e.root_node->children.front().get();
    e.load_node(dd);
    e.set_tool("Move");
    // The Move tool works in two clicks: the first picks the stone up, the second names its
    // target.
    e.on_board_click(4, 4);
    EXPECT_TRUE(host.last_text("notice").startsWith("Выбрано: камень Black Stone на (4,4)"));
    e.on_board_click(1, 1); // a stone stands there
    EXPECT_EQ(host.last_text("notice"),
              "Нельзя перенести ход на точку, где уже стоит другой камень в текущей позиции.");
    // After the refused target the stone is picked up again before a free point is chosen.
    e.on_board_click(4, 4);
    e.on_board_click(6, 6);
    EXPECT_EQ(dd->move_pt, "ff");
    // The child W[ee] has its board rebuilt from the moved parent: black now on (6,6), nothing
    // left on (4,4).
    EXPECT_EQ(dd->children.front()->board_state.stones.color_at(Point{6, 6}), Color::Black);
    EXPECT_EQ(dd->children.front()->board_state.stones.color_at(Point{4, 4}), Color::Empty);
}

TEST(ProblemEditorNavigation, ActiveVariationLettersAndStart) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;AB[aa]PL[W](;B[bb]N[a];W[cc])(;B[dd]N[b];W[ee])(;B[ff]N[c];W[gg]))");
    e.navigate_to_variant(3);
    EXPECT_EQ(e.current_node->title, "c");
    e.goto_start();
    EXPECT_EQ(e.current_stone_color, "Black"); // the setting, whatever PL says
    // Going to the start keeps the third variation active, so stepping forward enters it and not
    // the first child.
    e.step_forward();
    EXPECT_EQ(e.current_node->title, "c");
    e.goto_start();
    e.goto_end();
    EXPECT_EQ(e.current_node->move_pt, "gg");
    e.step_forward(); // the end of the active path
    EXPECT_EQ(e.current_node->move_pt, "gg");
    // Loading the root directly takes the colour from PL, unlike goto_start above.
    e.load_node(e.root_node.get());
    EXPECT_EQ(e.current_stone_color, "White"); // PL on the root
    EXPECT_TRUE(e.select_child_by_letter(u'b'));
    EXPECT_EQ(e.current_node->title, "b");
    e.load_node(e.root_node.get());
    // The root has three children, so the letter d finds none and the call reports false.
    EXPECT_FALSE(e.select_child_by_letter(u'd'));
    // A variation number beyond the last leaves the current node where it is.
    e.navigate_to_variant_end(7);
    EXPECT_EQ(e.current_node, e.root_node.get());
    e.navigate_to_variant_end(2);
    EXPECT_EQ(e.current_node->move_pt, "ee");
    // From the leaf of the second variation this goes to the first move of the neighbouring one,
    // not to its end.
    e.prev_variant();
    EXPECT_EQ(e.current_node->title, "a");
    e.next_variant();
    EXPECT_EQ(e.current_node->title, "b");
}

TEST(ProblemEditorVariants, FramesContinuationsAndSavedFrames) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;AB[aa](;B[bb];W[cc])(;B[dd];W[ee])(;B[ff];W[gg]))");
    e.navigate_to_variant_end(2);
    // Answers the question for the next move number; the value ends up in EKST and in the status
    // text.
    host.integers = {1};
    e.new_static_continuation_here(true);
    ProblemNode *cont = e.current_node;
    EXPECT_EQ(cont->title, "Continuation");
    EXPECT_EQ(node_property_int(*cont, "EKST"), 1);
    QStringList frames;
    for (auto &c : e.root_node->children) {
        ProblemNode *end = last_of_line(c.get());
        // The continuation was added below W[ee], so it is now the leaf of the second line; the
        // frame number sits on its parent.
        if (end == cont) end = cont->parent;
        frames << node_property(*end, "EKFR")->join("");
    }
    EXPECT_EQ(frames, (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(e.status_message.startsWith("Static continuation created after the selected node; next move 1"));

    // A leaf without a frame is saved with the next display number; the tree keeps no new property.
    ScriptedHost host2;
    ProblemEditor f(quiet_settings(), &host2);
    f.import_sgf_full("(;AB[aa](;B[bb]EKFR[4])(;B[cc]))");
    // The first leaf holds 4, so the one without a number is written as 4 + 1 = 5. The number goes
    // into the text alone, and the node itself stays without EKFR.
    const QString sgf = f.generate_sgf();
    EXPECT_TRUE(sgf.contains("EKFR[5]")) << sgf.toStdString();
    EXPECT_EQ(node_property(*f.root_node->children[1], "EKFR"), nullptr);

    f.load_node(f.root_node->children[1].get());
    // The number 4 is already taken by the first variation. Giving it to the second removes it
    // from the first, so two nodes do not share a number.
    host2.integers = {4};
    f.set_display_frame_tag();
    EXPECT_EQ(node_property(*f.root_node->children[0], "EKFR"), nullptr);
    EXPECT_EQ(node_property_int(*f.root_node->children[1], "EKFR"), 4);
    f.clear_storyboard_tags();
    EXPECT_EQ(f.status_message, "EKFR/EKST cleared on the selected node. Existing move branches are preserved.");
}

TEST(ProblemEditorBoard, ClosingBoardSettingsUnchangedKeepsADocumentOfItsOwnSize) {
    ScriptedHost host;
    QVariantMap s = quiet_settings();
    // The setting says 19 x 19 while the document brings its own 13 x 13, so the two differ before
    // update_board is called.
    s["board_size"] = QVariantList{19, 19};
    ProblemEditor e(s, &host);
    e.import_sgf_content("(;SZ[13]AB[aa];B[bb])");
    EXPECT_EQ(e.board_width(), 13);
    e.update_board(); // as after the board settings window closed without a change
    EXPECT_EQ(e.board_width(), 13);
    EXPECT_EQ(e.root_node->children.size(), 1u);
    // A size that really changed is applied: the moves are dropped, while the root stone at (1,1),
    // which fits on 9 x 9, stays.
    e.settings["board_size"] = QVariantList{9, 9};
    e.update_board();
    EXPECT_EQ(e.board_width(), 9);
    EXPECT_TRUE(e.root_node->children.empty());
    EXPECT_EQ(e.root_node->board_state.stones.color_at(Point{1, 1}), Color::Black);
}

TEST(ProblemEditorImport, EmptySgfLeavesTheEditorAsItWas) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;SZ[13]MN[4]AB[aa];B[bb])");
    ProblemNode *root = e.root_node.get();
    // The text holds a tree without nodes, so the import throws. The root pointer, size, start
    // number and mode must still be those of the first import, which shows that nothing is
    // replaced before the text has been read.
    EXPECT_THROW(e.import_sgf_full("stray text ()"), eklo::core::ValueError);
    EXPECT_EQ(e.root_node.get(), root);
    EXPECT_EQ(e.board_width(), 13);
    // The 4 comes from MN[4] in the first import, which is stored in the settings.
    EXPECT_EQ(e.settings.value("move_sequence_start_number").toInt(), 4);
    EXPECT_EQ(e.mode, "view");
    EXPECT_FALSE(e.diagram_modified);
}

TEST(ProblemEditorTexts, CommentDraftsPerLanguage) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.save_comment_draft("  hello ");
    EXPECT_EQ(e.root_node->comment, "hello");
    e.current_language = "ru";
    e.save_comment_draft("привет");
    EXPECT_EQ(e.root_node->comments_by_lang.get("ru"), "привет");
    EXPECT_EQ(e.root_node->comment, "hello"); // the "en" entry is mirrored
    // Removes the entry that the plain comment mirrors, so the next save has to fall back to
    // another language.
    e.root_node->comments_by_lang.remove("en");
    e.save_comment_draft("привет!");
    EXPECT_EQ(e.root_node->comment, "привет!"); // without "en": the first entry
    e.current_language = "en";
    e.save_comment_draft("hi");
    EXPECT_EQ(e.root_node->comment, "hi");
    EXPECT_TRUE(e.texts_modified.value("ru"));
}

TEST(ProblemEditorTexts, TitleDraftsFollowTheCommentRule) {
    ScriptedHost host;
    ProblemEditor e(quiet_settings(), &host);
    e.import_sgf_full("(;AB[aa];B[bb])");
    // At the root a title draft is dropped without an error.
    e.save_title_draft("ignored at the root");
    EXPECT_FALSE(e.root_node->title.has_value());
    e.load_node(e.root_node->children.front().get());
    e.current_language = "ru";
    e.save_title_draft(" Правильно ");
    // Russian is the sole entry so far, so it supplies the plain title until an English one is
    // saved.
    EXPECT_EQ(e.current_node->title, "Правильно");
    e.current_language = "en";
    e.save_title_draft("Correct");
    EXPECT_EQ(e.current_node->title, "Correct");
    EXPECT_EQ(e.current_node->titles_by_lang.get("ru"), "Правильно");
    // Saving an empty English title takes that entry out of the choice, and the plain title falls
    // back to the Russian one.
    e.save_title_draft("");
    EXPECT_EQ(e.current_node->title, "Правильно");
    EXPECT_TRUE(e.generate_sgf().contains("Правильно"));
}
