// The game replay window on a test games base, offscreen, and the window-opener smoke test of the
// games base's windows.
#include "eklo_games_db/ui/game_record_dialogs.h"
#include "eklo_games_db/ui/game_viewer.h"
#include "eklo_games_db/ui/games_db_window.h"
#include "eklo_games_db/ui/universal_game_viewer.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::games::UniversalGameViewer;

namespace {

// Registers one opener per window class under the class's name, lets the smoke test run them, then
// checks the ui folder for window classes that have no opener. A new window class there needs an
// opener here too.
TEST(GamesWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    using namespace eklo::games;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QTemporaryDir dir;
    const QString sgf = "(;GM[1]SZ[19]PB[Cho]PW[Lee];B[pd];W[dp];B[pp])";
    const QString path = dir.filePath("game.sgf");
    {
        // The inner block closes the file, so its text is on disk before the import reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sgf.toUtf8());
    }
    // The local games window the dialogs belong to, on a file of one game (opened again whenever
    // one has closed it), with that game selected.
    QPointer<GamesDBWindow> window;
    // Zero means the game has not been added yet. The file games.db outlives a closed window, so a
    // reopened one finds the game there and must not add it a second time.
    qint64 id = 0;
    const auto host = [&]() -> GamesDBWindow & {
        if (!window || window->is_destroyed()) {
            auto *w = new GamesDBWindow(dir.filePath("games.db"));
            if (id == 0) id = w->db().add_game(sgf);
            // The list is filled before the selection, which picks its row by game id.
            w->refresh_games_list();
            w->games_tree->selection_set({QString::number(id)});
            window = w;
        }
        return *window;
    };
    eklo::toolkit::WindowOpeners openers;
    openers.add("UniversalGameViewer", [] {
        (new UniversalGameViewer(nullptr, {}, std::nullopt, "(;GM[1];B[dd];W[pp];B[dp])", "A game"))->show();
    });
    openers.add("GamesDBWindow", [&] { host().show(); });
    openers.add("DuplicateGameDialog", [&] {
        // The answer to the file dialog is set up before the import asks for it. The chosen file
        // holds the same SGF as the stored game, which is what brings up the duplicate dialog.
        boxes.expect(eklo::toolkit::testing::DialogCall::OpenFile).answer_with(path);
        host().import_sgf();
    });
    openers.add("ZipProgressWindow", [&] { (new ZipProgressWindow(&host()))->show(); });
    openers.add("GameEditDialog", [&] { host().edit_game_dialog(); });
    openers.add("GameRecordView", [&] { host().view_full_record(); });
    openers.add("GameViewerWindow", [&] { open_game_viewer_window(sgf, "Cho vs Lee"); });
    eklo::toolkit::testing::smoke_test_windows(openers);
    // Closes the last host window while the temporary folder with its database still exists;
    // deleting a null pointer does nothing.
    delete window.data();
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}

// Covers three ways a read by id can end: a game found, an id with no row, and a base that cannot
// be reached.
TEST(GameReplay, ReadsTheGameByIdStepsThroughItAndClosesOnAMissingGame) {
    eklo::games::testing::TestGamesBase base;
    ASSERT_TRUE(base.ok());
    {
        auto c = base.connect();
        c->run("INSERT INTO players (Player_ID, Player_Name) VALUES (1, 'Ann'), (2, 'Bo')");
        // White_Rank is left out and so is null, which is why the expected label has "(12)" after
        // Ann and nothing after Bo. The record's six characters are three moves of two.
        c->run("INSERT INTO gogames (Game_ID, Black_Player_ID, White_Player_ID, Black_Rank, Num_Moves, Result, "
               "Game_Date, Game_Record, Komi) VALUES (7, 1, 2, 12, 3, 'B+R', '2020-01-02', '44GG4G', 6.5)");
        // The viewer reads on its own connection, so the rows must be committed first.
        c->commit();
    }
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    auto *viewer = new UniversalGameViewer(nullptr, base.conn_params(), 7, {}, "ignored");
    EXPECT_TRUE(viewer->loaded());
    EXPECT_EQ(viewer->windowTitle(), "Game #7");
    EXPECT_EQ(viewer->info_label->text(), "Ann (12) vs Bo\nB+R • 2020-01-02 • 3 moves • komi 6.5");
    EXPECT_EQ(viewer->moves(), (QStringList{"44", "GG", "4G"}));
    EXPECT_EQ(viewer->move_label->text(), "Move 0 / 3");
    // Past the end of a three-move game, 99 is clamped to 3.
    viewer->show_move(99);
    EXPECT_EQ(viewer->move_label->text(), "Move 3 / 3");
    delete viewer;

    // The window deletes itself on close, so a QPointer is needed to tell whether it is still
    // there.
    QPointer<UniversalGameViewer> missing = new UniversalGameViewer(nullptr, base.conn_params(), 99);
    missing->show();
    EXPECT_FALSE(missing->loaded());
    ASSERT_FALSE(boxes.calls().empty());
    EXPECT_EQ(boxes.calls().back().message, "Game #99 not found");
    // Runs the close that the failed read put off. The deletion that follows may or may not have
    // happened yet, so the check accepts a null pointer or a hidden window.
    clock.advance(0);
    QApplication::processEvents();
    EXPECT_TRUE(missing.isNull() || !missing->isVisible());
    delete missing.data();

    // Port 1 on the local machine stands for a server that does not answer.
    QVariantMap unreachable = base.conn_params();
    unreachable["port"] = "1";
    unreachable["host"] = "127.0.0.1";
    QPointer<UniversalGameViewer> failed = new UniversalGameViewer(nullptr, unreachable, 7);
    // The error box is shown inside the constructor, so its message is there before the clock
    // moves.
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Database connection failed:\n"));
    clock.advance(0);
    delete failed.data();
}

} // namespace
