// The problem editor attached to a problem of the unified problem database, offscreen.
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::toolkit::testing::DialogCall;

namespace {

// An editor with no settings passed in, so a save asks for confirmation unless a test turns that
// off. The callbacks given to the window write into the fields below; the destructor body deletes
// the window before those fields go.
struct UnifiedFixture {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;
    std::vector<std::pair<qint64, QString>> writes;
    // When set, the save callback throws before it records anything, so a refused save adds
    // nothing to writes.
    bool refuse = false;
    int after_saves = 0;

    UnifiedFixture() {
        window = new VedavAdaredidWindow(nullptr, QVariantMap{},
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->editor().import_sgf_content("(;SZ[9]AB[cc](;B[dd]))");
    }
    // Deletes the window only if it still stands, then carries out pending deferred deletes. A
    // test that has already freed it has to leave null in the pointer.
    ~UnifiedFixture() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The first callback plays the database: it records the id and SGF, or throws to refuse them.
    // The second only counts, which shows whether the step after a save was reached.
    void attach(qint64 id) {
        window->configure_unified_problem_edit(
            id,
            [this](qint64 problem, const QString &sgf) {
                if (refuse) throw eklo::core::RuntimeError("the edited SGF duplicates problem #9");
                writes.emplace_back(problem, sgf);
            },
            [this] { ++after_saves; });
    }
    // Reads the File menu on each call, so an entry added by attach() is found afterwards.
    // Submenus are not searched; null means there is no such entry.
    QAction *file_entry(const QString &label) const {
        for (QAction *a : window_peer(window).file_menu()->actions()) {
            if (VedavAdaredidWindow::menu_entry_label(a) == label) return a;
        }
        return nullptr;
    }
    bool modified() const { return window->editor().diagram_modified || window->editor().structure_modified; }
};

} // namespace

TEST(UnifiedProblemAttachment, AttachingAddsTheEntryAndTitleAndASaveHandsTheSgfOver) {
    UnifiedFixture f;
    EXPECT_FALSE(f.file_entry("Save to Unified Problem DB"));
    f.attach(42);
    ASSERT_TRUE(f.file_entry("Save to Unified Problem DB"));
    EXPECT_EQ(f.window->windowTitle(), "VedavAdaredid — Problem #42");

    // Set by hand so that the save has a change to clear.
    f.window->editor().diagram_modified = true;
    // The question comes up inside trigger(), so its answer has to be scripted first.
    f.boxes.expect(DialogCall::YesNo, "Подтверждение записи").answer_with(true);
    f.file_entry("Save to Unified Problem DB")->trigger();
    ASSERT_EQ(f.writes.size(), 1u);
    EXPECT_EQ(f.writes[0].first, 42);
    EXPECT_TRUE(f.writes[0].second.contains("AB[cc]"));
    EXPECT_EQ(f.after_saves, 1);
    EXPECT_FALSE(f.modified());
    EXPECT_FALSE(f.window->editor().has_unsaved_file_changes()); // the clean snapshot is the saved SGF
    EXPECT_TRUE(f.window->status_line->text().startsWith("Problems DB saved: #42"));
}

TEST(UnifiedProblemAttachment, RefusalsAndFailuresKeepTheChangesAndSayWhy) {
    UnifiedFixture f;
    // Never attached: the warning after the confirmation.
    f.boxes.expect(DialogCall::YesNo, "Подтверждение записи").answer_with(true);
    f.boxes.expect(DialogCall::Warning, "Unified Problem DB");
    EXPECT_FALSE(f.window->save_to_unified_problem_db());
    EXPECT_EQ(f.boxes.calls().back().message, "This editor is not attached to a database record.");

    f.attach(7);
    f.window->editor().diagram_modified = true;
    // Answering no stops the save before the callback: nothing is written and the change stays
    // marked.
    f.boxes.expect(DialogCall::YesNo, "Подтверждение записи").answer_with(false);
    EXPECT_FALSE(f.window->save_to_unified_problem_db());
    EXPECT_TRUE(f.writes.empty());
    EXPECT_TRUE(f.modified());

    f.refuse = true;
    f.boxes.expect(DialogCall::YesNo, "Подтверждение записи").answer_with(true);
    f.boxes.expect(DialogCall::Error, "Unified Problem DB");
    EXPECT_FALSE(f.window->save_to_unified_problem_db());
    // The message joins the attached id, 7, with the text of the exception thrown by the callback.
    EXPECT_EQ(f.boxes.calls().back().message, "Could not save problem #7:\nthe edited SGF duplicates problem #9");
    EXPECT_TRUE(f.modified());
    // The step after a save has not run for the declined save or for the refused one.
    EXPECT_EQ(f.after_saves, 0);
}

TEST(UnifiedProblemAttachment, CtrlShiftSSavesOnlyOnceAttached) {
    UnifiedFixture f;
    // Without this setting the shortcut would bring up the confirmation, and no answer is scripted
    // here.
    f.window->editor().settings["confirm_game_save"] = false;
    f.attach(5);
    QTest::keyClick(f.window->canvas, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(f.writes.size(), 1u);
    EXPECT_EQ(f.writes[0].first, 5);
    // After a successful save and no edit, closing asks nothing.
    window_peer(f.window).on_close();
    EXPECT_TRUE(f.window->is_destroyed());
    // The deferred delete frees the window now. The pointer is then cleared, because the fixture's
    // destructor would otherwise call is_destroyed() on a freed object.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.window = nullptr;
}
