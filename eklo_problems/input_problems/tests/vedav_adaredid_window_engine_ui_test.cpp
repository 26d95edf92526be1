// Engine moves in a real editor window against the stand-in engine over GNU Go.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/katago_gtp/katago_engine.h"
#include "eklo_problems/katago_gtp/testing/stand_in_folder.h"
#include "eklo_solver/ui/solver_app.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::problems::ProblemNode;

namespace {

// Setup stones only, no moves, so the first move played becomes a child of the root. The stones
// reach column 8 (h) and row 4 (d); the engine region checked further down, 9 by 5, goes one line
// beyond them on each side. The point fa (6, 1) is empty, which the click in the reply test needs.
const char CORNER_PROBLEM[] = "(;SZ[19]AW[ab][bb][cb][db][eb][fb][ba][da][ea]"
                              "AB[ac][bc][cc][dc][ec][fc][gc][gb][ga][hc][hb][dd])";

struct Fixture {
    QTemporaryDir dir;
    eklo::problems::katago::testing::StandInFolder folder;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;

    // Takes the settings by value and then sets two keys, so a caller's own values for these two
    // are replaced.
    explicit Fixture(QVariantMap settings = {}) {
        settings.insert("ask_variant_name_on_new", false);
        settings.insert("confirm_game_save", false);
        window = new VedavAdaredidWindow(nullptr, settings,
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        // Set before a test can ask for a move. The factory ignores the settings it is handed and
        // captures the fixture for the folder's path, so it must not be used after the fixture is
        // gone.
        window->set_engine_factory([this](const QVariantMap &) {
            return std::make_unique<eklo::problems::katago::KataGoEngine>(
                eklo::problems::katago::testing::STAND_IN_ENGINE, "gtp.cfg", false, folder.path());
        });
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->editor().import_sgf_full(CORNER_PROBLEM);
    }
    ~Fixture() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The engine moves on a worker; the window's event loop turns until the move has come.
    bool engine_move_ended() {
        // Waits in real time, up to 60 seconds, since the virtual clock does not drive the worker.
        // False means the time ran out. True also comes at once if no move was started, so the
        // tests go on to check the node or the status.
        return QTest::qWaitFor([this] { return !window->engine_assist().engine_busy(); }, 60000);
    }
    // Turns a point counted from 1 into canvas coordinates, then into the viewport's. With margin
    // 20 and cell 30 the point (6, 1) lies at (170, 20). It hits the right point only while the
    // board is drawn in full from its first column and row at that size.
    void click_point(int x, int y) {
        auto *canvas = window->canvas;
        const double cell = 30, margin = 20;
        const QPointF at(margin + (x - 1) * cell, margin + (y - 1) * cell);
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->view_point(at));
    }
};

TEST(VedavAdaredidWindowEngine, TheEngineMoveButtonPlaysInsideTheCornerAndTheEngineClosesWithTheWindow) {
    Fixture f;
    QTest::mouseClick(f.window->engine_move_button, Qt::LeftButton);
    ASSERT_TRUE(f.engine_move_ended());
    const QString status = f.window->editor().status_message;
    ASSERT_TRUE(status.startsWith("Engine played at (")) << status.toStdString();
    EXPECT_EQ(f.window->status_line->text().contains("Engine played at"), true);
    ProblemNode *played = f.window->editor().current_node;
    ASSERT_NE(played, f.window->editor().root_node.get());
    EXPECT_EQ(played->move_color, "B");
    EXPECT_EQ(f.window->editor().mode, "variations");
    EXPECT_TRUE(f.window->canvas->find_withtag("thinking_overlay").isEmpty()); // the indicator is gone
    EXPECT_EQ(f.window->engine_settings["engine_enabled"], true);

    auto *engine = f.window->engine_assist().katago_engine();
    ASSERT_NE(engine, nullptr);
    // The process id has to be read before destroy(), which closes the engine. The cast holds
    // because the factory above makes only this engine type.
    const qint64 pid = static_cast<eklo::problems::katago::KataGoEngine *>(engine)->pid();
    f.window->destroy();
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
    // has waited for would still be found, so a failure here shows it was reaped too.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0); // closed and reaped with the window
}

TEST(VedavAdaredidWindowEngine, TheEngineAnswersAUsersMoveThirtyMillisecondsLaterForItsColour) {
    Fixture f({{"editor_engine_enabled", true}, {"editor_engine_control", "white"}});
    EXPECT_EQ(f.window->control_box->currentText(), "white");
    f.window->editor().set_mode("variations");
    f.click_point(6, 1); // Black's move: White, the engine's colour, is to move
    ProblemNode *black = f.window->editor().current_node;
    ASSERT_EQ(black->move_color, "B");
    // The reply waits on the virtual clock, which has not moved yet, so the node has no child
    // however long the click took.
    EXPECT_TRUE(black->children.empty());
    // Thirty virtual milliseconds start the request; the worker then needs real time, hence the
    // second wait.
    f.clock.advance(30);
    ASSERT_TRUE(f.engine_move_ended());
    ASSERT_EQ(black->children.size(), 1u) << f.window->editor().status_message.toStdString();
    EXPECT_EQ(black->children.front()->move_color, "W");
    // The engine's own move asks for no reply.
    f.clock.advance(1000);
    // The current node is now White's move with Black to play; a further second on the clock
    // brings no move for the other colour.
    EXPECT_TRUE(f.window->editor().current_node->children.empty());
}

TEST(VedavAdaredidWindowEngine, DisabledControlStopsTheEngineMoveAndTheChoiceIsStored) {
    Fixture f;
    f.window->control_box->setCurrentText("disabled");
    EXPECT_EQ(f.window->editor().settings["editor_engine_control"], "disabled");
    QTest::mouseClick(f.window->engine_move_button, Qt::LeftButton);
    EXPECT_EQ(f.window->editor().status_message, "Engine disabled");
    // The engine is created only when needed: a refused request leaves none behind.
    EXPECT_EQ(f.window->engine_assist().katago_engine(), nullptr);
}

} // namespace

