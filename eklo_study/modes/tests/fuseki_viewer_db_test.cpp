// The fuseki viewer over a small tree on the PostgreSQL test server, offscreen.
#include "eklo_study/modes/fuseki_viewer.h"

#include "eklo_games_db/ui/universal_game_viewer.h"
#include "eklo_study/modes/fuseki_run_window.h"
#include "eklo_study/modes/fuseki_viewer_window.h"
#include "eklo_study/modes/tests/fuseki_sample_tree.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_study/modes/tests/fuseki_viewer_test_peer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <future>

#include <gtest/gtest.h>

using eklo::study::FusekiRunWindow;
using eklo::study::FusekiViewer;
using eklo::study::FusekiViewerTestPeer;
using eklo::study::FusekiViewerWindow;
using eklo::toolkit::testing::DialogCall;

namespace {

// The sub-base list the viewer reads, in a data folder of the test's own: two sub-bases with a
// fuseki tree (sharing one set of tables) and one of a type without.
constexpr const char *SUBBASES_JSON = R"({"subbases": [
  {"id": "pro_1", "name": "Pro Games", "db_type": "fuseki", "table_prefix": "sub_test1_"},
  {"id": "jos_1", "name": "Joseki Only", "db_type": "joseki", "table_prefix": "jos_"},
  {"id": "all_1", "name": "Everything", "db_type": "full", "table_prefix": "sub_test1_"}
]})";

// A sub-base holds some of the main base's games under their own ids, with its own tree:
// root ─ 1 "DD" (3 games, 2 B+) ─ 2 "PP" (2, 1).
void fill_sub_base(const eklo::games::testing::TestGamesBase &base) {
    // The games go into the main tables first because the viewer opens a sub-base's games from
    // there. Player ids 3 and 4 and game ids 7 to 9 keep clear of the sample tree's rows.
    auto c = base.connect();
    c->run("INSERT INTO players (Player_ID, Player_Name) VALUES (3, 'Cy'), (4, 'Di')");
    c->run("INSERT INTO gogames (Game_ID, Black_Player_ID, White_Player_ID, Black_Rank, White_Rank, Num_Moves, "
           "Result, Game_Date, Game_Record) VALUES "
           "(7, 3, 4, 12, 12, 2, 'B+R', '2018-04-04', 'DDPP'), (8, 4, 3, 12, 12, 2, 'W+R', '2017-01-01', 'DDPP'), "
           "(9, 3, 4, 3, 3, 1, 'B+1', '2016-06-06', 'DD')");
    // LIKE ... INCLUDING ALL copies columns, defaults and indexes but no rows; the rows follow by
    // INSERT ... SELECT.
    c->run("CREATE TABLE sub_test1_players (LIKE players INCLUDING ALL)");
    c->run("CREATE TABLE sub_test1_gogames (LIKE gogames INCLUDING ALL)");
    c->run("INSERT INTO sub_test1_players SELECT * FROM players WHERE Player_ID IN (3, 4)");
    c->run("INSERT INTO sub_test1_gogames SELECT * FROM gogames WHERE Game_ID IN (7, 8, 9)");
    // The tree tables are made through a connection of their own, which would not see the
    // sub-base's tables before this commit.
    c->commit();
    c->close();
    eklo::games::recreate_fuseki_tree(base.conn_params(), "sub_test1_");
    c = base.connect();
    // The figures agree with the games: 7 and 9 are Black wins out of three under DD, and 7 is the
    // one Black win of the two that go on to PP.
    c->run("INSERT INTO sub_test1_fuseki (move_id, parent_id, move_coord, position_hash, n_games, n_win) VALUES "
           "(1, 0, 'DD', 31, 3, 2), (2, 1, 'PP', 32, 2, 1)");
    c->run("UPDATE sub_test1_fuseki SET first_child_id = 1 WHERE move_id = 0");
    c->run("UPDATE sub_test1_fuseki SET first_child_id = 2 WHERE move_id = 1");
    // A game is linked where its record ends: 7 and 8 at PP, 9 already at DD.
    c->run("INSERT INTO sub_test1_fusekiingames (fuseki_id, game_id) VALUES (2, 7), (2, 8), (1, 9)");
    c->commit();
}

// Opens the real viewer window on the sample tree, with time and message boxes under the test's
// control. The window is declared after the clock and the boxes, and TearDown drops it first, so
// it does not outlive what it uses.
class Viewer : public ::testing::Test {
protected:
    QTemporaryDir data_home;
    // Read when the fixture is built, before SetUp points the variable at the test's own folder.
    QByteArray old_data_home = qgetenv("EKLO_DATA_HOME");
    eklo::games::testing::TestGamesBase base;
    // Delays run on virtual time: nothing that waits for a timer happens until a test advances
    // this clock.
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    std::unique_ptr<FusekiViewerWindow> window;
    // Belongs to the window and is not valid once the window is reset.
    FusekiViewer *viewer = nullptr;

