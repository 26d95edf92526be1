// Every window of the contents room, opened as the contents window opens it, shown offscreen and
// closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/editor/contents/book_contents_window.h"
#include "eklo_book/editor/contents/contents_entry_dialog.h"
#include "eklo_book/editor/contents/contents_import_dialogs.h"
#include "eklo_book/editor/contents/tests/contents_window_checks.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

// Registers one opener per window class and lets the smoke test run them all, then checks that no
// window class of the folder was left out. The windows are created on the heap, since they delete
// themselves after closing, and the shelf and viewer are declared first because the openers refer
// to them.
TEST(ContentsWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    fx::SqliteTestShelf sqlite;
    const fx::ContentsShelf shelf = fx::fill_contents_shelf(sqlite.shelf);
    fx::RecordingViewer viewer;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    eklo::toolkit::WindowOpeners openers;
    // The name must be the class name, as the last check compares the registered names with the
    // classes in the sources.
    openers.add("BookContentsWindow",
                [&] { (new editor::BookContentsWindow(&viewer.window, viewer.hooks(shelf.access), 5))->show(); });
    openers.add("ContentsEntryDialog", [&] {
        (new editor::ContentsEntryDialog(&viewer.window, "Add TOC Item", {"Глава 1", 5, 1}))->show();
    });
    openers.add("PasteContentsDialog", [&] { (new editor::PasteContentsDialog(&viewer.window))->show(); });
    openers.add("ContentsPreviewDialog", [&] {
        (new editor::ContentsPreviewDialog(&viewer.window, "Import Text TOC",
                                           {{5, 1, "ru", "Глава 1"}, {9, 2, "ru", "Задачи"}}))
            ->show();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    // ".." leads from the tests folder to the folder of the windows themselves.
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    // An empty list means that each window class found there has an opener. A new window class
    // needs an openers.add() above.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
