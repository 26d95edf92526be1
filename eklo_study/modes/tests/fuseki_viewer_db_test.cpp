// The fuseki viewer over a small tree on the PostgreSQL test server, offscreen.
#include "eklo_study/modes/fuseki_viewer.h"

#include "eklo_games_db/ui/universal_game_viewer.h"
#include "eklo_study/modes/fuseki_viewer_window.h"
#include "eklo_study/modes/tests/fuseki_sample_tree.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_study/modes/tests/fuseki_viewer_test_peer.h"

#include <QApplication>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using eklo::study::FusekiViewer;
using eklo::study::FusekiViewerTestPeer;
using eklo::study::FusekiViewerWindow;
using eklo::toolkit::testing::DialogCall;

namespace {

class Viewer : public ::testing::Test {
protected:
    eklo::games::testing::TestGamesBase base;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    std::unique_ptr<FusekiViewerWindow> window;
    FusekiViewer *viewer = nullptr;

    void SetUp() override {
        ASSERT_TRUE(base.ok());
        eklo::study::testing::fill_sample_fuseki_tree(base);
        boxes.allow_messages();
        window = std::make_unique<FusekiViewerWindow>(base.conn_params());
        viewer = window->viewer;
        window->show();
        settle();
    }
    void TearDown() override { window.reset(); }