    void SetUp() override {
        ASSERT_TRUE(base.ok());
        qputenv("EKLO_DATA_HOME", data_home.path().toUtf8());
        // QFile does not create missing folders, so the folder has to be there before the list can
        // be opened for writing.
        QDir(data_home.path()).mkpath("eklo_games_db");
        QFile list(data_home.filePath("eklo_games_db/subbases.json"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(SUBBASES_JSON);
        // Closing writes out the buffered text; the viewer built further down would otherwise find
        // an empty or partial list.
        list.close();
        eklo::study::testing::fill_sample_fuseki_tree(base);
        fill_sub_base(base);
        boxes.allow_messages();
        // Built last: by now the data folder, the sub-base list and both trees are in place for it
        // to read.
        window = std::make_unique<FusekiViewerWindow>(base.conn_params());
        viewer = window->viewer;
        window->show();
        settle();
    }
    void TearDown() override {
        window.reset();
        qputenv("EKLO_DATA_HOME", old_data_home);
    }

    // The order matters: the workers finish first, then the event loop handles what is queued by
    // that time. Checking a list without this may see the state before the last step.
    void settle() {
        viewer->wait_for_workers();
        QApplication::processEvents();
    }
    static QStringList lines(const QListWidget *list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    // The menu-bar entry with that label, in any menu or cascade.
    QAction *menu_entry(const QString &label) const {
        // The first entry with exactly this text wins. Tests that use the result directly rely on
        // the label being there, since a missing one gives null.
        for (QAction *a : window->menuBar()->findChildren<QAction *>()) {
            if (a->text() == label) return a;
        }
        return nullptr;
    }
    QStringList texts(const QString &tag) const {
        QStringList out;
        for (int id : viewer->board_canvas->find_withtag(tag)) {
            // Items under the tag that are not text are passed over, so an empty result does not
            // mean that nothing is drawn; for that, ask find_withtag.
            if (auto *t = dynamic_cast<QGraphicsSimpleTextItem *>(viewer->board_canvas->item(id))) out << t->text();
        }
        return out;
    }
};

// Node 6 "ZZ" stands between GG and FF in the sibling chain but has no games. It is left out and
// takes no letter, so FF becomes C.
TEST_F(Viewer, TheRootShowsTheContinuationsLettersAndTheFiguresOfTheTree) {
    EXPECT_EQ(window->windowTitle(), "Fuseki Viewer - Main Database");
    EXPECT_EQ(viewer->move_counter->text(), "Move: 0");
    EXPECT_EQ(viewer->position_label->text(), "Root position\nEmpty board");
    EXPECT_EQ(lines(viewer->moves_list),
              (QStringList{"A  (6 games, B+50.0%)", "B  (6 games, B+83.3%)", "C  (2 games, B+0.0%)"}));
    EXPECT_EQ(texts("move_label_text"), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(viewer->games_list->count(), 0);
    EXPECT_TRUE(viewer->board_canvas->find_withtag("last_move_marker").isEmpty());
    // Seven nodes without the root, four linked games, and 44, G4, 4G as the longest line.
    EXPECT_EQ(viewer->stats_label->text(), "Nodes: ~7\nGames: 4\nMax Depth: 3 moves");

    viewer->sort_by_winrate.set(true);
    // The test loads the root again after changing the order, and GG with 5 / 6 = 83.3% moves
    // ahead of 44.
    FusekiViewerTestPeer(*viewer).load_position(0);
    EXPECT_EQ(lines(viewer->moves_list).value(0), "A  (6 games, B+83.3%)");
}

TEST_F(Viewer, WalkingDownShowsStonesGamesAndTheEndOfTheVariant) {
    FusekiViewerTestPeer(*viewer).navigate_to_child(0); // 44
    // Asking for more steps than the line has is allowed: the walk ends after two, at the leaf.
    FusekiViewerTestPeer(*viewer).go_forward_n(10);     // G4, then 4G which has no children
    settle();
    EXPECT_EQ(viewer->move_history, (QList<qint64>{0, 1, 4, 5}));
    EXPECT_EQ(viewer->move_counter->text(), "Move: 3");
    EXPECT_EQ(viewer->position_label->text(), "Move 3\n44 → G4 → 4G\n1 games | Black wins: 100.0%");
    EXPECT_EQ(lines(viewer->moves_list), QStringList{"No moves available"});
    EXPECT_EQ(lines(viewer->games_list), QStringList{"Ann vs Bo • 2020-01-02 • B+R"});
    // At a leaf the first game is selected and highlighted without a click.
    EXPECT_EQ(viewer->games_list->currentRow(), 0);
    EXPECT_EQ(viewer->games_list->item(0)->background().color(), QColor("#FFE4B5"));
    EXPECT_EQ(texts("move_number"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(texts("variant_end"), QStringList{"🏁 End of variant"});
    // The notice is removed by a timer, so it takes the virtual clock and no real waiting.
    clock.advance(5000);
    EXPECT_TRUE(texts("variant_end").isEmpty());

    // Without move numbers the transpositions are lettered: "a" on the previous move, then the
    // alternative parents' moves.
    viewer->show_move_numbers.set(false);
    // The sample tree gives node 5 two alternative parents, 3 and 2, which take "b" and "c" after
    // the "a" of the previous move.
    FusekiViewerTestPeer(*viewer).load_position(5);
    EXPECT_EQ(texts("last_move_marker"), (QStringList{"a", "b", "c"}));
    FusekiViewerTestPeer(*viewer).load_position(4);
    // Counts items instead of texts, because the square has no text for the helper to return.
    EXPECT_EQ(viewer->board_canvas->find_withtag("last_move_marker").size(), 1); // the red square

    // Stepping back stops at the root however many steps are asked for, and one more step from
    // there changes nothing.
    FusekiViewerTestPeer(*viewer).go_back_n(10);
    EXPECT_EQ(viewer->move_history, QList<qint64>{0});
    EXPECT_EQ(viewer->current_move_id, 0);
    FusekiViewerTestPeer(*viewer).go_back();
    EXPECT_EQ(viewer->move_history, QList<qint64>{0});
}

// A pass in the tree takes its turn: the stone after it has the colour of the player after the pass.
TEST_F(Viewer, APassKeepsTheColoursAndNumbersOfTheMovesAfterIt) {
    auto c = base.connect();
    // The pass "00" has the same position hash as G4 above it, since a pass leaves the board as it
    // was.
    c->run("INSERT INTO fuseki (move_id, parent_id, move_coord, position_hash, n_games, n_win) VALUES "
           "(8, 4, '00', 14, 1, 1), (9, 8, 'GG', 18, 1, 1)");
    // Hangs the pass at the end of the chain 5, 7 under G4; without this link it could not be
    // reached as a sibling.
    c->run("UPDATE fuseki SET next_sibling_id = 8 WHERE move_id = 7");
    c->run("UPDATE fuseki SET first_child_id = 9 WHERE move_id = 8");
    c->commit();
    // Loads the node by its id without walking there, so the stones have to be worked out from the
    // chain of parents.
    FusekiViewerTestPeer(*viewer).load_position(9); // 44, G4, a Black pass, GG
    settle();
    EXPECT_EQ(viewer->board.get_stone(4, 4), eklo::shared::BLACK_STONE);
    // Board points count from 1 here: G is 16, so "G4" is column 16, row 4.
    EXPECT_EQ(viewer->board.get_stone(16, 4), eklo::shared::WHITE_STONE);
    EXPECT_EQ(viewer->board.get_stone(16, 16), eklo::shared::WHITE_STONE);
    // The pass uses up number 3 without drawing it, and GG is the fourth move and therefore
    // White's.
    EXPECT_EQ(texts("move_number"), (QStringList{"1", "2", "4"}));
    EXPECT_EQ(viewer->move_counter->text(), "Move: 4");
}

TEST_F(Viewer, ForwardRepeatsThePlaceTakenAndClickingALetterTakesItsContinuation) {
    FusekiViewerTestPeer(*viewer).navigate_to_child(1); // GG, a leaf
    EXPECT_EQ(viewer->current_move_id, 2);
    FusekiViewerTestPeer(*viewer).go_to_root();
    FusekiViewerTestPeer(*viewer).navigate_to_child(0);
    FusekiViewerTestPeer(*viewer).navigate_to_child(0); // G4 at place 0
    FusekiViewerTestPeer(*viewer).navigate_to_child(1); // H4 at place 1
    EXPECT_EQ(viewer->current_move_id, 7);
    FusekiViewerTestPeer(*viewer).go_back();
    // Forward goes back to the place chosen before, H4 at place 1, and not to the first child 4G.
    FusekiViewerTestPeer(*viewer).go_forward_n(1); // place 1 again
    EXPECT_EQ(viewer->current_move_id, 7);

    FusekiViewerTestPeer(*viewer).go_to_root();
    // The tags count from zero, so 2 is the third letter, C.
    const auto box = viewer->board_canvas->bbox("move_label_2");
    ASSERT_TRUE(box.has_value());
    // The box is in scene coordinates, while the click needs a point in the viewport.
    QTest::mouseClick(viewer->board_canvas->viewport(), Qt::LeftButton, {},
                      viewer->board_canvas->mapFromScene(box->center()));
    EXPECT_EQ(viewer->current_move_id, 3); // C is FF
    FusekiViewerTestPeer(*viewer).go_to_root();
    // A lower-case letter is accepted and picks the second continuation, GG.
    FusekiViewerTestPeer(*viewer).select_variant_by_letter("b");
    EXPECT_EQ(viewer->current_move_id, 2);
}

TEST_F(Viewer, GameTypeFiltersCountTheGamesLinkedAtOrBelowEachContinuation) {
    viewer->game_type_filter.set("pro");
    settle();
    // Game 1 is linked at node 5, two moves below 44, and still counts for 44. FF has no such game
    // and disappears from the list.
    EXPECT_EQ(lines(viewer->moves_list), (QStringList{"A  (1 games, B+100.0%)", "B  (1 games, B+100.0%)"}));
    FusekiViewerTestPeer(*viewer).navigate_to_child(0);
    settle();
    // The position text keeps the stored totals.
    EXPECT_EQ(viewer->position_label->text(), "Move 1\n44\n6 games | Black wins: 50.0%");
    EXPECT_EQ(lines(viewer->games_list), QStringList{"Ann vs Bo • 2020-01-02 • B+R"});
    viewer->game_type_filter.set("ai");
    settle();
    // The AI game is linked at G4 itself and White won it, so the single continuation shows 0.0%.
    // Its missing date appears as dashes.
    EXPECT_EQ(lines(viewer->moves_list), QStringList{"A  (1 games, B+0.0%)"});
    EXPECT_EQ(lines(viewer->games_list), QStringList{"Bo vs Ann • ---- • W+3.5"});
}

TEST_F(Viewer, AutoPlayWalksTheLeavesInTurnUntilStopped) {
    FusekiViewerTestPeer(*viewer).load_position(4);
    // The node was loaded by id, so the path from the root is set by hand for the steps back to
    // follow.
    viewer->move_history = {0, 1, 4};
    FusekiViewerTestPeer(*viewer).toggle_auto_play();
    EXPECT_EQ(viewer->auto_play_button->text(), "⏸ Stop Auto");
    // The first step is taken at once when auto play starts: the viewer is on 5 before any time
    // has passed.
    QList<qint64> seen{viewer->current_move_id};
    for (int i = 0; i < 4; ++i) {
        clock.advance(1000);
        seen << viewer->current_move_id;
    }
    // One step a second: leaf 5, its sibling 7, back to the parent 4, then round again.
    EXPECT_EQ(seen, (QList<qint64>{5, 7, 4, 5, 7}));
    FusekiViewerTestPeer(*viewer).toggle_auto_play();
    EXPECT_EQ(viewer->auto_play_button->text(), "▶ Auto Play");
    clock.advance(5000);
    EXPECT_EQ(viewer->current_move_id, 7);
    // Zero means that no further step is scheduled, so a later advance of the clock can't move the
    // viewer.
    EXPECT_EQ(viewer->auto_play_timer, 0u);
}

TEST_F(Viewer, AutoPlayOnATreeOfOnlyTheRootStopsAtOnce) {
    auto c = base.connect();
    c->run("DELETE FROM fusekiingames");
    c->run("DELETE FROM fuseki WHERE move_id <> 0");
    c->commit();
    FusekiViewerTestPeer(*viewer).go_to_root();
    // With no child to step to, auto play switches itself off within the call and puts the button
    // text back.
    FusekiViewerTestPeer(*viewer).toggle_auto_play();
    EXPECT_FALSE(viewer->auto_play_active);
    EXPECT_EQ(viewer->auto_play_button->text(), "▶ Auto Play");
    EXPECT_EQ(lines(viewer->moves_list), QStringList{"No moves available"});
}

// A line of `length` single children under `parent`, node ids from `first_id`.
void add_line(const eklo::games::testing::TestGamesBase &base, qint64 parent, qint64 first_id, int length) {
    auto c = base.connect();
    // Each node becomes the first child of the one before it. The parent given must be a leaf,
    // since its first_child_id is overwritten. Each node has one game, as a child without games
    // would not be offered.
    for (int i = 0; i < length; ++i) {
        const qint64 id = first_id + i;
        const qint64 up = i == 0 ? parent : id - 1;
        c->run("INSERT INTO fuseki (move_id, parent_id, move_coord, position_hash, n_games, n_win) "
               "VALUES (?, ?, ?, ?, 1, 0)",
               {id, up, eklo::study::fuseki_coord(i % 19, 10 + i / 19), id});
        c->run("UPDATE fuseki SET first_child_id = ? WHERE move_id = ?", {id, up});
    }
    c->commit();
}

// The question comes for more than 30 moves, so the lines of 35 and 30 lie on either side of the
// limit.
TEST_F(Viewer, EndAsksBeforeALineOfMoreThanThirtyMovesAndWalksIt) {
    add_line(base, 3, 100, 35); // under FF
    add_line(base, 2, 200, 30); // under GG
    FusekiViewerTestPeer(*viewer).navigate_to_child(2);
    const QString question = "Variant A continues for 35 more moves.\n\nNavigate to the end?";
    boxes.expect(DialogCall::YesNo, "Long Variation").answer_with(false);
    // Declining leaves the viewer on FF, and the same question is asked again the next time.
    FusekiViewerTestPeer(*viewer).go_to_end();
    EXPECT_EQ(boxes.calls().back().message, question);
    EXPECT_EQ(viewer->current_move_id, 3);
    boxes.expect(DialogCall::YesNo, "Long Variation").answer_with(true);
    FusekiViewerTestPeer(*viewer).go_to_end();
    EXPECT_EQ(viewer->current_move_id, 134);
    // The root, FF and the 35 nodes with ids 100 to 134; the counter shows one less because the
    // root is no move.
    EXPECT_EQ(viewer->move_history.size(), 1 + 1 + 35);
    EXPECT_EQ(viewer->move_counter->text(), "Move: 36");

    FusekiViewerTestPeer(*viewer).go_to_root();
    FusekiViewerTestPeer(*viewer).navigate_to_child(1);
    // Taken before the shorter line is walked, so that an unchanged count shows that no box was
    // asked.
    const auto asked = boxes.count(DialogCall::YesNo);
    FusekiViewerTestPeer(*viewer).go_to_end();
    EXPECT_EQ(boxes.count(DialogCall::YesNo), asked);
    EXPECT_EQ(viewer->current_move_id, 229);
}

// Both calls must leave the place in the tree alone: the first because the base is shown already,
// the second because there is nothing to switch to.
TEST_F(Viewer, SwitchingToTheBaseShownDoesNothingAndAnUnknownSubBaseIsRefused) {
    FusekiViewerTestPeer(*viewer).navigate_to_child(0);
    FusekiViewerTestPeer(*viewer).switch_database("main");
    EXPECT_EQ(viewer->current_move_id, 1);
    FusekiViewerTestPeer(*viewer).switch_database("archive");
    EXPECT_EQ(boxes.calls().back().message, "SubBase 'archive' not found");
    EXPECT_EQ(viewer->move_history, (QList<qint64>{0, 1}));
}

TEST_F(Viewer, TheSubBasesCascadeSwitchesToASubBaseTreeAndItsFiguresAndBack) {
    QAction *cascade = menu_entry("SubBases");
    ASSERT_NE(cascade, nullptr);
    ASSERT_NE(cascade->menu(), nullptr);
    QStringList offered;
    for (QAction *a : cascade->menu()->actions()) offered << a->text();
    EXPECT_EQ(offered, (QStringList{"Pro Games", "Everything"})); // not the joseki-only sub-base
    EXPECT_TRUE(menu_entry("Main Database")->isChecked());

    // Leaves the root first, so that being back at the root afterwards comes from the switch.
    FusekiViewerTestPeer(*viewer).navigate_to_child(0);
    menu_entry("Pro Games")->trigger();
    settle();
    EXPECT_EQ(viewer->subbase_id, "pro_1");
    EXPECT_EQ(viewer->table_prefix, "sub_test1_");
    EXPECT_EQ(window->windowTitle(), "Fuseki Viewer - Pro Games");
    EXPECT_EQ(viewer->move_history, QList<qint64>{0});
    EXPECT_EQ(lines(viewer->moves_list), QStringList{"A  (3 games, B+66.7%)"});
    EXPECT_EQ(viewer->stats_label->text(), "Nodes: ~2\nGames: 3\nMax Depth: 2 moves");
    EXPECT_TRUE(menu_entry("Pro Games")->isChecked());
    EXPECT_FALSE(menu_entry("Main Database")->isChecked());
    const QByteArray folder = qgetenv("EKLO_SCREENSHOT_DIR");
    // Writes a picture just when the environment names a folder for it; the checks do not depend
    // on it.
    if (!folder.isEmpty()) window->grab().save(QDir(QString::fromUtf8(folder)).filePath("fuseki_subbase.png"));

    FusekiViewerTestPeer(*viewer).navigate_to_child(0); // DD: the sub-base's games and players
    settle();
    // The list at DD includes the games linked below it: 7 and 8 end at PP, 9 at DD itself. The
    // newest comes first.
    EXPECT_EQ(lines(viewer->games_list), (QStringList{"Cy vs Di • 2018-04-04 • B+R", "Di vs Cy • 2017-01-01 • W+R",
                                                      "Cy vs Di • 2016-06-06 • B+1"}));
    viewer->game_type_filter.set("pro");
    settle();
    // Games 7 and 8 pass the filter and game 9 does not, which leaves PP with one Black win in
    // two.
    EXPECT_EQ(lines(viewer->moves_list), QStringList{"A  (2 games, B+50.0%)"});

    FusekiViewerTestPeer(*viewer).show_database_stats();
    settle();
    ASSERT_FALSE(boxes.calls().empty());
    EXPECT_EQ(boxes.calls().back().title, "Database Statistics - Pro Games");
    // Three positions here against "~2" in the panel: this figure includes the root.
    EXPECT_EQ(boxes.calls().back().message, "Total positions: 3\nTotal games: 3\nMax depth: 2");

    // A second sub-base on the same tables is another base: the switch happens and starts at the root.
    menu_entry("Everything")->trigger();
    settle();
    EXPECT_EQ(window->windowTitle(), "Fuseki Viewer - Everything");
    EXPECT_EQ(viewer->current_move_id, 0);

    // The "pro" filter set above is still on after the switch, which is why the list differs from
    // the one at the root in the first test.
    menu_entry("Main Database")->trigger();
    settle();
    EXPECT_EQ(viewer->subbase_id, "main");
    EXPECT_EQ(viewer->table_prefix, "");
    EXPECT_EQ(window->windowTitle(), "Fuseki Viewer - Main Database");
    // The "Pro" counts are read again for the main base (one pro game below 44, one at GG).
    EXPECT_EQ(lines(viewer->moves_list), (QStringList{"A  (1 games, B+100.0%)", "B  (1 games, B+100.0%)"}));
    EXPECT_EQ(viewer->stats_label->text(), "Nodes: ~7\nGames: 4\nMax Depth: 3 moves");
}

TEST_F(Viewer, ARefusedSwitchKeepsTheMenuOnTheBaseShown) {
    menu_entry("Pro Games")->trigger();
    settle();
    // Asked for while a sub-base is shown, so a fall back to the main base would be noticed in
    // both the id and the check mark.
    FusekiViewerTestPeer(*viewer).switch_database("jos_gone");
    EXPECT_EQ(boxes.calls().back().message, "SubBase 'jos_gone' not found");
    EXPECT_EQ(viewer->subbase_id, "pro_1");
    EXPECT_TRUE(menu_entry("Pro Games")->isChecked());
    // The joseki sub-base has a record but no menu entry; asked for by id it is switched to.
    FusekiViewerTestPeer(*viewer).switch_database("jos_1");
    EXPECT_EQ(viewer->table_prefix, "jos_");
    EXPECT_EQ(viewer->current_db_name, "Joseki Only");
}

TEST_F(Viewer, AGameOfASubBaseOpensFromTheMainBaseUnderItsId) {
    menu_entry("Pro Games")->trigger();
    // Steps on without settling: the tree position has already changed when the trigger returns,
    // and just the games list needs waiting for.
    FusekiViewerTestPeer(*viewer).navigate_to_child(0);
    FusekiViewerTestPeer(*viewer).navigate_to_child(0); // PP, a leaf: its newest game is selected
    settle();
    FusekiViewerTestPeer(*viewer).view_selected_game();
    // The replay window is a child of the viewer, so it can be found from there.
    const auto replays = viewer->findChildren<eklo::games::UniversalGameViewer *>();
    ASSERT_EQ(replays.size(), 1);
    // Games 7 and 8 are both linked at PP; 7, from 2018, is the newer one.
    EXPECT_EQ(replays.first()->windowTitle(), "Game #7");
    EXPECT_EQ(replays.first()->moves(), (QStringList{"DD", "PP"}));
}

// One way to open the viewer: the id passed in, then the id, window title, table prefix and number
// of root moves expected.
struct OpeningCase {
    const char *id;
    const char *subbase_id;
    const char *title;
    const char *prefix;
    int root_moves;
};

TEST_F(Viewer, TheViewerOpensOnTheSubBaseItIsGiven) {
    const OpeningCase cases[] = {
        {"", "main", "Fuseki Viewer - Main Database", "", 3},
        {"main", "main", "Fuseki Viewer - Main Database", "", 3},
        {"pro_1", "pro_1", "Fuseki Viewer - Pro Games", "sub_test1_", 1},
        // An id without a record keeps the id, with the main base's tables and name.
        {"archive", "archive", "Fuseki Viewer - Main Database", "", 3},
    };
    for (const OpeningCase &c : cases) {
        SCOPED_TRACE(c.id);
        // A new main window for each case, since the viewer sets the title of the window it sits
        // in. The window owns the viewer and removes it at the end of the round.
        QMainWindow top;
        auto *opened = new FusekiViewer(&top, base.conn_params(), c.id);
        top.setCentralWidget(opened);
        opened->wait_for_workers();
        QApplication::processEvents();
        EXPECT_EQ(opened->subbase_id, c.subbase_id);
        EXPECT_EQ(opened->table_prefix, c.prefix);
        EXPECT_EQ(top.windowTitle(), c.title);
        EXPECT_EQ(opened->moves_list->count(), c.root_moves);
    }
}

TEST_F(Viewer, AGamesListThatArrivesAfterTheNextStepIsDropped) {
    FusekiViewerTestPeer(*viewer).navigate_to_child(0); // 44: three games
    FusekiViewerTestPeer(*viewer).navigate_to_child(0); // G4: two games, read while the first list may still be coming
    // There is no settling between the steps on purpose, so lists for 44 and G4 may arrive when H4
    // is already shown. They must not fill its empty list.
    FusekiViewerTestPeer(*viewer).navigate_to_child(1); // H4: none
    settle();
    EXPECT_EQ(viewer->games_list->count(), 0);
    EXPECT_TRUE(viewer->games_data.isEmpty());
    FusekiViewerTestPeer(*viewer).go_back();
    settle();
    // Back at G4 the list is read again: game 2 linked there and game 1 from 4G below. The game
    // without a date stands first.
    EXPECT_EQ(lines(viewer->games_list), (QStringList{"Bo vs Ann • ---- • W+3.5", "Ann vs Bo • 2020-01-02 • B+R"}));
}

TEST_F(Viewer, TheSelectedGameOpensInTheReplayWindowModalOverTheViewer) {
    FusekiViewerTestPeer(*viewer).navigate_to_child(1); // GG, a leaf: its game is selected
    settle();
    FusekiViewerTestPeer(*viewer).view_selected_game();
    const auto replays = viewer->findChildren<eklo::games::UniversalGameViewer *>();
    ASSERT_EQ(replays.size(), 1);
    EXPECT_EQ(replays.first()->windowTitle(), "Game #4");
    EXPECT_EQ(replays.first()->moves(), QStringList{"GG"});
    // Any kind of modality passes; the test asks just that the viewer is blocked while the replay
    // is open.
    EXPECT_NE(replays.first()->windowModality(), Qt::NonModal);
}

TEST_F(Viewer, SelectingNoGameAsksForOne) {
    FusekiViewerTestPeer(*viewer).navigate_to_child(1);
    settle();
    // At a leaf a game is selected by itself, so it has to be taken away first. Qt keeps the
    // selection and the current row apart, hence both calls.
    viewer->games_list->clearSelection();
    viewer->games_list->setCurrentRow(-1);
    FusekiViewerTestPeer(*viewer).view_selected_game();
    ASSERT_FALSE(boxes.calls().empty());
    EXPECT_EQ(boxes.calls().back().title, "No Selection");
    EXPECT_EQ(boxes.calls().back().message, "Please select a game to view");
}

// Tree maintenance from the Import menu.
class Maintenance : public Viewer {
protected:
    QList<qint64> added;
    void add_long_games(int count) {
        auto c = base.connect();
        for (int n = 0; n < count; ++n) {
            // The first move tells the games apart, "AB", "BC", "CD". It starts with a letter and
            // the later moves with a digit, so it is not repeated. Up to nine games fit before the
            // row letter passes J.
            QString record = QStringLiteral("%1%2").arg(QChar('A' + n)).arg(QChar('B' + n));
            // Twenty-four more moves bring the record to the 25 stored as Num_Moves. k runs
            // through nine columns and then changes the row: k = 9 gives "1D".
            for (int k = 0; k < 24; ++k)
                record += QStringLiteral("%1%2").arg(QChar('1' + k % 9)).arg(QChar('C' + k / 9));
            c->run("INSERT INTO gogames (Game_ID, Black_Player_ID, White_Player_ID, Num_Moves, Result, Game_Record) "
                   "VALUES (?, 1, 2, 25, 'B+R', ?)",
                   {10 + n, record});
        }
        c->run("SELECT setval('fuseki_move_id_seq', 100)"); // the sample nodes were given their ids
        c->commit();
    }
    // Finds the window among the visible top-level ones, so it gives null when no run was started
    // or its window has been closed.
    FusekiRunWindow *run_window() const {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *run = qobject_cast<FusekiRunWindow *>(w); run && run->isVisible()) return run;
        return nullptr;
    }
    // Waits for the worker, handles the events it left, and then lets 100 ms pass on the virtual
    // clock so that delayed updates of the run window come due.
    void finish_run() {
        settle();
        QApplication::processEvents();
        clock.advance(100);
    }
};

TEST_F(Maintenance, AnUpdateRunAddsTheGamesAndReturnsTheViewerToTheRoot) {
    add_long_games(3);
    FusekiViewerTestPeer peer(*viewer);
    peer.navigate_to_child(0);
    ASSERT_EQ(peer.move_history().size(), 2);
    // Counted before the run starts, because the sample and sub-base games are missing from the
    // tree too and belong to the expected total.
    const QString missing = base.rows("SELECT count(*) FROM gogames WHERE pattern_flags & 1 = 0").value(0);
    peer.start_update_tree("range", "1", "1000", true);
    FusekiRunWindow *run = run_window();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->windowTitle(), "Updating Fuseki Tree");
    // Checked before finish_run: the import entries stay off until the end of the run has been
    // handled on this side.
    for (QAction *action : peer.import_actions()) EXPECT_FALSE(action->isEnabled());
    finish_run();
    const QStringList log = run->log_area->toPlainText().split('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Found %1 games to process").arg(missing))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("❌ Errors: 0"));
    EXPECT_TRUE(log.contains("✅ Update completed!"));
    EXPECT_EQ(run->button->text(), "Close");
    EXPECT_TRUE(run->timer_label->text().startsWith("✅ Completed in "));
    for (QAction *action : peer.import_actions()) EXPECT_TRUE(action->isEnabled());
    // The tree has changed under the viewer, so the old path is dropped, and stepping back must
    // not bring it back.
    EXPECT_EQ(peer.move_history(), QList<qint64>{0});
    peer.go_back();
    EXPECT_EQ(peer.move_history(), QList<qint64>{0});
    // Ids from 10 on are the games added by this test; the older ones were processed in the same
    // run.
    EXPECT_EQ(base.rows("SELECT count(*) FROM gogames WHERE pattern_flags & 1 = 1 AND game_id >= 10"),
              QStringList{"3"});
    EXPECT_EQ(base.rows("SELECT count(*) FROM fusekiingames WHERE game_id >= 10"), QStringList{"3"});
    run->close();
}

TEST_F(Maintenance, ASecondActionIsRefusedWhileOneWorks) {
    add_long_games(1);
    FusekiViewerTestPeer peer(*viewer);
    // Holds the worker inside its first game, so that the run is certainly still going when the
    // other actions are tried.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    struct Blocking : eklo::study::FusekiGameAdder {
        std::shared_future<void> gate;
        qint64 add(qint64, const QString &, const std::optional<QString> &, eklo::book::Connection &) override {
            gate.wait();
            return 0;
        }
    };
    peer.set_adder_factory([released](const auto &, const auto &) {
        auto adder = std::make_unique<Blocking>();
        adder->gate = released;
        return adder;
    });
    peer.start_update_tree("all", "", "", false);
    FusekiRunWindow *first = run_window();
    ASSERT_NE(first, nullptr);
    peer.import_all_games(); // refused before its confirmation: no box is asked
    peer.recreate_tree();
    int runs = 0;
    // Hidden windows count as well, so a second run window would be found even if it was not
    // shown.
    for (QWidget *w : QApplication::topLevelWidgets()) runs += qobject_cast<FusekiRunWindow *>(w) != nullptr;
    EXPECT_EQ(runs, 1);
    // Must come before finish_run, which waits for the worker and would otherwise wait forever.
    release.set_value();
    finish_run();
    EXPECT_EQ(first->button->text(), "Close");
    first->close();
}

TEST_F(Maintenance, ClosingTheRunWindowInterruptsTheRun) {
    add_long_games(2);
    FusekiViewerTestPeer peer(*viewer);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto calls = std::make_shared<std::atomic<int>>(0);
    // Tells the test that the worker has reached its first game.
    auto entered = std::make_shared<std::promise<void>>();
    std::future<void> first_game = entered->get_future();
    struct Counting : eklo::study::FusekiGameAdder {
        std::shared_future<void> gate;
        std::shared_ptr<std::atomic<int>> calls;
        std::shared_ptr<std::promise<void>> entered;
        qint64 add(qint64, const QString &, const std::optional<QString> &, eklo::book::Connection &) override {
            // A promise can be fulfilled once; a second set_value would throw, so just the first
            // call does it.
            if (++*calls == 1) entered->set_value();
            gate.wait();
            return 0;
        }
    };
    peer.set_adder_factory([released, calls, entered](const auto &, const auto &) {
        auto adder = std::make_unique<Counting>();
        adder->gate = released;
        adder->calls = calls;
        adder->entered = entered;
        return adder;
    });
    peer.start_update_tree("all", "", "", false);
    ASSERT_NE(run_window(), nullptr);
    // Without this wait the window might close before any game has begun, and the count at the end
    // could be 0 instead of 1.
    first_game.wait();
    const QByteArray folder = qgetenv("EKLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QApplication::processEvents();
        clock.advance(100);
        run_window()->grab().save(QDir(QString::fromUtf8(folder)).filePath("fuseki_update_mid_run.png"));
    }
    run_window()->close(); // deleted on close: the run's later changes go nowhere
    QApplication::processEvents();
    // The window is already closed when the first game is let go, so the run finds the interrupt
    // before it takes the next of the remaining games.
    release.set_value();
    finish_run();
    EXPECT_EQ(calls->load(), 1);
    for (QAction *action : peer.import_actions()) EXPECT_TRUE(action->isEnabled());
}

TEST_F(Maintenance, RecreationLeavesTheRootAloneAndTheViewerBrowsingAgain) {
    FusekiViewerTestPeer peer(*viewer);
    // The answers are scripted in the order of the questions: the warning first, then the final
    // confirmation.
    boxes.expect(DialogCall::YesNo, "⚠️ WARNING: Recreate Fuseki Tree").answer_with(true);
    boxes.expect(DialogCall::YesNo, "⚠️ FINAL CONFIRMATION").answer_with(true);
    {
        auto c = base.connect();
        // Flags the games beforehand, so that the zero at the end shows that recreating the tree
        // cleared them.
        c->run("UPDATE gogames SET pattern_flags = 1");
        c->commit();
    }
    peer.recreate_tree();
    FusekiRunWindow *run = run_window();
    ASSERT_NE(run, nullptr);
    finish_run();
    EXPECT_EQ(run->result_label->text(), "All fuseki tables recreated.\n\nYou can now import fuseki from games.");
    EXPECT_EQ(run->status_label->text(), "✓ Schema recreated successfully!");
    // The root with id 0 is made again with the tables; the viewer needs it to have a position to
    // show.
    EXPECT_EQ(base.rows("SELECT move_id FROM fuseki"), QStringList{"0"});
    EXPECT_EQ(base.rows("SELECT count(*) FROM gogames WHERE pattern_flags & 1 = 1"), QStringList{"0"});
    EXPECT_TRUE(viewer->continuations().isEmpty());
    EXPECT_EQ(peer.move_history(), QList<qint64>{0});
    run->close();
}

TEST_F(Maintenance, RecreatingASubBaseTreeLeavesTheMainBaseAlone) {
    FusekiViewerTestPeer peer(*viewer);
    menu_entry("Pro Games")->trigger();
    settle();
    ASSERT_EQ(viewer->table_prefix, "sub_test1_");
    {
        auto c = base.connect();
        // Both sets of games are flagged, so that clearing the wrong one, or both, would be seen
        // below.
        c->run("UPDATE sub_test1_gogames SET pattern_flags = 1");
        c->run("UPDATE gogames SET pattern_flags = 1");
        c->commit();
    }
    boxes.expect(DialogCall::YesNo, "⚠️ WARNING: Recreate Fuseki Tree").answer_with(true);
    boxes.expect(DialogCall::YesNo, "⚠️ FINAL CONFIRMATION").answer_with(true);
    peer.recreate_tree();
    FusekiRunWindow *run = run_window();
    ASSERT_NE(run, nullptr);
    finish_run();
    EXPECT_EQ(run->status_label->text(), "✓ Schema recreated successfully!");
    EXPECT_EQ(base.rows("SELECT move_id FROM sub_test1_fuseki"), QStringList{"0"});
    EXPECT_EQ(base.rows("SELECT count(*) FROM sub_test1_fusekiingames"), QStringList{"0"});
    EXPECT_EQ(base.rows("SELECT count(*) FROM sub_test1_gogames WHERE pattern_flags & 1 = 1"), QStringList{"0"});
    // The root and the seven sample nodes.
    EXPECT_EQ(base.count("fuseki"), 8) << "the main base's tree stays";
    EXPECT_EQ(base.rows("SELECT count(*) FROM gogames WHERE pattern_flags & 1 = 0"), QStringList{"0"});
    EXPECT_EQ(viewer->table_prefix, "sub_test1_") << "the viewer browses the sub-base again";
    EXPECT_TRUE(viewer->continuations().isEmpty());
    run->close();
}

TEST_F(Maintenance, DecliningEitherConfirmationDropsNothing) {
    FusekiViewerTestPeer peer(*viewer);
    boxes.expect(DialogCall::YesNo, "⚠️ WARNING: Recreate Fuseki Tree").answer_with(true);
    boxes.expect(DialogCall::YesNo, "⚠️ FINAL CONFIRMATION").answer_with(false);
    peer.recreate_tree();
    // No second box is scripted here: a refused warning has to end the matter without asking for
    // the final confirmation.
    boxes.expect(DialogCall::YesNo, "⚠️ WARNING: Recreate Fuseki Tree").answer_with(false);
    peer.recreate_tree();
    EXPECT_EQ(run_window(), nullptr);
    // The tree still has the root and its seven nodes after both refusals.
    EXPECT_EQ(base.count("fuseki"), 8);
}

} // namespace
