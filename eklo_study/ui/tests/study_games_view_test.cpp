/*
 * Checks the replay mode of the games window, in which a click on board 2 is a guess at the next
 * move and the replay goes on after right and wrong guesses alike. The fixture stores a short
 * game, a long one and one with passes, and view() selects a game and starts its replay. Clicks,
 * navigation and auto step then change one shared position, which the tests compare with the
 * labels and the stored session and attempts. Delays pass on a virtual clock, so the tests can
 * look just before and just after a step is due.
 */
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/board2_manager.h"
#include "eklo_study/ui/study_games_window.h"
#include "eklo_study/ui/tests/study_games_window_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Takes 0-based coordinates, column first: point(7, 0) is "ha". Both must lie within 0 to 18 on
// this board.
QString point(int x, int y) { return QString(QChar(u'a' + x)) + QChar(u'a' + y); }

// `count` moves, black first, on distinct points row by row; move i (0-based) is at (i % 19, i / 19).
QString replay_game(int count, const QString &extra = {}) {
    // The points stay distinct up to 19 * 19 = 361 moves. Move i = 40, for example, is at (2, 2),
    // as 40 = 2 * 19 + 2.
    QString sgf = QStringLiteral("(;GM[1]SZ[19]PB[Black]PW[White]");
    for (int i = 0; i < count; ++i) sgf += QString(i % 2 ? ";W[%1]" : ";B[%1]").arg(point(i % 19, i / 19));
    return sgf + extra + ")";
}

class ViewModeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VirtualScheduler clock;
    // Messages are not allowed in general here, so a test scripts each box it expects, and several
    // tests check that none was shown.
    ScriptedDialogs boxes;
    std::unique_ptr<AuthManager> auth;
    std::unique_ptr<StudyGamesMainWindow> window;
    qint64 short_game = 0, long_game = 0, passes_game = 0;

    void SetUp() override {
        qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
        // Called before the assignment, so that a language it may load cannot replace the English
        // that the expected texts need.
        Localization::get_language();
        Localization::current_language = "en";
        {
            eklo::games::GamesDatabase games(dir.filePath(".eklo/games.db"));
            short_game = games.add_game(replay_game(8));
            long_game = games.add_game(replay_game(200));
            // A pass and a "tt" pass are no replay moves.
            passes_game = games.add_game("(;GM[1]SZ[19];B[aa];W[];B[tt];W[ba])");
        }
        AuthManager::Options options;
        options.auth_mode = "OFFLINE";
        auth = std::make_unique<AuthManager>(options);
        StudyGamesWindowOptions window_options;
        window_options.games_file = dir.filePath(".eklo/games.db");
        window = std::make_unique<StudyGamesMainWindow>(nullptr, auth.get(), window_options);
    }
    void TearDown() override {
        window.reset();
        qunsetenv(STUDY_HOME_ENV);
    }
    // Viewing works on the selected game, so the selection comes first. It may be called again
    // while a replay is running, which then begins anew.
    void view(qint64 game) {
        ASSERT_TRUE(StudyGamesMainWindowTestPeer(*window).select_game_by_id(game));
        StudyGamesMainWindowTestPeer(*window).view_game();
        ASSERT_TRUE(window->view_mode);
    }
    // Counts the moves shown, so 0 is the empty board. The label names the move to guess and is
    // one higher: position 0 reads "move 1/8".
    int position() const { return window->board2_manager->navigation_move_index; }
    QString line() const { return window->feedback_label->text(); }
    // Reads the table directly, in the order in which the attempts were stored. Each row holds the
    // move number counted from 1, the attempt number, whether it was right, and the hint size.
    QList<QVariantList> attempts(qint64 session) const {
        QList<QVariantList> rows;
        for (const auto &row : window->study_db->conn
                                   ->execute("SELECT Move_Number, Attempt_Number, Is_Correct, Hint_Size FROM "
                                             "Guess_Attempts WHERE Session_ID = ? ORDER BY Attempt_ID",
                                             {session})
                                   .fetchall())
            rows.append({row[0].toInt(), row[1].toInt(), row[2].toBool(), row[3].toInt()});
        return rows;
    }
    QVariantMap session(qint64 id) const { return window->study_db->get_session_stats(id)->to_map(); }
};

} // namespace