    void settle() {
        viewer->wait_for_workers();
        QApplication::processEvents();
    }
    static QStringList lines(const QListWidget *list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    QStringList texts(const QString &tag) const {
        QStringList out;
        for (int id : viewer->board_canvas->find_withtag(tag)) {
            if (auto *t = dynamic_cast<QGraphicsSimpleTextItem *>(viewer->board_canvas->item(id))) out << t->text();
        }
        return out;
    }
};

TEST_F(Viewer, TheRootShowsTheContinuationsLettersAndTheFiguresOfTheTree) {
    EXPECT_EQ(window->windowTitle(), "Fuseki Viewer - Main Database");
    EXPECT_EQ(viewer->move_counter->text(), "Move: 0");
    EXPECT_EQ(viewer->position_label->text(), "Root position\nEmpty board");
    EXPECT_EQ(lines(viewer->moves_list),
              (QStringList{"A  (6 games, B+50.0%)", "B  (6 games, B+83.3%)", "C  (2 games, B+0.0%)"}));
    EXPECT_EQ(texts("move_label_text"), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(viewer->games_list->count(), 0);
    EXPECT_TRUE(viewer->board_canvas->find_withtag("last_move_marker").isEmpty());
    EXPECT_EQ(viewer->stats_label->text(), "Nodes: ~7\nGames: 4\nMax Depth: 3 moves");

    viewer->sort_by_winrate.set(true);
    FusekiViewerTestPeer(*viewer).load_position(0);
    EXPECT_EQ(lines(viewer->moves_list).value(0), "A  (6 games, B+83.3%)");
}

TEST_F(Viewer, WalkingDownShowsStonesGamesAndTheEndOfTheVariant) {
    FusekiViewerTestPeer(*viewer).navigate_to_child(0); // 44
    FusekiViewerTestPeer(*viewer).go_forward_n(10);     // G4, then 4G which has no children
    settle();
    EXPECT_EQ(viewer->move_history, (QList<qint64>{0, 1, 4, 5}));
    EXPECT_EQ(viewer->move_counter->text(), "Move: 3");
    EXPECT_EQ(viewer->position_label->text(), "Move 3\n44 → G4 → 4G\n1 games | Black wins: 100.0%");
    EXPECT_EQ(lines(viewer->moves_list), QStringList{"No moves available"});
    EXPECT_EQ(lines(viewer->games_list), QStringList{"Ann vs Bo • 2020-01-02 • B+R"});
    EXPECT_EQ(viewer->games_list->currentRow(), 0);
    EXPECT_EQ(viewer->games_list->item(0)->background().color(), QColor("#FFE4B5"));
    EXPECT_EQ(texts("move_number"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(texts("variant_end"), QStringList{"🏁 End of variant"});
    clock.advance(5000);
    EXPECT_TRUE(texts("variant_end").isEmpty());

    // Without move numbers the transpositions are lettered: "a" on the previous move, then the
    // alternative parents' moves.
    viewer->show_move_numbers.set(false);
    FusekiViewerTestPeer(*viewer).load_position(5);
    EXPECT_EQ(texts("last_move_marker"), (QStringList{"a", "b", "c"}));
    FusekiViewerTestPeer(*viewer).load_position(4);
    EXPECT_EQ(viewer->board_canvas->find_withtag("last_move_marker").size(), 1); // the red square

    FusekiViewerTestPeer(*viewer).go_back_n(10);
    EXPECT_EQ(viewer->move_history, QList<qint64>{0});
    EXPECT_EQ(viewer->current_move_id, 0);
    FusekiViewerTestPeer(*viewer).go_back();
    EXPECT_EQ(viewer->move_history, QList<qint64>{0});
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
    FusekiViewerTestPeer(*viewer).go_forward_n(1); // place 1 again
    EXPECT_EQ(viewer->current_move_id, 7);

    FusekiViewerTestPeer(*viewer).go_to_root();
    const auto box = viewer->board_canvas->bbox("move_label_2");
    ASSERT_TRUE(box.has_value());
    QTest::mouseClick(viewer->board_canvas->viewport(), Qt::LeftButton, {},
                      viewer->board_canvas->mapFromScene(box->center()));
    EXPECT_EQ(viewer->current_move_id, 3); // C is FF
    FusekiViewerTestPeer(*viewer).go_to_root();
    FusekiViewerTestPeer(*viewer).select_variant_by_letter("b");
    EXPECT_EQ(viewer->current_move_id, 2);
}

TEST_F(Viewer, GameTypeFiltersCountTheGamesLinkedAtOrBelowEachContinuation) {
    viewer->game_type_filter.set("pro");
    settle();
    EXPECT_EQ(lines(viewer->moves_list), (QStringList{"A  (1 games, B+100.0%)", "B  (1 games, B+100.0%)"}));
    FusekiViewerTestPeer(*viewer).navigate_to_child(0);
    settle();
    // The position text keeps the stored totals.
    EXPECT_EQ(viewer->position_label->text(), "Move 1\n44\n6 games | Black wins: 50.0%");
    EXPECT_EQ(lines(viewer->games_list), QStringList{"Ann vs Bo • 2020-01-02 • B+R"});
    viewer->game_type_filter.set("ai");
    settle();
    EXPECT_EQ(lines(viewer->moves_list), QStringList{"A  (1 games, B+0.0%)"});
    EXPECT_EQ(lines(viewer->games_list), QStringList{"Bo vs Ann • ---- • W+3.5"});
}

TEST_F(Viewer, AutoPlayWalksTheLeavesInTurnUntilStopped) {
    FusekiViewerTestPeer(*viewer).load_position(4);
    viewer->move_history = {0, 1, 4};
    FusekiViewerTestPeer(*viewer).toggle_auto_play();
    EXPECT_EQ(viewer->auto_play_button->text(), "⏸ Stop Auto");
    QList<qint64> seen{viewer->current_move_id};
    for (int i = 0; i < 4; ++i) {
        clock.advance(1000);
        seen << viewer->current_move_id;
    }
    EXPECT_EQ(seen, (QList<qint64>{5, 7, 4, 5, 7}));
    FusekiViewerTestPeer(*viewer).toggle_auto_play();
    EXPECT_EQ(viewer->auto_play_button->text(), "▶ Auto Play");
    clock.advance(5000);
    EXPECT_EQ(viewer->current_move_id, 7);
    EXPECT_EQ(viewer->auto_play_timer, 0u);
}

TEST_F(Viewer, AutoPlayOnATreeOfOnlyTheRootStopsAtOnce) {
    auto c = base.connect();
    c->run("DELETE FROM fusekiingames");
    c->run("DELETE FROM fuseki WHERE move_id <> 0");
    c->commit();
    FusekiViewerTestPeer(*viewer).go_to_root();
    FusekiViewerTestPeer(*viewer).toggle_auto_play();
    EXPECT_FALSE(viewer->auto_play_active);
    EXPECT_EQ(viewer->auto_play_button->text(), "▶ Auto Play");
    EXPECT_EQ(lines(viewer->moves_list), QStringList{"No moves available"});
}

// A line of `length` single children under `parent`, node ids from `first_id`.
void add_line(const eklo::games::testing::TestGamesBase &base, qint64 parent, qint64 first_id, int length) {
    auto c = base.connect();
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

TEST_F(Viewer, EndAsksBeforeALineOfMoreThanThirtyMovesAndWalksIt) {
    add_line(base, 3, 100, 35); // under FF
    add_line(base, 2, 200, 30); // under GG
    FusekiViewerTestPeer(*viewer).navigate_to_child(2);
    const QString question = "Variant A continues for 35 more moves.\n\nNavigate to the end?";
    boxes.expect(DialogCall::YesNo, "Long Variation").answer_with(false);
    FusekiViewerTestPeer(*viewer).go_to_end();
    EXPECT_EQ(boxes.calls().back().message, question);
    EXPECT_EQ(viewer->current_move_id, 3);
    boxes.expect(DialogCall::YesNo, "Long Variation").answer_with(true);
    FusekiViewerTestPeer(*viewer).go_to_end();
    EXPECT_EQ(viewer->current_move_id, 134);
    EXPECT_EQ(viewer->move_history.size(), 1 + 1 + 35);
    EXPECT_EQ(viewer->move_counter->text(), "Move: 36");

    FusekiViewerTestPeer(*viewer).go_to_root();
    FusekiViewerTestPeer(*viewer).navigate_to_child(1);
    const auto asked = boxes.count(DialogCall::YesNo);
    FusekiViewerTestPeer(*viewer).go_to_end();
    EXPECT_EQ(boxes.count(DialogCall::YesNo), asked);
    EXPECT_EQ(viewer->current_move_id, 229);
}

TEST_F(Viewer, SwitchingToTheBaseShownDoesNothingAndAnUnknownSubBaseIsRefused) {
    FusekiViewerTestPeer(*viewer).navigate_to_child(0);
    FusekiViewerTestPeer(*viewer).switch_database("main");
    EXPECT_EQ(viewer->current_move_id, 1);
    FusekiViewerTestPeer(*viewer).switch_database("archive");
    EXPECT_EQ(boxes.calls().back().message, "SubBase 'archive' not found");
    EXPECT_EQ(viewer->move_history, (QList<qint64>{0, 1}));
}

TEST_F(Viewer, AGamesListThatArrivesAfterTheNextStepIsDropped) {
    FusekiViewerTestPeer(*viewer).navigate_to_child(0); // 44: three games
    FusekiViewerTestPeer(*viewer).navigate_to_child(0); // G4: two games, read while the first list may still be coming
    FusekiViewerTestPeer(*viewer).navigate_to_child(1); // H4: none
    settle();
    EXPECT_EQ(viewer->games_list->count(), 0);
    EXPECT_TRUE(viewer->games_data.isEmpty());
    FusekiViewerTestPeer(*viewer).go_back();
    settle();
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
    EXPECT_NE(replays.first()->windowModality(), Qt::NonModal);
}

TEST_F(Viewer, SelectingNoGameAsksForOne) {
    FusekiViewerTestPeer(*viewer).navigate_to_child(1);
    settle();
    viewer->games_list->clearSelection();
    viewer->games_list->setCurrentRow(-1);
    FusekiViewerTestPeer(*viewer).view_selected_game();
    ASSERT_FALSE(boxes.calls().empty());
    EXPECT_EQ(boxes.calls().back().title, "No Selection");
    EXPECT_EQ(boxes.calls().back().message, "Please select a game to view");
}

} // namespace
