// The Tools menu's tree operations in the window: the shift dialog, the choice of "Convert to
// Static", and the transforms from the menus.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/engine_settings_dialog.h"
#include "eklo_problems/input_problems/ui/tree_tool_dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::toolkit::testing::DialogCall;

namespace {

// A shown editor window with one SGF loaded, a virtual clock and scripted message boxes. The
// window is built in the constructor body and deleted in the destructor body, so the folder, the
// clock and the boxes are there before it and outlast it.
struct Fixture {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;

    explicit Fixture(const char *sgf) {
        const QVariantMap settings{{"ask_variant_name_on_new", false}, {"confirm_game_save", false}};
        window = new VedavAdaredidWindow(nullptr, settings,
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        window->show();
        window->editor().import_sgf_full(sgf);
    }
    // A window already destroyed is not deleted twice; its pending deferred delete, if any, is
    // carried out here and not in a later test. is_destroyed() reads the object, so a test that
    // frees the window itself has to set the pointer to null.
    ~Fixture() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Has to come before the call that opens the dialog: that call returns only when the dialog is
    // done, and the zero timer runs the steps from the event loop meanwhile. The steps have to end
    // the dialog, or the opening call keeps waiting.
    template <class Dialog>
    void inside(const std::function<void(Dialog *)> &steps) {
        QTimer::singleShot(0, window, [steps] {
            // Passes over dialogs of the same type from an earlier round that still exist as
            // top-level widgets.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = dynamic_cast<Dialog *>(w); d && d->isVisible() && !d->is_destroyed()) return steps(d);
            ADD_FAILURE() << "no dialog open";
        });
    }
    // The menu is matched by its exact title, entries by their label, down to one level of
    // submenu. The first match wins; null means no entry has the label.
    QAction *menu_entry(const QString &menu, const QString &label) const {
        for (QAction *top : window->menu_bar->actions())
            if (top->text() == menu)
                for (QAction *a : top->menu()->actions()) {
                    if (VedavAdaredidWindow::menu_entry_label(a) == label) return a;
                    if (a->menu())
                        for (QAction *sub : a->menu()->actions())
                            if (VedavAdaredidWindow::menu_entry_label(sub) == label) return sub;
                }
        return nullptr;
    }
};

TEST(ShiftPositionDialog, OnlyAtTheRootTextKeepsItOpenAndApplyShifts) {
    Fixture f("(;SZ[9]AB[aa];B[cc])");
    ProblemEditor &e = f.window->editor();
    // After B[cc] the current node is not the root, so the call below ends in the Info box and
    // needs no queued steps.
    e.goto_end();
    f.boxes.expect(DialogCall::Info, "Shift Position");
    window_peer(f.window).shift_position_dialog();
    EXPECT_EQ(f.boxes.calls().back().message, "Go to the initial SGF position before shifting.");
    e.goto_start();
    f.inside<ShiftPositionDialog>([](ShiftPositionDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Shift Position");
        d->dx_spin->set_value_text("one");
        QTest::mouseClick(d->apply_button, Qt::LeftButton);
        EXPECT_FALSE(d->is_destroyed()); // no whole number: the dialog stays
        d->dx_spin->set_value_text("1");
        d->dy_spin->set_value_text("2");
        QTest::mouseClick(d->apply_button, Qt::LeftButton);
    });
    window_peer(f.window).shift_position_dialog();
    // Points count from 1, and the shift is one right and two down: the stone aa (1, 1) goes to
    // (2, 3), and the move cc (3, 3) goes to (4, 5), written "de".
    EXPECT_EQ(e.root_node->board_state.stones.color_at({2, 3}), eklo::go::Color::Black);
    EXPECT_EQ(e.root_node->children[0]->move_pt, "de");
}

TEST(ConvertToStaticDialog, TheChoiceFollowsTheFirstVariationAndEscapeCancels) {
    Fixture f("(;SZ[9]AB[aa]TR[aa];B[cc];W[dd])");
    f.inside<ConvertToStaticDialog>([](ConvertToStaticDialog *d) {
        EXPECT_TRUE(d->variant_button->isEnabled());
        QTest::keyClick(d, Qt::Key_Escape);
    });
    f.window->convert_first_variant_to_static();
    EXPECT_EQ(f.window->editor().root_node->children.size(), 1u);
    f.inside<ConvertToStaticDialog>(
        [](ConvertToStaticDialog *d) { QTest::mouseClick(d->variant_button, Qt::LeftButton); });
    f.window->convert_first_variant_to_static();
    ProblemEditor &e = f.window->editor();
    EXPECT_TRUE(e.root_node->children.empty());
    // B[cc] and W[dd] are the two moves counted in the message; W[dd] is the white stone at (4,
    // 4).
    EXPECT_EQ(e.root_node->board_state.stones.color_at({4, 4}), eklo::go::Color::White);
    EXPECT_EQ(e.status_message, "Конечная позиция варианта 1 преобразована в статическую позицию (2 ходов).");
    // Without variations only "Текущая позиция" is offered.
    f.inside<ConvertToStaticDialog>([](ConvertToStaticDialog *d) {
        EXPECT_FALSE(d->variant_button->isEnabled());
        QTest::mouseClick(d->current_button, Qt::LeftButton);
    });
    f.window->convert_first_variant_to_static();
    EXPECT_EQ(e.status_message, "Текущая позиция преобразована в статическую позицию (0 ходов).");
}

TEST(TreeTransformMenus, EntriesRunTheirTransforms) {
    Fixture f("(;SZ[19]AB[aa])");
    struct Case {
        const char *menu, *label;
        eklo::go::Point stone;
    };
    // Each entry from the previous entry's result.
    const Case cases[] = {{"Tools", "Rotate Right", {19, 1}},      {"Navigation", "Flip ↔", {1, 1}},
                          {"Tools", "Mirror Top/Bottom", {1, 19}}, {"Navigation", "Diag ╱", {1, 19}},
                          {"Navigation", "Rotate ↺", {19, 19}},    {"Edit", "Normalize corner", {1, 19}}};
    // The stone starts at the top left (1, 1). The right turn takes it to (19, 1), the left-right
    // flip back to (1, 1), the top-bottom mirror to (1, 19). The ╱ diagonal runs through that
    // corner, so it stays, and the left turn takes it to (19, 19). Another order would need other
    // points.
    for (const Case &c : cases) {
        QAction *a = f.menu_entry(c.menu, c.label);
        // Ends the test before a missing entry's null pointer is triggered.
        ASSERT_NE(a, nullptr) << c.label;
        a->trigger();
        EXPECT_EQ(f.window->editor().root_node->board_state.stones.color_at(c.stone), eklo::go::Color::Black)
            << c.label;
    }
}

} // namespace