TEST_F(ViewModeTest, ClicksAreStoredWithTheirMoveAndMoveTheReplayOn) {
    view(short_game);
    const qint64 id = *window->current_session_id;
    EXPECT_EQ(session(id)["Game_Mode"].toString(), "view_game");
    EXPECT_EQ(window->game_mode, "full_study") << "the study mode comes back after the start";
    EXPECT_EQ(line(), "Replay Game: move 1/8");
    EXPECT_TRUE(window->view_auto_btn->isEnabled());
    EXPECT_TRUE(window->view_back_btn->isEnabled());
    EXPECT_TRUE(window->nav_end_btn->isEnabled());

    // A right guess moves the replay on at once, with no time passing.
    window->board2_manager->on_click(0, 0); // right
    EXPECT_EQ(window->attempt_stats_label->text(), "Correct: 1/1 (100%)");
    EXPECT_EQ(line(), "Replay Game: move 2/8");
    EXPECT_EQ(session(id)["Current_Move_Index"].toInt(), 1);

    window->board2_manager->on_click(9, 9); // wrong, with the ring: stored at once, stepped later
    EXPECT_EQ(window->board2_manager->wrong_click_hint_ids.size(), 1);
    EXPECT_EQ(attempts(id), (QList<QVariantList>{{1, 1, true, 0}, {2, 1, false, 0}}));
    EXPECT_EQ(session(id)["Moves_Attempted"].toInt(), 2);
    window->board2_manager->on_click(1, 0); // within the half second: nothing
    EXPECT_EQ(window->view_total_count, 2);
    // 499 ms and then 1 ms pin the delay at exactly 500 ms: the position stays 1 before that and
    // becomes 2 on it.
    clock.advance(499);
    EXPECT_EQ(position(), 1);
    clock.advance(1);
    EXPECT_EQ(position(), 2);
    EXPECT_TRUE(window->board2_manager->wrong_click_hint_ids.isEmpty());

    // One of eight: 12 % (the half goes to the even number).
    window->settings.show_wrong_click_hint = false;
    for (int i = 0; i < 6; ++i) window->board2_manager->on_click(18, 18);
    EXPECT_EQ(window->attempt_stats_label->text(), "Correct: 1/8 (12%)");
    EXPECT_EQ(position(), 8);
    EXPECT_EQ(line(), "Replay completed.");
    // The summary follows the last step by 300 ms, so it can still be scripted after the clicks.
    boxes.expect(DialogCall::Info, "Session Result");
    clock.advance(300);
}

TEST_F(ViewModeTest, TheLastClickCompletesTheReplayWithTheSummary) {
    view(short_game);
    const qint64 id = *window->current_session_id;
    // To the end and one back gives position 7, with the last move still to guess. Moves passed by
    // navigation are not attempts, which is why a single one is stored below.
    StudyGamesMainWindowTestPeer(*window).view_nav("end");
    StudyGamesMainWindowTestPeer(*window).view_nav("back");
    EXPECT_EQ(line(), "Replay Game: move 8/8");
    window->board2_manager->on_click(1, 0); // the 8th move is at (7, 0): wrong, shown with its ring
    EXPECT_EQ(line(), "Replay Game: move 8/8");
    boxes.expect(DialogCall::Info, "Session Result");
    clock.advance(500);
    EXPECT_EQ(line(), "Replay completed.");
    // Two delays follow each other: 500 ms until the wrong guess steps on, then 300 ms until the
    // summary. At 299 ms the replay is still running.
    clock.advance(299);
    EXPECT_TRUE(window->view_mode);
    clock.advance(1);
    EXPECT_EQ(boxes.remaining(), 0);
    EXPECT_FALSE(window->view_mode);
    EXPECT_FALSE(window->view_auto_btn->isEnabled());
    const auto row = session(id);
    EXPECT_FALSE(row["Completed_At"].toString().isEmpty());
    EXPECT_EQ(row["Total_Moves"].toInt(), 8);
    EXPECT_EQ(row["Moves_Attempted"].toInt(), 1);
    EXPECT_EQ(row["Moves_Guessed"].toInt(), 0);
    EXPECT_EQ(row["Current_Move_Index"].toInt(), 8);
    // A click past the end of a replay only says so.
    view(passes_game);
    StudyGamesMainWindowTestPeer(*window).view_nav("end");
    boxes.expect(DialogCall::Info, "End");
    window->board2_manager->on_click(0, 0);
    EXPECT_EQ(boxes.calls().back().message, "No more moves to guess!");
}

TEST_F(ViewModeTest, ContinuedReplayStartsAtItsStoredMoveAndCounts) {
    const qint64 stored = window->study_db->start_session(long_game, 1, 25, 5, 3, "view_game");
    // Writes a run that is 40 moves into a game of 200 with 30 right guesses, without clicking
    // through it.
    window->study_db->update_session_progress(stored, 200, 40, 30, 30, 40, 12.0);
    StudyGamesMainWindowTestPeer(*window).continue_session();
    ASSERT_TRUE(window->view_mode);
    EXPECT_EQ(*window->current_session_id, stored);
    EXPECT_EQ(window->board2_manager->shown_move_count(), 40);
    EXPECT_EQ(line(), "Replay Game: move 41/200");
    EXPECT_EQ(window->view_correct_count, 30);
    EXPECT_EQ(window->view_total_count, 40);
    // Move 41 has index 40 and lies at (2, 2). The counts go on from the stored ones: 31 of 41 is
    // 75.6%, shown as 76%.
    window->board2_manager->on_click(40 % 19, 40 / 19);
    EXPECT_EQ(window->attempt_stats_label->text(), "Correct: 31/41 (76%)");
    EXPECT_EQ(attempts(stored).back(), (QVariantList{41, 1, true, 0}));
    EXPECT_EQ(session(stored)["Continuation_Count"].toInt(), 1);
}

