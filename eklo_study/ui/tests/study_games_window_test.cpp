/*
 * Takes the games window through its study modes: full study, guessing as one colour and
 * memorizing in chunks, each with the labels, boxes and session rows it should leave. The fixture
 * stores one game of twelve moves and opens the window on it, and most tests select the game,
 * start a mode and click points as a player would. Progress goes to the study database during a
 * run, which lets later steps continue a run in the same window or in a new one. Timers of the
 * window run on a virtual clock, while the layout test and the key test show the window and wait
 * in real time. A box has to be scripted before the call or clock step that raises it.
 */
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/cpu_load.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_frame.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/board2_manager.h"
#include "eklo_study/ui/diagram_window.h"
#include "eklo_study/ui/study_games_window.h"
#include "eklo_study/ui/tests/study_games_window_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Column letter first, then row: point(1, 2) is "bc".
QString point(int x, int y) { return QString(QChar(u'a' + x)) + QChar(u'a' + y); }

// `count` moves, black first, on distinct points of the first rows.
QString alternating_game(int count, const QString &black = "Black Player") {
    QString sgf = QStringLiteral("(;GM[1]SZ[19]PB[%1]PW[White Player]RE[B+R]").arg(black);
    // Even i is Black. The first 19 moves fill row 0 and the next one goes to (0, 1), so in the
    // fixture's game of twelve, move n lies at (n - 1, 0).
    for (int i = 0; i < count; ++i) sgf += QString(i % 2 ? ";W[%1]" : ";B[%1]").arg(point(i % 19, i / 19));
    return sgf + ")";
}

// The window is declared last and so goes first: it holds a plain pointer to the auth manager, and
// its files lie in the temporary folder.
class GamesWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VirtualScheduler clock;
    std::unique_ptr<AuthManager> auth;
    std::unique_ptr<StudyGamesMainWindow> window;
    qint64 game_id = 0;

    QString games_file() const { return dir.filePath(".eklo/games.db"); }

    void SetUp() override {
        qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
        // Comes before the assignment, so that a language loaded here cannot replace the English
        // of the expected texts.
        Localization::get_language();
        Localization::current_language = "en";
        {
            // Closed at the end of the block, before the window opens the same file.
            eklo::games::GamesDatabase games(games_file());
            game_id = games.add_game(alternating_game(12));
        }
        AuthManager::Options options;
        options.auth_mode = "OFFLINE";
        auth = std::make_unique<AuthManager>(options);
        open_window();
    }
    void TearDown() override {
        window.reset();
        qunsetenv(STUDY_HOME_ENV);
    }
    void open_window() {
        // Destroys the old window before the new one is built on the same files; assigning alone
        // would let both exist for a moment.
        window.reset();
        StudyGamesWindowOptions options;
        options.games_file = games_file();
        options.hint_seed = 5;
        window = std::make_unique<StudyGamesMainWindow>(nullptr, auth.get(), options);
    }
    // Plays moves first + 1 .. last of alternating_game at their points.
    void guess_moves(int first, int last) {
        // guess_moves(1, 11), for example, plays moves 2 to 11. The same entry point serves the
        // modes in which the player guesses on board 2.
        for (int i = first; i < last; ++i) StudyGamesMainWindowTestPeer(*window).on_board1_click(i % 19, i / 19);
    }
    // Needs a current session, so it is used while a run is going on. Tests that look at the row
    // after the end keep the id beforehand.
    QVariantMap session() const { return window->study_db->get_session_stats(*window->current_session_id)->to_map(); }
};

} // namespace

