/*
 * Resumes the saved sample session in the study window and plays it to the end by feeding board
 * clicks through the test peer. The database, language and scheduler are set up before the window,
 * and the expected dialog is registered before the final move. Afterwards the file is opened again
 * to check what was stored.
 */
#include "apps/eklo_sample_study/sample_study.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/board1_manager.h"
#include "eklo_study/ui/diagram_window.h"
#include "eklo_study/ui/overlap_overlay.h"
#include "eklo_study/ui/study_games_window.h"
#include "eklo_study/ui/tests/study_games_window_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// EKLO_STUDY_SCREENSHOTS names a folder for pictures of the run, to look at by eye.
void screenshot(QWidget &widget, const QString &name) {
    const QString folder = qEnvironmentVariable("EKLO_STUDY_SCREENSHOTS");
    if (!folder.isEmpty()) widget.grab().save(QDir(folder).filePath(name + ".png"));
}

} // namespace

TEST(SampleStudyWindow, SavedSessionIsStudiedToTheResultBox) {
    QTemporaryDir dir;
    qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
    Localization::get_language();
    // The texts compared below are English, so the language is fixed after get_language() has run,
    // not before.
    Localization::current_language = "en";
    const QString file = dir.filePath(".eklo/games.db");
    const auto stats = eklo::sample::write_sample_study(EKLO_SAMPLE_STUDY_SOURCES, file);
    eklo::toolkit::VirtualScheduler clock;
    AuthManager::Options auth_options;
    auth_options.auth_mode = "OFFLINE";
    AuthManager auth(auth_options);
    StudyGamesWindowOptions options;
    // A constant seed keeps the choice of hints the same from run to run.
    options.hint_seed = 3;
    StudyGamesMainWindow window(nullptr, &auth, options);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    StudyGamesMainWindowTestPeer(window).continue_session();
    // ASSERT rather than EXPECT, because the study window and the controller are dereferenced
    // below.
    ASSERT_TRUE(window.is_studying);
    ASSERT_NE(window.current_study_window, nullptr);
    EXPECT_EQ(window.feedback_label->text(), QString("Continued session from move %1").arg(stats.session_move_index));
    auto &controller = *window.game_controller;
    StudyGamesMainWindowTestPeer(window).on_board1_click(18,
                                                         18); // a wrong click brings the hints after the second attempt
    StudyGamesMainWindowTestPeer(window).on_board1_click(18, 17);
    screenshot(*window.current_study_window, "board1_with_hint");
    screenshot(window, "run");

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Session Result");
    while (!controller.is_game_completed()) {
        // current_move_index counts the moves already made: with 5 done, move 6 is the next to
        // click. The two wrong clicks above therefore do not shift the sequence.
        const auto move = controller.diagram_renderer->get_move_at(controller.current_move_index + 1);
        ASSERT_TRUE(move.has_value());
        StudyGamesMainWindowTestPeer(window).on_board1_click(move->x, move->y);
    }
    EXPECT_EQ(window.feedback_label->text(), "Game completed! Well done!");
    screenshot(*window.current_study_window, "board1_at_the_end");
    // Virtual time moves on half a second without waiting; the result box is counted only after
    // this.
    clock.advance(500);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.startsWith(QString("Game #%1\nMode: full_study").arg(stats.session_game_id)));
    EXPECT_FALSE(window.is_studying);
    // A second database object on the same file, so the values come from what was stored and not
    // from the window's memory.
    StudyDatabase db(file);
    const auto row = db.get_session_stats(stats.session_id)->to_map();
    EXPECT_EQ(row["Current_Move_Index"].toInt(), row["Total_Moves"].toInt());
    // The session was continued exactly once, at the top of this test.
    EXPECT_EQ(row["Continuation_Count"].toInt(), 1);
    qunsetenv(STUDY_HOME_ENV);
}
