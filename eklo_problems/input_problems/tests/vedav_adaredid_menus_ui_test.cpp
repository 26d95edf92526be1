// The problem editor's menu bar and its book entries, offscreen.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::toolkit::testing::DialogCall;

namespace {

// Checks which menu entries exist, when they are enabled and what triggering them does, on a real
// window built over a temporary directory. A test makes a MenuFixture with the settings and book
// slot it needs, looks entries up by label, then changes editor or window state and looks again;
// private window state is reached through window_peer. The scheduler and the scripted dialogs are
// not passed to the window, but they exist before the constructor body creates it. An expected
// dialog has to be queued on boxes before the action that raises it.
struct MenuFixture {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;

    explicit MenuFixture(QVariantMap settings = {}, VedavAdaredidWindow::BookSlot slot = {}) {
        window = new VedavAdaredidWindow(nullptr, settings,
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")}, slot);
        window->show();
        // EXPECT and not ASSERT, because a fatal assertion returns from its function, which a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    ~MenuFixture() {
        // The window has no parent, so the fixture deletes it unless it already counts as
        // destroyed. Deferred deletions are then flushed by hand, since no event loop runs here.
        // Members are destroyed only after this body, so dialogs, clock and directory are still
        // there while the window goes.
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QAction *find(QMenu *menu, const QString &label) const {
        for (QAction *a : menu->actions()) {
            // Compares labels and not text(), because an entry with a shortcut carries it after a
            // tab: "Save to Book DB\tF10" is found as "Save to Book DB".
            if (VedavAdaredidWindow::menu_entry_label(a) == label) return a;
        }
        // Null is a normal answer, used by the tests to assert that an entry is absent.
        return nullptr;
    }
    // Asks the window for its File menu on each call, so the lookup follows a bar that has been
    // rebuilt.
    QAction *file_entry(const QString &label) const { return find(window_peer(window).file_menu(), label); }
    QStringList menu_titles() const {
        QStringList titles;
        for (QAction *a : window->menu_bar->actions()) titles << a->text();
        return titles;
    }
};

// Compared exactly, so the single ellipsis character in the last label and the three dots in the
// first are not interchangeable.
const QStringList BOOK_ENTRIES{"Open SGF from DB...", "Save to Book DB", "Save multiple variations…"};

} // namespace

TEST(ProblemEditorMenus, BookEntriesAreEnabledOnlyInABookContextAndF10FollowsThem) {
    MenuFixture f;
    EXPECT_EQ(f.menu_titles(), (QStringList{"File", "Edit", "Settings", "Tools", "Navigation"}));
    for (const QString &label : BOOK_ENTRIES) {
        SCOPED_TRACE(label.toStdString());
        ASSERT_TRUE(f.file_entry(label));
        EXPECT_FALSE(f.file_entry(label)->isEnabled());
    }
    EXPECT_EQ(f.file_entry("Save to Book DB")->text(), "Save to Book DB\tF10");
    // F10 without a book must leave no trace, so the status from before the key is kept and
    // compared afterwards.
    const QString status = f.window->editor().status_message;
    f.window->canvas->setFocus();
    QTest::keyClick(f.window->canvas, Qt::Key_F10);
    EXPECT_EQ(f.window->editor().status_message, status) << "no book: F10 saves nothing";

    // A book id alone is enough to enable the three entries; no slot is given, which is what makes
    // the save fail below.
    f.window->editor().book_id = 4;
    f.window->ensure_book_file_menu();
    f.clock.advance(0);
    for (const QString &label : BOOK_ENTRIES) {
        SCOPED_TRACE(label.toStdString());
        EXPECT_TRUE(f.file_entry(label)->isEnabled());
    }
    // F10 reaches the save, which refuses a book without a slot variant.
    f.boxes.expect(DialogCall::Error, "Error");
    // Pressed in the comment box this time, so the key has to work from a text field as well as
    // from the canvas.
    QTest::keyClick(f.window->comment_box, Qt::Key_F10);
    ASSERT_FALSE(f.boxes.calls().empty());
    EXPECT_EQ(f.boxes.calls().back().message, "Book context missing. Cannot save to Book DB.");
}

TEST(ProblemEditorMenus, OutsideProblemEntriesFollowTheSettingsOfTheLastBuild) {
    struct Case {
        const char *name;
        QVariantMap settings;
        VedavAdaredidWindow::BookSlot slot;
        bool weiqi, goproblems;
    };
    // The third case sets both outside ids and also a slot whose first member, the book id, is 3:
    // the book wins and neither entry appears.
    const Case cases[] = {
        {"101weiqi problem", {{"weiqi101_problem_id", 77}}, {}, true, false},
        {"goproblems problem", {{"goproblems_source_id", "g1"}}, {}, false, true},
        {"a book context drops them", {{"weiqi101_problem_id", 77}, {"goproblems_source_id", "g1"}}, {3}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, because the entries are chosen while the menu is built.
        MenuFixture f(c.settings, c.slot);
        EXPECT_EQ(f.file_entry("Save to 101weiqi DB") != nullptr, c.weiqi);
        EXPECT_EQ(f.file_entry("Save to goproblems DB") != nullptr, c.goproblems);
        // Clearing the context must also refresh the menu: the entries are looked up again right
        // away, with no rebuild requested here.
        f.window->clear_external_problem_context();
        EXPECT_FALSE(f.file_entry("Save to 101weiqi DB"));
        EXPECT_FALSE(f.file_entry("Save to goproblems DB"));
    }
}

TEST(ProblemEditorMenus, ABuiltBarIsKeptUntilARebuildIsAskedForAndTheUnifiedEntryNeedsOne) {
    MenuFixture f;
    QMenuBar *first = f.window->menu_bar;
    // An empty callback will do, since only its presence decides whether the unified entry is
    // built.
    window_peer(f.window).problem_db_save_callback() = [](qint64, const QString &) {};
    window_peer(f.window).build_menu();
    // With menu_built still true, build_menu keeps the old bar, so the callback set just before
    // has no visible effect yet.
    EXPECT_EQ(f.window->menu_bar, first);
    EXPECT_FALSE(f.file_entry("Save to Unified Problem DB"));
    // The peer hands out a reference, so this clears the window's own flag and lets the next
    // build_menu run in full.
    window_peer(f.window).menu_built() = false;
    window_peer(f.window).build_menu();
    ASSERT_TRUE(f.file_entry("Save to Unified Problem DB"));
    EXPECT_EQ(f.file_entry("Save to Unified Problem DB")->text(), "Save to Unified Problem DB\tCtrl+Shift+S");
    // The remembered positions belong to the new bar.
    EXPECT_EQ(VedavAdaredidWindow::menu_entry_label(
                  window_peer(f.window).file_menu()->actions().at(*window_peer(f.window).menu_index_save_book())),
              "Save to Book DB");
}

TEST(ProblemEditorMenus, TheCurrentVariantMenuDisablesEntriesThatNeedAMoveAtTheRoot) {
    MenuFixture f;
    ProblemEditor &e = f.window->editor();
    // One line of two moves, with the current node left at the root, where there is no move to
    // end, frame or delete.
    e.import_sgf_full("(;SZ[9](;B[aa];W[ba]))");
    QMenu menu;
    window_peer(f.window).populate_variant_menu(&menu);
    QStringList disabled, enabled;
    for (QAction *a : menu.actions()) {
        // Separators have no text and would put empty strings into the lists, which are compared
        // in menu order.
        if (a->isSeparator()) continue;
        (a->isEnabled() ? enabled : disabled) << a->text();
    }
    EXPECT_EQ(disabled, (QStringList{"End Variant / Position...", "Set Display Frame (EKFR)...",
                                     "End Variant / Continue Existing Moves...", "Clear EKFR/EKST", "Delete Variant"}));
    EXPECT_EQ(enabled, (QStringList{"New Variant", "New Position Variant", "Rename Variant",
                                    "New Static Continuation Here..."}));
    e.goto_end();
    // Filling the same menu again must replace its entries. If they were appended, the five
    // disabled ones from the root would still be there and fail the loop below.
    window_peer(f.window).populate_variant_menu(&menu);
    for (QAction *a : menu.actions()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // The Tools submenu holds the same entries, refilled as it opens.
    ASSERT_TRUE(window_peer(f.window).variant_tools_menu());
    // The signal is emitted by hand to trigger the refill without opening the submenu. Only the
    // number of actions is compared, separators included.
    emit window_peer(f.window).variant_tools_menu()->aboutToShow();
    EXPECT_EQ(window_peer(f.window).variant_tools_menu()->actions().size(), menu.actions().size());
}

TEST(ProblemEditorMenus, SettingsCheckEntriesShowAndStoreTheirSettings) {
    // Only the first setting is given, as false; the tenuki entry has to start unchecked from its
    // default.
    MenuFixture f({{"auto_close_editor_after_book_save", false}});
    ASSERT_TRUE(window_peer(f.window).auto_close_after_book_save_var() && window_peer(f.window).ask_tenuki_move_var());
    EXPECT_FALSE(window_peer(f.window).auto_close_after_book_save_var()->isChecked());
    EXPECT_FALSE(window_peer(f.window).ask_tenuki_move_var()->isChecked());
    window_peer(f.window).auto_close_after_book_save_var()->trigger();
    window_peer(f.window).ask_tenuki_move_var()->trigger();
    // Read back from the same location the window was given, so the check covers what reached the
    // disk and not just the state of the actions.
    const QVariantMap saved = load_settings_file(SettingsLocation{f.dir.filePath("data"), f.dir.filePath("work")});
    EXPECT_TRUE(saved.value("auto_close_editor_after_book_save").toBool());
    EXPECT_TRUE(saved.value("ask_tenuki_move").toBool());
}

TEST(ProblemEditorMenus, ARightClickInTheVariantsTreeMakesTheRowCurrentBeforeItsMenuShows) {
    MenuFixture f;
    ProblemEditor &e = f.window->editor();
    e.import_sgf_full("(;SZ[9](;B[aa];W[ba])(;B[cc]))");
    ASSERT_EQ(e.current_node, e.root_node.get());
    struct Case {
        QString row; // the row right-clicked; "" for the blank space below the rows
        const eklo::problems::ProblemNode *current_after;
        bool delete_enabled;
    };
    const auto *second_line = e.root_node->children[1].get();
    // The order matters: the blank-space case expects the node chosen by the case before it,
    // showing that a click below the rows changes nothing.
    const Case cases[] = {
        {"position", e.root_node.get(), false},
        // A chain row stands for its last node: the second root-level line's only move.
        {f.window->rows().node_to_iid.at(second_line), second_line, true},
        {"", second_line, true},
    };
    for (const Case &c : cases) {
        const QRect rect = c.row.isEmpty() ? QRect() : f.window->tree->row_rect(c.row);
        // Three pixels above the bottom edge of the viewport, which is below the rows of this
        // short tree.
        const QPoint at = c.row.isEmpty() ? QPoint(5, f.window->tree->viewport()->height() - 3) : rect.center();
        ASSERT_TRUE(c.row.isEmpty() || f.window->tree->identify_row(at.y()) == c.row);
        // Stays empty if no menu appears or it lacks the entry, and an empty optional equals
        // neither true nor false, so the comparison below fails in that case too.
        std::optional<bool> delete_enabled;
        const eklo::problems::ProblemNode *current_when_shown = nullptr;
        // Queued before the click, because it has to run while the menu is up: its results are
        // read as soon as mouseClick returns.
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            // Taken while the menu is still open, which proves that the row became current before
            // the menu showed and not after it closed.
            current_when_shown = e.current_node;
            if (QAction *a = f.find(menu, "Delete Variant")) delete_enabled = a->isEnabled();
            menu->close();
        });
        QTest::mouseClick(f.window->tree->viewport(), Qt::RightButton, {}, at);
        EXPECT_EQ(current_when_shown, c.current_after) << c.row.toStdString();
        EXPECT_EQ(e.current_node, c.current_after);
        EXPECT_EQ(delete_enabled, c.delete_enabled) << c.row.toStdString();
        if (!c.row.isEmpty()) EXPECT_EQ(f.window->tree->selection(), QStringList{c.row});
    }
}