TEST_F(ViewModeTest, MovesLimitAndPassesShapeTheReplayList) {
    struct Case {
        qint64 *game;
        int limit;
        int expected;
    };
    // A limit of 0 takes the whole game, and a limit above its length is cut to it: 250 gives 200.
    // The last game has four move nodes, two of which are passes, so 2 remain.
    for (const Case &c : {Case{&long_game, 50, 50}, Case{&long_game, 0, 200}, Case{&long_game, 200, 200},
                          Case{&long_game, 250, 200}, Case{&passes_game, 0, 2}}) {
        // Set before view(), because the list of moves is built when the replay starts.
        window->settings.view_moves_limit = c.limit;
        view(*c.game);
        EXPECT_EQ(window->game_controller->played_moves.size(), static_cast<size_t>(c.expected)) << c.limit;
        EXPECT_EQ(position(), 0);
    }
    EXPECT_EQ(window->game_controller->played_moves[1].x, 1) << "the pass and \"tt\" are skipped";
}

TEST_F(ViewModeTest, AutoStepRunsToTheEndAndStoresNothing) {
    window->settings.view_auto_delay = 200;
    view(short_game);
    const qint64 id = *window->current_session_id;
    window->view_auto_btn->click();
    EXPECT_EQ(window->view_auto_btn->text(), "⏸ Pause");
    // The first step comes with the click itself and the others follow every 200 ms: six more
    // reach 7, and one more reaches 8, where auto step switches itself off.
    EXPECT_EQ(position(), 1);
    clock.advance(200 * 6);
    EXPECT_EQ(position(), 7);
    clock.advance(200);
    EXPECT_EQ(position(), 8);
    EXPECT_FALSE(window->view_auto_playing);
    EXPECT_EQ(window->view_auto_btn->text(), "▶ Auto");
    clock.advance(5000);
    EXPECT_TRUE(window->view_mode) << "auto step never ends the run";
    EXPECT_TRUE(attempts(id).isEmpty());
    EXPECT_EQ(boxes.calls().size(), 0u);

    // Switched off half way, the pending step is dropped.
    StudyGamesMainWindowTestPeer(*window).view_nav("start");
    // Switching on steps to 1 at once and schedules the next step; switching off cancels it, so
    // the position is still 1 a second later.
    StudyGamesMainWindowTestPeer(*window).view_toggle_auto();
    StudyGamesMainWindowTestPeer(*window).view_toggle_auto();
    clock.advance(1000);
    EXPECT_EQ(position(), 1);
}

TEST_F(ViewModeTest, PauseStopsTheClockAndKeepsTheReplayPosition) {
    view(short_game);
    // Ten forward stops at the end of the game, at 8, and one back gives 7.
    StudyGamesMainWindowTestPeer(*window).view_nav("forward10");
    StudyGamesMainWindowTestPeer(*window).view_nav("back");
    EXPECT_EQ(position(), 7);
    clock.advance(3000);
    const QString before = window->timer_label->text();
    window->pause_button->click();
    // This is the right point for move 8, so the pause alone can be the reason that it does not
    // count.
    window->board2_manager->on_click(7, 0);
    EXPECT_EQ(window->view_total_count, 0) << "no guesses while paused";
    clock.advance(5000);
    EXPECT_EQ(window->timer_label->text(), before);
    window->pause_button->click();
    EXPECT_EQ(position(), 7);
    EXPECT_TRUE(window->board2_manager->navigation_enabled);
    EXPECT_EQ(line(), "Replay Game: move 8/8");
}

TEST_F(ViewModeTest, BackEndsTheRunWithoutSummaryAndLateStepsActOnNothing) {
    view(short_game);
    const qint64 id = *window->current_session_id;
    window->board2_manager->on_click(5, 5); // wrong, step pending
    window->view_back_btn->click();
    EXPECT_FALSE(window->view_mode);
    EXPECT_FALSE(window->view_back_btn->isEnabled());
    EXPECT_EQ(window->view_auto_btn->text(), "▶ Auto");
    // The attempt was stored with the click, so leaving before the delayed step does not lose it.
    EXPECT_EQ(session(id)["Moves_Attempted"].toInt(), 1);
    EXPECT_FALSE(session(id)["Completed_At"].toString().isEmpty());
    // Starts a second replay while the step of the first would still be due, then waits well past
    // the 500 ms.
    view(short_game);
    clock.advance(1000);
    EXPECT_EQ(position(), 0) << "the earlier run's step does not move the new replay";
    EXPECT_EQ(boxes.calls().size(), 0u);
}
