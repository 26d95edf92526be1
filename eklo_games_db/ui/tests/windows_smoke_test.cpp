// Every window of the games windows library, opened on a small games file, shown offscreen at its
// size and closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_games_db/ui/game_record_dialogs.h"
#include "eklo_games_db/ui/game_viewer_window.h"
#include "eklo_games_db/ui/games_db_window.h"

#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::games;

// Opens the windows through named openers that share one host window, then checks that the ui
// folder has no window class without an opener.
TEST(GamesWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QTemporaryDir dir;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    const QString sgf = "(;GM[1]SZ[19]PB[Cho]PW[Lee];B[pd];W[dp];B[pp])";
    const QString path = dir.filePath("game.sgf");
    {
        // Closed at the end of this block, so the import below reads a complete file.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sgf.toUtf8());
    }
    QPointer<GamesDBWindow> window;
    qint64 id = 0;
    // Returns a live main window with the game selected, making a new one when the last was
    // closed. The dialogs below work on that selection.
    const auto host = [&]() -> GamesDBWindow & {
        if (!window || window->is_destroyed()) {
            auto *w = new GamesDBWindow(dir.filePath("games.db"));
            // Added once only: later windows open the same games.db, where the game already is.
            if (id == 0) id = w->db().add_game(sgf);
            w->refresh_games_list();
            w->games_tree->selection_set({QString::number(id)});
            window = w;
        }
        return *window;
    };
    eklo::toolkit::WindowOpeners openers;
    openers.add("GamesDBWindow", [&] { host().show(); });
    openers.add("DuplicateGameDialog", [&] {
        // Queued before the import asks for a file. The file repeats the stored game, so the
        // import meets a duplicate.
        boxes.expect(eklo::toolkit::testing::DialogCall::OpenFile).answer_with(path);
        host().import_sgf();
    });
    openers.add("ZipProgressWindow", [&] { (new ZipProgressWindow(&host()))->show(); });
    openers.add("GameEditDialog", [&] { host().edit_game_dialog(); });
    openers.add("GameRecordView", [&] { host().view_full_record(); });
    openers.add("GameViewerWindow", [&] { open_game_viewer_window(sgf, "Cho vs Lee"); });
    // With no game id the viewer reads the SGF and needs no connection settings.
    openers.add("UniversalGameViewer",
                [&] { (new UniversalGameViewer(nullptr, {}, std::nullopt, sgf, "Game"))->show(); });
    eklo::toolkit::testing::smoke_test_windows(openers);
    // The window goes before the temporary folder that holds its database.
    delete window.data();
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
