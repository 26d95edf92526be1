// Where the saves into an outside site's mirror table start, offscreen: the File menu, Ctrl+S for
// a 101Weiqi problem and closing with changes. No connection is handed over, so each save ends in
// its missing-context error (the writes themselves: input_window's mirror tests).
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::toolkit::testing::DialogCall;

namespace {

// Drives the saves into an outside site's table from their three starting points and recognises
// each save by the error it ends in. A test builds a window with one or both outside ids in its
// settings, queues the expected dialogs on boxes, then triggers an entry, presses a key or closes
// the window. Since db_config is never set, the error text shows both which save ran and which id
// it received.
struct OutsideWindow {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;

    explicit OutsideWindow(QVariantMap settings) {
        // Overrides whatever the caller passed, so no test here runs with this setting on.
        settings["confirm_game_save"] = false;
        window = new VedavAdaredidWindow(nullptr, settings,
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    ~OutsideWindow() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QAction *file_entry(const QString &label) const {
        for (QAction *a : window_peer(window).file_menu()->actions())
            if (VedavAdaredidWindow::menu_entry_label(a) == label) return a;
        return nullptr;
    }
};

// The ids must match those in the settings of the tests, 55 and g1, and db_config=False reflects
// that the window got no connection.
const QString WEIQI_MISSING = "No 101weiqi problem context\nproblem_id=55\ndb_config=False";
const QString GOPROBLEMS_MISSING = "No goproblems context\nsource_id=g1\ndb_config=False";

} // namespace

TEST(ProblemEditorOutsideTables, TheFileMenuEntriesRunTheirSave) {
    // With both ids set the File menu offers both entries, and each must run its own save.
    OutsideWindow f({{"weiqi101_problem_id", 55}, {"goproblems_source_id", "g1"}});
    f.boxes.expect(DialogCall::Error, "Save to 101weiqi");
    f.file_entry("Save to 101weiqi DB")->trigger();
    EXPECT_EQ(f.boxes.calls().back().message, WEIQI_MISSING);
    f.boxes.expect(DialogCall::Error, "Save to goproblems");
    f.file_entry("Save to goproblems DB")->trigger();
    EXPECT_EQ(f.boxes.calls().back().message, GOPROBLEMS_MISSING);
}

TEST(ProblemEditorOutsideTables, CtrlSSavesA101WeiqiProblemIntoItsTableAndExportsOtherwise) {
    {
        // This window and its dialogs live in an inner scope, so they are gone before the second
        // window is built.
        OutsideWindow f({{"weiqi101_problem_id", 55}});
        f.boxes.expect(DialogCall::Error, "Save to 101weiqi");
        QTest::keyClick(f.window->canvas, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(f.boxes.calls().back().message, WEIQI_MISSING);
    }
    OutsideWindow f({{"goproblems_source_id", "g1"}}); // no shortcut of its own
    // No answer is scripted; it is enough that the export gets as far as asking for a file.
    f.boxes.expect(DialogCall::SaveFile);
    QTest::keyClick(f.window->canvas, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f.boxes.count(DialogCall::SaveFile), 1);
}

TEST(ProblemEditorOutsideTables, ClosingWithChangesAsksForTheTableAndAFailedSaveKeepsTheWindow) {
    struct Case {
        const char *name;
        QVariantMap settings;
        QString question, error_title, error;
    };
    // The first case has both ids and expects only the goproblems question, so that id takes
    // precedence on closing.
    const Case cases[] = {
        {"goproblems first",
         {{"weiqi101_problem_id", 55}, {"goproblems_source_id", "g1"}},
         "Save changes to goproblems problem g1?",
         "Save to goproblems",
         GOPROBLEMS_MISSING},
        {"101weiqi",
         {{"weiqi101_problem_id", 55}},
         "Save changes to 101weiqi problem #55?",
         "Save to 101weiqi",
         WEIQI_MISSING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OutsideWindow f(c.settings);
        f.window->editor().diagram_modified = true;
        // Yes starts the save, which then fails for want of a connection. The failure has to
        // cancel the closing, or the edit would be gone.
        f.boxes.expect(DialogCall::YesNoCancel, "Save Changes").answer_with(true);
        f.boxes.expect(DialogCall::Error, c.error_title);
        window_peer(f.window).on_close();
        EXPECT_EQ(f.boxes.calls().at(0).message, c.question);
        EXPECT_EQ(f.boxes.calls().at(1).message, c.error);
        EXPECT_FALSE(f.window->is_destroyed()) << "the change is not lost";
        // No discards the change, so this second close goes through without another error box.
        f.boxes.expect(DialogCall::YesNoCancel, "Save Changes").answer_with(false);
        window_peer(f.window).on_close();
        EXPECT_TRUE(f.window->is_destroyed());
        // The window is still readable just above, after closing. Flushing deferred deletions may
        // free it, so the pointer is then cleared to keep the fixture's destructor from touching
        // it.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f.window = nullptr;
    }
}