TEST_F(GamesWindowTest, FullStudyRunToItsResultBox) {
    ASSERT_TRUE(StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id));
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("full_study");
    ASSERT_TRUE(window->is_studying);
    ASSERT_NE(window->current_study_window, nullptr);
    // The display stands at one second as soon as the run starts, without any advance of the
    // clock.
    EXPECT_EQ(window->timer_label->text(), "Time: 00:01");
    EXPECT_EQ(window->game_info_label->text(), "Black Player vs White Player (B+R)");
    EXPECT_EQ(window->feedback_label->text(), "Click on Board 1 to guess the next move");
    EXPECT_EQ(window->study_db->get_setting("game_mode"), "full_study");
    EXPECT_EQ(window->study_db->get_setting("last_game_id"), QString::number(game_id));

    StudyGamesMainWindowTestPeer(*window).on_board1_click(5, 5); // wrong
    // The distance adds the columns and rows: from (5, 5) to (0, 0) it is 5 + 5 = 10.
    EXPECT_EQ(window->feedback_label->text(), "Wrong! Distance: 10.0 - Try again (Attempt 1)");
    EXPECT_EQ(window->board2_manager->wrong_click_hint_ids.size(), 1);
    clock.advance(500);
    EXPECT_TRUE(window->board2_manager->wrong_click_hint_ids.isEmpty()) << "the ring goes 500 ms later";
    StudyGamesMainWindowTestPeer(*window).on_board1_click(0, 0);
    EXPECT_EQ(window->successful_moves, 1);
    // The first move was found on the second click, so it counts as successful but not as a
    // first-try success.
    EXPECT_EQ(window->first_try_success, 0);
    EXPECT_EQ(session()["Current_Move_Index"].toInt(), 1) << "progress is on disk after every move";
    guess_moves(1, 11);
    EXPECT_EQ(session()["Current_Move_Index"].toInt(), 11);
    EXPECT_TRUE(window->attempt_stats_label->text().startsWith("Moves: 11/11 (100.0%)"))
        << window->attempt_stats_label->text().toStdString();

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Session Result");
    // Taken before the last move, because the stored row is read again after the run has ended.
    const qint64 session_id = *window->current_session_id;
    guess_moves(11, 12);
    EXPECT_EQ(window->feedback_label->text(), "Game completed! Well done!");
    // The label changes with the last move, while the result box and the end of the run follow 500
    // ms later.
    clock.advance(500);
    ASSERT_EQ(boxes.calls().size(), 1u);
    const QString result = boxes.calls()[0].message;
    EXPECT_TRUE(result.startsWith(
        QString("Game #%1\nMode: full_study\n\nMoves completed: 12/12\nCorrect moves: 12 (100.0%)").arg(game_id)))
        << result.toStdString();
    // Eleven of twelve moves were found at the first attempt, 91.7%, and the opening move at the
    // second, 8.3%.
    EXPECT_TRUE(result.contains("  Attempt 1: 11 (91.7%)\n  Attempt 2: 1 (8.3%)")) << result.toStdString();
    EXPECT_FALSE(window->is_studying);
    const auto stored = window->study_db->get_session_stats(session_id)->to_map();
    EXPECT_FALSE(stored["Completed_At"].toString().isEmpty());
    EXPECT_EQ(stored["Moves_Guessed"].toInt(), 12);
    EXPECT_TRUE(window->info_label->text().contains("Sessions: 1"));
}

// At the default board sizes the two windows of a full study need more than a 1280 x 800 screen:
// both stay on it, board 1 beside the games window, not over it, and the games window's board 2 and
// session buttons lie inside it, also when the window manager answers late on a busy machine.
TEST_F(GamesWindowTest, FullStudyBoardsStandSideBySideOnTheScreen) {
    // Lives until the end of the test, so that both the placement and the reading of the frames
    // happen under load.
    const eklo::toolkit::testing::CpuLoad busy;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id));
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("full_study");
    ASSERT_NE(window->current_study_window, nullptr);
    QWidget *board1 = window->current_study_window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board1));
    // The window manager answers the two windows' moves in turn, and on a busy machine the answer
    // to the games window's move may come after its earlier place was read as settled: the frames
    // are read again until they stand apart, or the bound of a failing test is reached.
    QRect diagram, games;
    // The result of the wait is not checked here. After ten seconds the test goes on, and the
    // expectations below report the frames that were read last.
    QTest::qWaitFor(
        [&] {
            diagram = eklo::toolkit::testing::settled_frame_geometry(board1);
            games = eklo::toolkit::testing::settled_frame_geometry(window.get());
            return !diagram.intersects(games);
        },
        10000);
    // The available geometry leaves out areas the desktop keeps for itself, such as a task bar, so
    // the windows must not reach under them.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(diagram)) << diagram.width() << "x" << diagram.height();
    EXPECT_TRUE(screen.contains(games)) << games.x() << "," << games.y() << " " << games.width() << "x"
                                        << games.height();
    EXPECT_FALSE(diagram.intersects(games)) << diagram.right() << " " << games.left();
    EXPECT_EQ(board1->width(), board1->height());
    const QRect inside = window->rect();
    for (QWidget *part : std::initializer_list<QWidget *>{window->board2_canvas, window->nav_forward_btn,
                                                          window->pause_button, window->finish_button}) {
        // The parts are nested in other widgets, so their corners are first translated to the
        // window's own coordinates, in which rect() is given.
        const QRect at(part->mapTo(window.get(), QPoint(0, 0)), part->size());
        EXPECT_TRUE(inside.contains(at)) << part->metaObject()->className() << " " << at.x() << "," << at.y() << " "
                                         << at.width() << "x" << at.height() << " in " << inside.width() << "x"
                                         << inside.height();
    }
}