namespace {

TEST(VedavAdaredidWindowEngine, TheSolverButtonOpensTheCurrentDiagramWithItsTitle) {
    Fixture f;
    f.window->title_entry->setText("Corner life");
    QTest::mouseClick(f.window->solver_button, Qt::LeftButton);
    ASSERT_EQ(window_peer(f.window).solver_windows().size(), 1u);
    // The list holds the windows under a general type, so the cast checks that this one is a
    // solver before its board is read.
    auto *solver = dynamic_cast<eklo::solver::SolverApp *>(window_peer(f.window).solver_windows().front().data());
    ASSERT_NE(solver, nullptr);
    EXPECT_EQ(solver->title(), "Corner life");
    EXPECT_EQ(solver->board().get_stone(1, 3), eklo::shared::BLACK_STONE); // ac
    EXPECT_EQ(f.window->editor().status_message, "Opened in Solver: Corner life");
    delete solver;
}

} // namespace

namespace {

TEST(VedavAdaredidWindowEngine, TheEngineRegionIsFramedWhileTheEnginePlaysHere) {
    Fixture f({{"editor_engine_enabled", true}});
    f.window->redraw_board();
    const QList<int> items = f.window->canvas->find_withtag("engine_region");
    // Stops the test here if either item is missing, since both are read by index below.
    ASSERT_EQ(items.size(), 2); // the frame and its label
    // The region (1, 1) to (9, 5): margin 20, cell 30, half a cell before the first point.
    const auto *frame = dynamic_cast<QGraphicsRectItem *>(f.window->canvas->item(items[0]));
    ASSERT_NE(frame, nullptr);
    // The frame starts at (5, 5) and measures 270 by 150, so it ends at (275, 155), half a cell
    // past the point (9, 5) at (260, 140).
    EXPECT_EQ(frame->rect(), QRectF(20 - 15, 20 - 15, 9 * 30, 5 * 30));
    const auto *label = dynamic_cast<QGraphicsSimpleTextItem *>(f.window->canvas->item(items[1]));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "KataGo 9×5");

    f.window->control_box->setCurrentText("disabled");
    f.window->engine_settings["control_mode"] = "disabled";
    // The frame is drawn as part of the board, so the new control mode shows only after a redraw.
    f.window->redraw_board();
    EXPECT_TRUE(f.window->canvas->find_withtag("engine_region").isEmpty());
}

} // namespace
