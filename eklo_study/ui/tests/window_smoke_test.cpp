// Every window of the study application's window package, opened as the start window opens it on
// an empty study folder, shown offscreen and closed (see "Window smoke tests" in the toolkit's
// README). A window added here adds its opener.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/core/spaced_repetition.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/diagram_window.h"
#include "eklo_study/ui/game_study_window.h"
#include "eklo_study/ui/login_dialog.h"
#include "eklo_study/ui/main_window.h"
#include "eklo_study/ui/register_dialog.h"
#include "eklo_study/ui/session_statistics_window.h"
#include "eklo_study/ui/sr_dialogs.h"
#include "eklo_study/ui/statistics_dialogs.h"
#include "eklo_study/ui/study_games_window.h"
#include "eklo_study/ui/tests/study_games_window_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::study;

// Builds a study setup inside a temporary folder, registers one opener per window, runs them all
// through the smoke test, then checks the list of openers against the window sources.
TEST(StudyWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QTemporaryDir dir;
    // Set before any study object is built, so that code looking up the study home through this
    // variable finds the temporary folder and not the user's own.
    qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
    Localization::get_language();
    // Assigned after the get_language() call so that English stands whatever that call set.
    // Several openers below are registered under English text.
    Localization::current_language = "en";
    // The clock and the scripted dialogs are declared ahead of root and games. Locals are
    // destroyed in reverse order, so both outlast those windows.
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    AuthManager::Options auth_options;
    auth_options.auth_file = dir.filePath(".eklo/.study_auth.json");
    auth_options.auth_mode = "OFFLINE";
    // A loopback address keeps any request on this machine, as a second guard beside the OFFLINE
    // mode.
    auth_options.server.server_url = "https://127.0.0.1:9";
    auth_options.server.token_cache_file = dir.filePath(".eklo/.study_token_cache.json");
    // Shared by the login dialog, the register dialog and both games windows, so it must outlive
    // them; StudyMainWindow gets the options instead.
    AuthManager auth(auth_options);
    StudyMainWindowOptions options;
    options.auth = auth_options;
    options.joseki.joseki_db_path = dir.filePath("tree.db");
    options.joseki.lessons_db_path = dir.filePath("lessons.db");
    options.games.games_file = dir.filePath(".eklo/games.db");
    // Declared before games, which has it as parent, so games is destroyed first and leaves root's
    // list of children. In the other order root would try to delete an object on the stack.
    QWidget root; // the hidden root window the start window stands over

    // The lambdas capture by reference and build nothing until they are run. Every local they use
    // has to stay alive until smoke_test_windows returns.
    eklo::toolkit::WindowOpeners openers;
    openers.add("StudyMainWindow", [&] { (new StudyMainWindow(&root, options))->show(); });
    openers.add("LoginDialog", [&] { LoginDialog::open(&root, auth); });
    openers.add("RegisterDialog", [&] { RegisterDialog::open(&root, auth); });
    openers.add("StudyGamesMainWindow", [&] { (new StudyGamesMainWindow(&root, &auth, options.games))->show(); });
    openers.add("DiagramWindow", [&] { (new DiagramWindow(&root, 300))->show(); });
    // The statistics and series windows, opened by the games window as its menu and buttons do.
    StudyGamesMainWindow games(&root, &auth, options.games);
    // Works on the database owned by games, so it is declared after games and destroyed before it.
    SpacedRepetitionManager manager(*games.study_db);
    // Kept outside the lambda so that it is still valid once the opener has returned.
    SRHintConfig plan;
    openers.add("StatisticsWindow", [&] { StudyGamesMainWindowTestPeer(games).view_statistics(); });
    openers.add("SessionStatisticsWindow", [&] { StudyGamesMainWindowTestPeer(games).view_session_statistics(); });
    // No show() follows here, unlike the openers with new above; the opener relies on construction
    // alone.
    openers.add("SRStatisticsDialog", [&] { new SRStatisticsDialog(&games, *games.study_db, manager); });
    openers.add("SpacedRepetitionConfigDialog", [&] { StudyGamesMainWindowTestPeer(games).start_spaced_repetition(); });
    openers.add("SRHintsEditorDialog", [&] { new SRHintsEditorDialog(&games, plan); });
    // As its own start opens it: an empty record with sample players, game id 1.
    openers.add("GameStudyWindow", [&] {
        const QVariantMap info{{"black", "Black Player"},
                               {"white", "White Player"},
                               {"result", "B+R"},
                               {"event", "Test Game"},
                               {"date", "2024-01-01"}};
        (new GameStudyWindow(&root, 1, "(;GM[1]FF[4]SZ[19])", info, *games.study_db))->show();
    });
    openers.add("StudySettingsDialog", [&] { StudyGamesMainWindowTestPeer(games).open_settings(); });
    // The braces pass a value-initialized session record, enough to bring up the question. The
    // answer is dropped, as it is for the two choosers below.
    openers.add("Spaced Repetition", [&] { StudyGamesMainWindowTestPeer(games).ask_sr_start_choice({}); });
    openers.add("Spaced Repetition Series Details",
                [&] { StudyGamesMainWindowTestPeer(games).show_sr_series_details_window(&games); });
    openers.add("Select Starting Game", [&] { StudyGamesMainWindowTestPeer(games).ask_starting_game_number(3); });
    openers.add("Choose Game (Repetition #1)",
                [&] { StudyGamesMainWindowTestPeer(games).choose_game_for_sr(1, std::nullopt); });
    eklo::toolkit::testing::smoke_test_windows(openers);
    // Cleared after the windows have been run, so later tests in the same process do not inherit a
    // path that disappears with dir.
    qunsetenv(STUDY_HOME_ENV);

    // This source lies in ui/tests, so ".." leads to the ui folder, where the window classes are
    // looked for. Comparing with an empty list makes a failure print the names that have no
    // opener.
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