TEST_F(GamesWindowTest, GuessNextMoveAsWhiteWithShrinkingHintsAndAutoPlace) {
    // Set before the start, because the run plays Black's first move by itself when it begins.
    window->settings.play_as_color = "white";
    StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id);
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("guess_next_move");
    ASSERT_TRUE(window->is_studying);
    EXPECT_EQ(window->current_study_window, nullptr);
    // Stones are addressed from 1, so (1, 1) is the point that the moves call (0, 0).
    EXPECT_EQ(window->board2_manager->board.get_stone(1, 1), "Black Stone") << "Black's first move is on board 2";
    EXPECT_TRUE(window->game_info_label->text().endsWith(" - Play as: White"));
    EXPECT_EQ(window->feedback_label->text(), "Click on Board 2 to guess the next move");

    StudyGamesMainWindowTestPeer(*window).on_board1_click(1, 2); // the move is (1, 0): two lines off
    EXPECT_EQ(window->feedback_label->text(), "Wrong! Distance: 2.0 - Hint: 5x5 region (Attempt 1)");
    EXPECT_EQ(window->board2_canvas->find_withtag("hint").size(), 1);
    // Each miss narrows the region, from 5x5 to 4x4, even when the same point is clicked again.
    // The third miss places the move.
    StudyGamesMainWindowTestPeer(*window).on_board1_click(1, 2);
    EXPECT_EQ(window->feedback_label->text(), "Wrong! Distance: 2.0 - Hint: 4x4 region (Attempt 2)");
    StudyGamesMainWindowTestPeer(*window).on_board1_click(1, 2);
    // The index counts all placed moves: Black's automatic first, White's move placed after three
    // misses, and Black's automatic reply.
    EXPECT_EQ(window->game_controller->current_move_index, 3) << "White's move placed, Black's next played";
    EXPECT_EQ(window->successful_moves, 0);
    // Black's automatic reply is the last move completed, so its line stands.
    EXPECT_TRUE(window->feedback_label->text().startsWith("Correct! Move 3 in 3 attempts"))
        << window->feedback_label->text().toStdString();
    const auto breakdown = window->study_db->get_session_attempt_breakdown(*window->current_session_id)->to_json();
    EXPECT_EQ(breakdown["correct_clicks"].toInt(), 0) << "an automatic placement stores no correct attempt";
    // The three clicks stay stored as wrong ones, although the move now stands on the board.
    EXPECT_EQ(breakdown["wrong_clicks"].toInt(), 3);
}

TEST_F(GamesWindowTest, PauseRefusesClicksAndStopsTheClock) {
    StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id);
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("full_study");
    clock.advance(4000);
    // One second shown at the start plus four passed gives 00:05. The ten seconds of the pause add
    // nothing, and one second after resuming gives 00:06.
    EXPECT_EQ(window->timer_label->text(), "Time: 00:05");
    StudyGamesMainWindowTestPeer(*window).toggle_pause();
    EXPECT_EQ(window->pause_button->text(), QString::fromUtf16(u"▶ Resume"));
    // Browsing the moves is possible while paused and is closed again on resume, where the buttons
    // could otherwise leave the position to be guessed.
    EXPECT_TRUE(window->nav_back_btn->isEnabled());
    // (0, 0) is the right point of move 1, so an index that stays 0 shows that the click was
    // refused and not merely wrong.
    StudyGamesMainWindowTestPeer(*window).on_board1_click(0, 0);
    EXPECT_EQ(window->feedback_label->text(), "Game is paused - Resume to continue guessing");
    EXPECT_EQ(window->game_controller->current_move_index, 0);
    clock.advance(10000);
    EXPECT_EQ(window->timer_label->text(), "Time: 00:05");
    StudyGamesMainWindowTestPeer(*window).toggle_pause();
    EXPECT_EQ(window->feedback_label->text(), "Session Resumed - Continue guessing moves");
    EXPECT_FALSE(window->nav_back_btn->isEnabled());
    clock.advance(1000);
    EXPECT_EQ(window->timer_label->text(), "Time: 00:06");
}

