// Every window of the problem editor's window library, opened as the editor opens it, shown
// offscreen and closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_core/data_dirs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/book_save_dialog.h"
#include "eklo_problems/input_problems/ui/continuation_number_dialog.h"
#include "eklo_problems/input_problems/ui/engine_settings_dialog.h"
#include "eklo_problems/input_problems/ui/engine_tree_dialogs.h"
#include "eklo_problems/input_problems/ui/language_dialogs.h"
#include "eklo_problems/input_problems/ui/lizzie_player_dialog.h"
#include "eklo_problems/input_problems/ui/multi_position_save_dialog.h"
#include "eklo_problems/input_problems/ui/sgf_merge_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::problems::input;

// Each opener pairs a window class name with a function that shows the window; nothing opens until
// smoke_test_windows runs them. The functions capture the folder, the settings and the helper
// below by reference, so these locals have to outlive that call.
TEST(ProblemEditorWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    const QVariantMap settings{{"ask_variant_name_on_new", false}, {"confirm_game_save", false}};
    eklo::toolkit::WindowOpeners openers;
    // Its rows of tools wrap at the window's width, so the smoke test's check of widgets cut at the
    // window's edges covers them.
    openers.add_at_given_size(
        "VedavAdaredidWindow",
        "opens at the 920 x 680 of its description; the height its content asks is that of its tool rows "
        "wrapped at their narrowest",
        [&] {
            (new VedavAdaredidWindow(nullptr, settings, SettingsLocation{dir.filePath("data"), dir.filePath("work")}))
                ->show();
        });
    // The modal helpers return an empty or false result when their dialog is closed without being
    // accepted, so EXPECT_FALSE checks that closing alone chooses nothing.
    openers.add("ContinuationNumberDialog", [&] { EXPECT_FALSE(choose_continuation_number(nullptr, 7)); });
    openers.add("BookSaveDialog", [&] {
        BookSaveDialogContext context;
        context.book_id = 3;
        // Supplies a fixed one-stone position as the preview, whatever arguments the dialog
        // passes.
        context.preview_sgf = [](int, bool, int) { return QStringLiteral("(;SZ[19]AB[aa])"); };
        EXPECT_FALSE(run_book_save_dialog(nullptr, context));
    });
    openers.add("MultiPositionSaveDialog", [&] { EXPECT_FALSE(run_multi_position_save_dialog(nullptr, {}, 3)); });
    // The dialog lives on the stack: exec() blocks until it is closed, and it is destroyed when
    // the function returns.
    openers.add("AddPositionDialog", [&] {
        AddPositionDialog add(nullptr, {});
        add.exec();
    });
    openers.add("EditAllLanguagesDialog", [&] {
        EditAllLanguagesDialog edit(nullptr, {{"en", "Title", "Comment"}, {"ru", "", ""}});
        edit.exec();
    });
    openers.add("LanguageSettingsDialog", [&] {
        LanguageSettingsDialog languages(nullptr, {"en", "ru", "uk"});
        languages.exec();
    });
    openers.add("ExportLanguageDialog", [&] {
        ExportLanguageDialog choose(nullptr, {"en", "ru"});
        choose.exec();
    });
    // Makes a new editor window for each opener that needs one, so no dialog sees changes left by
    // another. It has a small position loaded and the engine marked as enabled before it is shown.
    const auto editor = [&] {
        auto *w = new VedavAdaredidWindow(nullptr, settings,
                                          SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        w->editor().import_sgf_full("(;SZ[19]AB[cc][dc]AW[cd][dd])");
        w->engine_settings["engine_enabled"] = true;
        w->show();
        return w;
    };
    openers.add("AutoPlayDialog", [&] { editor()->auto_play_variants(); });
    openers.add("AutoPointsDialog", [&] {
        // Keeps the pointer because both the call and its argument need the same window; calling
        // editor() twice would open two.
        VedavAdaredidWindow *w = editor();
        EXPECT_FALSE(window_peer(w).edit_move_region_auto_points(w->editor().root_node->board_state));
    });
    openers.add("TreeProgressWindow", [&] { // the answer tree shows it while the tree grows
        (new TreeProgressWindow(editor()))->show();
    });
    openers.add("EngineSettingsDialog", [&] { window_peer(editor()).menu_engine_settings(); });
    openers.add("MergeSgfDialog", [&] { editor()->merge_sgf_files_dialog(); });
    openers.add("LizziePlayerDialog", [&] { // what "Open Current Position in Lizzie" asks first
        VedavAdaredidWindow *w = editor();
        EXPECT_FALSE(ask_lizzie_player(w, eklo::problems::input_window::lizzie_player_dialog_state(
                                              w->editor().root_node.get(), w->editor().settings)));
    });
    openers.add("CornerSaveDialog", [&] { // the corner database in the test's own data folder
        // The variable holds for the whole process, so it is set just before save_db, which looks
        // up the data folder, and removed after it returns. Openers that run later then see no
        // redirected folder.
        qputenv(eklo::core::DATA_HOME_ENV, dir.filePath("home").toUtf8());
        editor()->save_db();
        qunsetenv(eklo::core::DATA_HOME_ENV);
    });
    openers.add("ShiftPositionDialog", [&] { window_peer(editor()).shift_position_dialog(); });
    openers.add("ConvertToStaticDialog",
                [&] { EXPECT_FALSE(window_peer(editor()).ask_convert_to_static_source(true)); });
    // Runs the registered functions, so all openers must have been added by this point.
    eklo::toolkit::testing::smoke_test_windows(openers);
    // The folder is found relative to this source file, so the check needs the source tree at the
    // place where the test was compiled.
    const QString ui = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral("../ui"));
    // Compares the window classes found in the ui folder with the registered names. A new window
    // class there makes the test fail until an opener is added under its exact class name.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {ui}), QStringList());
}
