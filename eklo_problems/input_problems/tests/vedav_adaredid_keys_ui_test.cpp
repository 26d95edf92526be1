// Keys of the problem editor window: board shortcuts leave text inputs alone, the save keys do not.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include "eklo_core/toolkit/tree_table.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::problems::ProblemNode;
using eklo::toolkit::testing::DialogCall;

namespace {

// Checks which focused widgets let a key press reach the editor's commands and which keep the key
// for their own text. The fixture shows a real window over a temporary data folder, loads a small
// problem with two variations and goes to the end of the first. The tests then send keys to a
// chosen child widget through press() and read the outcome from the editor's current node,
// variation number, stones or dialog counts. Dialogs are scripted, so an expected answer has to be
// queued before the key that opens the box.
struct KeysFixture {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;
    ProblemEditor *e = nullptr;

    KeysFixture() {
        // Data and work folders lie inside this fixture's own temporary directory, so settings
        // written by one test cannot reach another.
        window = new VedavAdaredidWindow(nullptr,
                                         QVariantMap{{"ask_variant_name_on_new", false}, {"confirm_game_save", false}},
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        e = &window->editor();
        // Two variations of two moves each.
        e->import_sgf_full("(;SZ[9]AB[aa](;B[bb];W[cb])(;B[cc];W[dc]))");
        // Follows the first variation, so the current node becomes W[cb] with B[bb] as its parent.
        // The arrow tests start from there.
        e->goto_end();
    }
    // The body runs before the members are destroyed, so the window goes while the scheduler, the
    // scripted dialogs and the temporary folder still exist. A window that was already destroyed
    // is not deleted a second time. No event loop follows here, so pending deleteLater() requests
    // are flushed by hand.
    ~KeysFixture() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Keys go to the focused widget first, as they do when typed.
    void press(QWidget *target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The click is delivered before keyClick() returns, so callers can check the editor on the
        // next line.
        target->setFocus();
        QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
    }
};

} // namespace

TEST(ProblemEditorKeys, BoardShortcutsActOnTheBoardAndNotInsideTextInputs) {
    KeysFixture f;
    ProblemNode *end = f.e->current_node;
    // The later checks compare node pointers with this one, so the test stops here if the fixture
    // did not end on the first variation's last move.
    ASSERT_EQ(end->move_pt, "cb");
    f.press(f.window->title_entry, Qt::Key_Left);
    EXPECT_EQ(f.e->current_node, end) << "Left in the title entry moves its cursor only";
    f.press(f.window->comment_box, Qt::Key_Up);
    EXPECT_EQ(f.e->current_node, end) << "Up in the comment box stays in the text";
    f.press(f.window->canvas, Qt::Key_Left);
    EXPECT_EQ(f.e->current_node, end->parent);
    // Left went from cb to its parent bb. Right has to come back to the same node object, not just
    // to an equal move.
    f.press(f.window->canvas, Qt::Key_Right);
    EXPECT_EQ(f.e->current_node, end);
    // Variations are numbered from 1: Down goes from 1 to 2, and Up returns to 1.
    f.press(f.window->canvas, Qt::Key_Down);
    EXPECT_EQ(f.e->active_variation_number, 2);
    f.press(f.window->canvas, Qt::Key_Up);
    EXPECT_EQ(f.e->active_variation_number, 1);
    // The variants tree is no text input: the window's arrows act there too.
    f.press(f.window->tree, Qt::Key_Down);
    EXPECT_EQ(f.e->active_variation_number, 2);
}

TEST(ProblemEditorKeys, UndoIsABoardShortcutInEitherCaseAndSmartSaveWorksEverywhere) {
    KeysFixture f;
    f.e->goto_start();
    f.e->set_mode("setup");
    // Two separate clicks make two undo steps. One undo must then take away the stone at (6, 6)
    // and leave the one at (5, 5), which shows that a single step was undone.
    f.e->on_board_click(5, 5);
    f.e->on_board_click(6, 6);
    ASSERT_FALSE(f.e->go_board.get_stone(6, 6).isEmpty());
    f.press(f.window->comment_box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(f.e->go_board.get_stone(6, 6).isEmpty()) << "Ctrl+Z in the comment box is the text's own undo";
    // Shift (as Caps Lock gives the upper-case letter) still undoes.
    f.press(f.window->canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(f.e->go_board.get_stone(6, 6).isEmpty());
    EXPECT_FALSE(f.e->go_board.get_stone(5, 5).isEmpty());
    // Ctrl+S typed in the comment box still saves (the export asks for a file; cancelled here).
    f.boxes.expect(DialogCall::SaveFile);
    f.press(f.window->comment_box, Qt::Key_S, Qt::ControlModifier);
    // The dialog counts add up over the whole test: 1 here, 2 after the next save, and still 2
    // once the callback takes over.
    EXPECT_EQ(f.boxes.count(DialogCall::SaveFile), 1);
    // Before a unified problem is attached Ctrl+Shift+S is the smart save too.
    f.boxes.expect(DialogCall::SaveFile);
    f.press(f.window->canvas, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.boxes.count(DialogCall::SaveFile), 2);
    int unified_saves = 0;
    // With a problem id and a callback set, Ctrl+Shift+S goes to the callback instead of the file
    // dialog. That is why unified_saves rises to 1 while the SaveFile count stays at 2.
    window_peer(f.window).problem_db_problem_id() = 7;
    window_peer(f.window).problem_db_save_callback() = [&](qint64, const QString &) { ++unified_saves; };
    f.window->editor().settings["confirm_game_save"] = false;
    f.press(f.window->canvas, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(unified_saves, 1);
    EXPECT_EQ(f.boxes.count(DialogCall::SaveFile), 2);
}

TEST(ProblemEditorKeys, F10RunsTheFileMenusBookSaveEntryFromAnyWidgetAndStopsThere) {
    KeysFixture f;
    // Before the menu exists F10 does nothing.
    f.press(f.window->comment_box, Qt::Key_F10);
    QMenu menu;
    int chosen = 0;
    // Fills index 0, so that the save entry lands at index 1, the value given to
    // menu_index_save_book() below.
    menu.addAction(QStringLiteral("Open SGF…"));
    QAction *save = menu.addAction(QStringLiteral("Save to Book DB"));
    QObject::connect(save, &QAction::triggered, [&] { ++chosen; });
    window_peer(f.window).file_menu() = &menu;
    window_peer(f.window).menu_index_save_book() = 1;
    // F10 is pressed inside a text widget, so the text is compared afterwards to show that the key
    // left nothing in it.
    const QString before = f.window->comment_box->toPlainText();
    f.press(f.window->comment_box, Qt::Key_F10);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(f.window->comment_box->toPlainText(), before);
    // Outside a book context the entry is disabled and F10 does nothing.
    save->setEnabled(false);
    f.press(f.window->canvas, Qt::Key_F10);
    EXPECT_EQ(chosen, 1);
    // The menu is a local declared after the fixture and is destroyed before it. Clearing the
    // pointer keeps the window's teardown from seeing a menu that no longer exists.
    window_peer(f.window).file_menu() = nullptr;
}

TEST(ProblemEditorKeys, LeftStepsBackOnlyFromWidgetsThatAreNoTextInputs) {
    struct Case {
        const char *name;
        // A function rather than a widget pointer, because the table is built before the windows
        // are. It is called on the window of the case being run.
        QWidget *(*widget)(VedavAdaredidWindow &);
        bool steps_back;
    };
    const Case cases[] = {
        {"title entry", [](VedavAdaredidWindow &w) -> QWidget * { return w.title_entry; }, false},
        {"comment box", [](VedavAdaredidWindow &w) -> QWidget * { return w.comment_box; }, false},
        {"MN spin box", [](VedavAdaredidWindow &w) -> QWidget * { return w.move_start_spin; }, false},
        {"read-only First drop-down", [](VedavAdaredidWindow &w) -> QWidget * { return w.first_color_box; }, false},
        {"board canvas", [](VedavAdaredidWindow &w) -> QWidget * { return w.canvas; }, true},
        {"variants tree", [](VedavAdaredidWindow &w) -> QWidget * { return w.tree; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window per case, so a step back in one case does not move the starting node of the
        // next.
        KeysFixture f;
        ProblemNode *end = f.e->current_node;
        f.press(c.widget(*f.window), Qt::Key_Left);
        // From cb, a widget that passes the key on leads to bb, and one that keeps it leaves cb
        // current. The read-only drop-down belongs to the second group although nothing can be
        // typed in it.
        EXPECT_EQ(f.e->current_node, c.steps_back ? end->parent : end);
    }
}

// Ctrl+N and the File menu's "New" start an empty problem, asking first about unsaved changes.
TEST(ProblemEditorKeys, CtrlNAndTheFileMenusNewStartAnEmptyProblemAfterTheUnsavedQuestion) {
    KeysFixture f;
    // Looks the entry up by its label at each call and gives null if the File menu has none. The
    // assertion below has to pass before the result is triggered.
    const auto new_entry = [&f]() -> QAction * {
        for (QAction *a : window_peer(f.window).file_menu()->actions())
            if (VedavAdaredidWindow::menu_entry_label(a) == QStringLiteral("New")) return a;
        return nullptr;
    };
    ASSERT_NE(new_entry(), nullptr);
    const auto holds_moves = [&f] { return !f.e->root_node->children.empty(); };
    ASSERT_TRUE(holds_moves());

    // The flag is set by hand, so the question appears without a real edit. It stays set after the
    // cancelled attempt, so the second Ctrl+N asks again.
    f.e->diagram_modified = true;
    f.boxes.expect(DialogCall::YesNoCancel, "Unsaved changes"); // cancelled: the problem stays
    f.press(f.window->canvas, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(holds_moves());

    f.boxes.expect(DialogCall::YesNoCancel, "Unsaved changes").answer_with(false); // No: discard
    f.press(f.window->canvas, Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(holds_moves());
    // The point (0, 0) is aa, where the imported problem had its black setup stone.
    EXPECT_TRUE(f.e->go_board.get_stone(0, 0).isEmpty()) << "the old setup stones are gone";

    // No question is scripted for the menu entry that follows: a problem just imported is expected
    // to have no unsaved changes.
    f.e->import_sgf_full("(;SZ[9]AB[aa];B[bb])");
    ASSERT_TRUE(holds_moves());
    new_entry()->trigger();
    EXPECT_FALSE(holds_moves());
}