// The help's shortcuts: Right and Left step one move, Home and End go to the ends of what was played,
// Page Up and Page Down ten moves, as the navigation buttons do.
TEST_F(GamesWindowTest, ArrowKeysStepTheReplayBoard) {
    // Keys are sent to a window that is shown, so the test waits until it is exposed and gives it
    // the focus before the first key.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id);
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("guess_next_move");
    guess_moves(0, 6);
    // The index is read from the board instead of being assumed. It must be at least 3 so that two
    // steps back do not hit the start.
    const int reached = window->board2_manager->navigation_move_index;
    ASSERT_GE(reached, 3);
    window->setFocus();
    // Each row starts from the position the row before it left, so the order matters. The game is
    // shorter than ten moves at this point or only just longer than one page would need, so Page
    // Down from 0 stops at the reached move and Page Up returns to 0.
    const struct {
        Qt::Key key;
        int index;
    } steps[] = {{Qt::Key_Left, reached - 1}, {Qt::Key_Left, reached - 2}, {Qt::Key_Right, reached - 1},
                 {Qt::Key_Home, 0},           {Qt::Key_PageDown, reached}, {Qt::Key_PageUp, 0},
                 {Qt::Key_End, reached}};
    for (const auto &step : steps) {
        QTest::keyClick(window.get(), step.key);
        EXPECT_EQ(window->board2_manager->navigation_move_index, step.index)
            << QKeySequence(step.key).toString().toStdString();
    }
}

TEST_F(GamesWindowTest, SequentialChunkBackRemovesUndoneAttempts) {
    // Splits the twelve moves into 1-5, 6-10 and 11-12. It is set before the start, so that the
    // run uses it from its first move.
    window->settings.sequential_chunk_size = 5;
    StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id);
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("sequential_memorization");
    EXPECT_EQ(window->view_back_btn->text(), QString::fromUtf16(u"◀ Prev Chunk"));
    EXPECT_TRUE(window->view_back_btn->isEnabled());
    guess_moves(0, 4);
    EXPECT_EQ(window->feedback_label->text(), "Correct! Move 4 placed. 4/5 moves in chunk.");
    guess_moves(4, 5);
    EXPECT_EQ(window->feedback_label->text(), "Chunk completed! Move 5 placed. Memorize next 5 moves");
    // Leaves an attempt on move 6, which going back has to remove together with the right clicks
    // on moves 6 and 7.
    StudyGamesMainWindowTestPeer(*window).on_board1_click(18, 18); // wrong, on move 6
    guess_moves(5, 7);
    // With two moves placed in chunk 6-10, the first click goes back to the start of that same
    // chunk. Five attempted moves remain, those of the first chunk.
    window->view_back_btn->click();
    EXPECT_EQ(window->game_controller->current_move_index, 5);
    EXPECT_EQ(window->feedback_label->text(), "Returned to chunk 6-10. 0/5 moves placed.");
    EXPECT_EQ(window->study_db->get_session_attempted_move_count(*window->current_session_id), 5);
    EXPECT_EQ(window->successful_moves, 5);
    EXPECT_EQ(session()["Current_Move_Index"].toInt(), 5);
    // The chunk now has no moves placed, so this click goes to the chunk before it and clears its
    // attempts as well.
    window->view_back_btn->click();
    EXPECT_EQ(window->game_controller->current_move_index, 0);
    EXPECT_EQ(window->feedback_label->text(), "Returned to chunk 1-5. 0/5 moves placed.");
    EXPECT_EQ(window->study_db->get_session_attempt_count(*window->current_session_id), 0);
    // At the start of the first chunk there is nowhere further back, and the click changes
    // nothing.
    window->view_back_btn->click();
    EXPECT_EQ(window->feedback_label->text(), "Returned to chunk 1-5. 0/5 moves placed.");
}

TEST_F(GamesWindowTest, ContinueSessionResumesTheLatestOrTheChosenOne) {
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Continue Session");
    StudyGamesMainWindowTestPeer(*window).continue_session();
    EXPECT_EQ(boxes.calls().back().message, "No saved session with remaining moves was found.");

    StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id);
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("full_study");
    const qint64 first = *window->current_session_id;
    guess_moves(0, 3);
    // Counts as an attempted move but does not move the run on: 4 moves attempted, move index 3.
    StudyGamesMainWindowTestPeer(*window).on_board1_click(18, 18); // a wrong click on move 4
    // Ending a run early keeps its row with moves remaining, so it can be continued later.
    window->finish_button->click();
    auto row = window->study_db->get_session_stats(first)->to_map();
    EXPECT_EQ(row["Current_Move_Index"].toInt(), 3);
    EXPECT_EQ(row["Moves_Attempted"].toInt(), 4);

    StudyGamesMainWindowTestPeer(*window).continue_session();
    ASSERT_TRUE(window->is_studying);
    EXPECT_EQ(*window->current_session_id, first);
    EXPECT_EQ(window->feedback_label->text(), "Continued session from move 3");
    EXPECT_EQ(window->game_controller->current_move_index, 3);
    EXPECT_EQ(window->successful_moves, 3);
    EXPECT_EQ(window->study_db->get_session_stats(first)->continuation_count, 1);
    StudyGamesMainWindowTestPeer(*window).quick_start_mode(
        "guess_next_move"); // closes the continued run without completing it
    const qint64 second = *window->current_session_id;
    window->finish_button->click();

    // A highlighted session other than the latest asks which one.
    window->selected_stats_session = window->study_db->get_session_stats(first);
    // The dialog is modal and continue_session() does not return while it is open. The click is
    // therefore queued beforehand, on a real timer, and runs inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        for (auto *button : dialog->findChildren<QPushButton *>())
            if (button->text() == "Continue Highlighted") button->click();
    });
    StudyGamesMainWindowTestPeer(*window).continue_session();
    ASSERT_TRUE(window->is_studying);
    EXPECT_EQ(*window->current_session_id, first);
    EXPECT_NE(first, second);
    // The mode comes from the chosen session; the run started last was "guess_next_move".
    EXPECT_EQ(window->game_mode, "full_study");
}

TEST_F(GamesWindowTest, LanguageSwitchDuringARunChangesOnlyTheMenu) {
    // Serves as a marker: text typed here survives as long as the window's contents are not built
    // anew.
    window->filter_var->setText("Black");
    StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id);
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("full_study");
    StudyGamesMainWindowTestPeer(*window).set_language("uk");
    EXPECT_EQ(window->menuBar()->actions().front()->text(), QString::fromUtf16(u"Файл"));
    EXPECT_TRUE(window->is_studying);
    EXPECT_EQ(window->filter_var->text(), "Black");
    StudyGamesMainWindowTestPeer(*window).on_board1_click(0, 0);
    EXPECT_EQ(window->successful_moves, 1) << "the run goes on";
    window->finish_button->click();
    StudyGamesMainWindowTestPeer(*window).set_language("en");
    // After the run the language switch renews the contents too, so the filter is empty, and the
    // last studied game has to be selected again by the window.
    EXPECT_EQ(window->filter_var->text(), "");
    EXPECT_EQ(window->games_tree->selection().size(), 1) << "the last studied game is selected again";
    EXPECT_EQ(window->menuBar()->actions().front()->text(), "File");
}

TEST_F(GamesWindowTest, DelayedEndActsOnlyOnItsOwnRun) {
    StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id);
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("guess_next_move");
    ScriptedDialogs boxes;
    // Plays the game to its end, which leaves the delayed end of this run waiting on the clock.
    guess_moves(0, 12);
    EXPECT_EQ(window->feedback_label->text(), "Game completed! Well done!");
    StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id);
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("full_study"); // a new run before the 500 ms pass
    // Passes the 500 ms of the first run. No box is scripted, and none may appear.
    clock.advance(600);
    EXPECT_TRUE(window->is_studying) << "the new run is not ended by the old one's timer";
    EXPECT_EQ(boxes.calls().size(), 0u);
}

TEST_F(GamesWindowTest, TitleUserLineAndStartWithoutSelection) {
    EXPECT_EQ(window->windowTitle(), "Eklo Study Games v1.0.0 Beta - Professional Game Study Tool");
    auth->login_offline("olena");
    // The login was made on the auth manager directly, so the title and the user line are
    // refreshed by hand.
    StudyGamesMainWindowTestPeer(*window).update_window_title();
    StudyGamesMainWindowTestPeer(*window).update_user_info();
    EXPECT_EQ(window->windowTitle(), "Eklo Study Games - olena (Offline)");
    EXPECT_TRUE(window->user_info_label->text().endsWith("olena"));
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNo, QString::fromUtf16(u"🚪 Logout")).answer_with(true);
    StudyGamesMainWindowTestPeer(*window).logout();
    EXPECT_EQ(window->windowTitle(), "Eklo Study Games v1.0.0 Beta - Professional Game Study Tool");
    // Clears the selection, so that the start has no game to work on: it warns and returns false.
    window->games_tree->selection_set({});
    boxes.expect(DialogCall::Warning, "Warning");
    EXPECT_FALSE(StudyGamesMainWindowTestPeer(*window).start_study());
    EXPECT_EQ(boxes.calls().back().message, "Please select a game first");
}

TEST_F(GamesWindowTest, FailedStartLeavesNoSessionRowAndNoRun) {
    // Reading the clicks fails once the row is added: the start fails after its insertion.
    window->study_db->conn->run("ALTER TABLE Guess_Attempts RENAME COLUMN Move_Number TO Moved");
    window->study_db->conn->commit();
    StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id);
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Error");
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("full_study");
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.startsWith("Failed to start study: "))
        << boxes.calls()[0].message.toStdString();
    EXPECT_FALSE(window->is_studying);
    EXPECT_EQ(window->current_study_window, nullptr);
    // A failed start has to be undone as a whole: no current session, no board window, no row and
    // no active pause button.
    EXPECT_FALSE(window->current_session_id.has_value());
    EXPECT_TRUE(window->study_db->get_game_sessions(game_id).isEmpty()) << "the row of the failed start is removed";
    EXPECT_FALSE(window->pause_button->isEnabled());
    clock.advance(2000); // no clock runs
    // A started run would show at least 00:01, so 00:00 shows that the display was reset as well.
    EXPECT_EQ(window->timer_label->text(), "Time: 00:00");
}

TEST_F(GamesWindowTest, EndingTheWindowMidRunKeepsTheProgressToContinue) {
    StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id);
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("sequential_memorization");
    // Stops one move short of the default chunk's end or within it, so that the stored 4 is
    // progress made move by move.
    guess_moves(0, 4);
    const qint64 session_id = *window->current_session_id;
    StudyGamesMainWindowTestPeer(*window).on_close(); // the window ends without finishing the run
    // release() gives up the pointer, so open_window() has no old window of its own to destroy,
    // and the old one is left to Qt.
    window.release()->deleteLater();
    QApplication::processEvents();
    open_window();
    EXPECT_EQ(window->study_db->get_session_stats(session_id)->current_move_index, 4);
    // The new window knows nothing of the run but what the database holds: mode, move index and
    // number of successful moves all come from there.
    StudyGamesMainWindowTestPeer(*window).continue_session();
    ASSERT_TRUE(window->is_studying);
    EXPECT_EQ(*window->current_session_id, session_id);
    EXPECT_EQ(window->game_mode, "sequential_memorization");
    EXPECT_EQ(window->game_controller->current_move_index, 4);
    EXPECT_EQ(window->successful_moves, 4);
    // The continued run accepts and stores the next move, so it goes on under the same session
    // row.
    guess_moves(4, 5);
    EXPECT_EQ(window->study_db->get_session_stats(session_id)->current_move_index, 5);
}
