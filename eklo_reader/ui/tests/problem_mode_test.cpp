// Problem mode on the sample bookshelf: problem positions open the solver, answers stay covered,
// tries end solved, failed or shown, a training runs to its end.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/ui.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/tests/state_dir_fixture.h"
#include "eklo_reader/diagrams/tests/diagram_viewer_test_peer.h"
#include "eklo_reader/problems/progress.h"
#include "eklo_reader/problems/tests/problem_solver_test_peer.h"
#include "eklo_reader/ui/tests/guest_reader.h"
#include "eklo_reader/ui/tests/reader_window_test_peer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <functional>

#include <gtest/gtest.h>

using namespace eklo::reader;
using eklo::toolkit::testing::DialogCall;

namespace {

// Opens a guest reading window on a private copy of the sample bookshelf and plays problems in it
// as a reader would. The peers reach the window's and the solver's internals, a virtual clock
// decides when delayed work runs, and scripted boxes answer the dialogs. A test goes from the
// window's peer to its controller and on to the solver, which is null until a problem has been
// opened, so tests assert it before use. Results land in the controller's progress, and status_of
// reads them back.
class ProblemModeTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        // Cached problems are not held by the fixture, so they could outlast a test; they are
        // dropped before this test's shelf is opened.
        clear_book_problems_cache();
        shelf = state_path("sample.db");
        ASSERT_TRUE(QFile::copy(QStringLiteral(EKLO_SAMPLE_BOOKSHELF), shelf));
        app = test_support::offline_reader_app(state_path("none.json"));
        // Otherwise goto_page could open a diagram by itself, and a test could not tell that from
        // its own call.
        app->config->set("reader.auto_open_first_diagram", false);
        main = test_support::open_guest_window(*app, shelf);
        reader = qobject_cast<MainReaderWindow *>(main.get());
        // The cast gives null for another window type, so it is tested before book_id. A failure
        // here skips the test body but not TearDown, which therefore has to cope with empty
        // pointers.
        ASSERT_TRUE(reader && reader->book_id);
        reader->show();
    }
    void TearDown() override {
        // The window was opened on the app, so it goes first; reader dangles from here on.
        main.reset();
        app.reset();
        StateDirTest::TearDown();
    }
    ReaderWindowTestPeer peer() const { return ReaderWindowTestPeer(reader); }
    ProblemController &controller() { return peer().controller(); }
    ProblemSolverWindow &solver() { return *controller().solver; }
    // Takes the printed, one-based number: 6 reads problems[5]. There is no range check, so it
    // must lie within 1 to the size of the set. An empty result means the problem has no recorded
    // try.
    std::optional<QString> status_of(int number) {
        const auto book = controller().problems();
        return controller().status(*book, book->problems[number - 1]);
    }

    // The clock and the boxes are built before SetUp opens the window and, being declared first,
    // are destroyed after the app and the window.
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QString shelf;
    std::unique_ptr<ReaderApp> app;
    std::unique_ptr<QWidget> main;
    // Borrowed: the same object as main, which owns it.
    MainReaderWindow *reader = nullptr;
};

} // namespace

TEST_F(ProblemModeTest, APositionOpensTheSolverAndACoveredAnswerAsks) {
    ASSERT_EQ(controller().problems()->size(), 7);
    peer().goto_page(10);
    // A page load that opens its first diagram by itself opens nothing for a problem.
    peer().open_diagram(peer().diagram_items()[0], true);
    EXPECT_FALSE(controller().solver);
    EXPECT_FALSE(reader->diagram_viewer);
    // The same item without the flag opens the solver, so the flag alone made the difference
    // above.
    peer().open_diagram(peer().diagram_items()[0]);
    ASSERT_TRUE(controller().solver);
    EXPECT_EQ(solver().problem.number, 5);
    EXPECT_EQ(solver().windowTitle(), "Problems");
    EXPECT_EQ(solver().status_var, "Problem 5 of 7 · p. 10 #1");
    EXPECT_EQ(ProblemSolverTestPeer(solver()).feedback_line(), "Black to play.");

    peer().goto_page(11);
    boxes.expect(DialogCall::YesNoCancel, "Hidden answer"); // cancelled: stays covered
    peer().open_diagram(peer().diagram_items()[1]);
    EXPECT_FALSE(reader->diagram_viewer);
    boxes.expect(DialogCall::YesNoCancel, "Hidden answer").answer_with(false); // solve first
    peer().open_diagram(peer().diagram_items()[1]);
    // The covered diagram belongs to problem 6, so answering "no" moves the open solver on from
    // problem 5.
    EXPECT_EQ(solver().problem.number, 6);
    boxes.expect(DialogCall::YesNoCancel, "Hidden answer").answer_with(true); // show it
    peer().open_diagram(peer().diagram_items()[1]);
    EXPECT_TRUE(reader->diagram_viewer);
    EXPECT_EQ(status_of(6), "shown");
    // Tried now: the answer opens at once.
    peer().open_diagram(peer().diagram_items()[1]);
    EXPECT_EQ(boxes.remaining(), 0);
}

TEST_F(ProblemModeTest, TriesEndSolvedAfterAMistakeFailedOrShown) {
    // Two tries: the first wrong move leaves 2 - 1 = 1, the second ends the problem as failed.
    app->config->set("problems.attempts", 2);
    peer().goto_page(10);
    peer().solve_problems();
    ASSERT_TRUE(controller().solver);
    ProblemSolverWindow &w = solver();
    ProblemSolverTestPeer s(w);
    EXPECT_EQ(w.problem.number, 5);
    int rings = 0;
    eklo::toolkit::set_bell_handler([&] { ++rings; });
    s.click(1, 8); // a black stone: a bell, no try lost
    EXPECT_EQ(rings, 1);
    EXPECT_EQ(w.mistakes, 0);
    // The handler writes to the local rings, so it must be off before the test returns. The checks
    // since it was set are EXPECTs, which carry on after a failure, so this line is still reached.
    eklo::toolkit::set_bell_handler({});
    s.click(6, 9);
    EXPECT_EQ(s.feedback_line(), "Not the book's move. Try again (1 try left).");
    w.resize(560, 520);
    // Delivers the resize first, so that the picture shows the board laid out for the new size.
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.grab().save(QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath("problem_solver_wrong_move.png")));
    s.click(2, 9);
    EXPECT_EQ(w.finished, "solved_after_mistakes");
    EXPECT_EQ(s.feedback_line(), "Solved, with 1 mistake. Use < > to replay the answer.");
    EXPECT_EQ(status_of(5), "solved_after_mistakes");
    // A step far beyond the start stops at move 0 instead of going negative.
    s.review(-999);
    EXPECT_EQ(w.current_move, 0);

    // Retrying shows the earlier result until the new try ends.
    s.retry();
    EXPECT_EQ(w.status_var, "Problem 5 of 7 · p. 10 #1 · earlier: solved with mistakes");
    // Leaves the retry of problem 5 unfinished, so its recorded result stands.
    s.go(1);
    EXPECT_EQ(w.problem.number, 6);
    s.click(6, 1);
    s.click(6, 2);
    EXPECT_EQ(w.finished, "failed");
    EXPECT_EQ(w.current_move, w.solution.size()); // the book's answer on the board
    EXPECT_EQ(status_of(6), "failed");
    s.go(1);
    s.show_answer();
    EXPECT_EQ(status_of(7), "shown");
    EXPECT_EQ(ProblemSolverTestPeer(w).feedback_line(), "This is the book's answer. Use < > to replay the answer.");
    // The first try's result stays the first.
    const auto book = controller().problems();
    // Index 4 is problem 5, the one solved after a mistake.
    EXPECT_EQ(controller().progress()->result(book->book_id, problem_key(book->problems[4]))->value("first").toString(),
              "solved_after_mistakes");
    // The answer page of a finished problem opens without asking.
    s.open_answer_page();
    EXPECT_EQ(reader->current_page, 11);
}

TEST_F(ProblemModeTest, RepliesComeAfterTheBooksMoveAndCapturesAreTaken) {
    peer().goto_page(9);
    peer().solve_problems();
    ASSERT_TRUE(controller().solver);
    ProblemSolverWindow &w = solver();
    ProblemSolverTestPeer s(w);
    EXPECT_EQ(w.problem.label(), "p. 9 #1");
    EXPECT_EQ(w.problem.answer_pages(), (QList<int>{9, 11}));
    // A mid-board problem without a range: its stones come within five lines of every edge of the
    // small board, so the whole board stays.
    EXPECT_EQ(std::tuple(w.start_x, w.start_y, w.visible_w, w.visible_h), std::tuple(1, 1, 9, 9));
    s.click(5, 4); // the atari
    EXPECT_EQ(s.feedback_line(), "Correct.");
    EXPECT_TRUE(w.waiting_reply);
    s.click(1, 1); // ignored while the reply is waiting
    EXPECT_EQ(w.mistakes, 0);
    // The reply is due 450 ms after the move: at 449 only Black's move is on the board, and one
    // more millisecond adds White's as move 2.
    clock.advance(449);
    EXPECT_EQ(w.current_move, 1);
    clock.advance(1);
    EXPECT_EQ(w.current_move, 2);
    EXPECT_EQ(s.feedback_line(), "Correct. Black to play.");
    s.click(6, 3);
    // The next move is Black's again: no reply comes.
    EXPECT_FALSE(w.waiting_reply);
    EXPECT_EQ(w.current_move, 3);
    s.click(7, 4);
    EXPECT_EQ(w.finished, "solved");
    EXPECT_EQ(s.feedback_line(), "Solved! Use < > to replay the answer.");
    // The three white stones are captured; the capturing stone shows its number.
    const QString stones_after = [&] {
        QStringList white;
        const auto &state = (*DiagramViewerTestPeer::frame_states(w))[4];
        for (auto it = state.stones.begin(); it != state.stones.end(); ++it)
            if (it.value() == "W") white << point_letters(it.key());
        return white.join(",");
    }();
    EXPECT_EQ(stones_after, "");
    EXPECT_EQ((*DiagramViewerTestPeer::frame_states(w))[4].numbers.value(QPoint(7, 4)), 4);
    // The wrong try beside the answer is an answer link too: covered until the problem is tried.
    EXPECT_FALSE(controller().answer_hidden(reader, w.problem.diagram_id, 2));
}

TEST_F(ProblemModeTest, ATrainingRunsToItsEndAndTheSettingsReset) {
    app->config->set("problems.training_size", 3);
    peer().problem_training();
    ASSERT_TRUE(controller().solver);
    ProblemSolverWindow &w = solver();
    ASSERT_TRUE(w.training);
    ASSERT_EQ(w.training->size(), 3);
    for (int i = 0; i < 3; ++i) {
        ProblemSolverTestPeer(w).show_answer();
        // No step after the third answer, so the solver rests on the last problem of the set.
        if (i < 2) ProblemSolverTestPeer(w).go(1);
    }
    // Compares just the 14 characters that give the position in the training.
    EXPECT_EQ(w.status_var.left(14), "Training 3 of ");
    boxes.expect(DialogCall::YesNo, "Training finished"); // no: the set stays
    // The closing question comes 300 ms after the last answer: it is still outstanding at 299 and
    // asked at 300.
    clock.advance(299);
    EXPECT_EQ(boxes.remaining(), 1);
    clock.advance(1);
    EXPECT_EQ(boxes.remaining(), 0);
    // A shown answer does not count as solved, hence 0 of 3.
    EXPECT_EQ(boxes.calls().back().message, "0 of 3 solved at the first try.\n\nStart another training?");

    // The settings dialog: reset the book's progress.
    peer().problem_settings();
    auto *dialog = reader->findChild<ProblemSettingsDialog *>();
    ASSERT_TRUE(dialog);
    // Two boxes in this order: the question, then the count of what was forgotten, here the three
    // answers shown in the training.
    boxes.expect(DialogCall::YesNo, "Reset progress").answer_with(true);
    boxes.expect(DialogCall::Info, "Reset progress");
    ProblemSolverTestPeer::reset_progress(*dialog);
    EXPECT_EQ(boxes.calls().back().message, "3 results forgotten.");
    EXPECT_FALSE(status_of(1));
    dialog->attempts->setValue(5);
    ProblemSolverTestPeer::save(*dialog);
    EXPECT_EQ(controller().attempts(), 5);

    // The progress entry shows the summary once its sync has ended (not signed in: at once).
    boxes.expect(DialogCall::Info, "Problem progress");
    peer().problem_progress();
    // Waits in real time, at most 200 rounds of 10 ms, and stops once the box has come. Each round
    // delivers Qt events, and advance(0) runs scheduled work already due without moving the clock.
    for (int i = 0; i < 200 && boxes.remaining() > 0; ++i) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
        clock.advance(0);
    }
    EXPECT_EQ(boxes.calls().back().message, "Problems: 0 solved, 0 failed, 0 answer shown, 7 not tried (of 7)");
}

TEST_F(ProblemModeTest, TheSolverRefitsItsBoardAfterAResizeWithoutSavingTheSpacing) {
    peer().goto_page(10);
    peer().solve_problems();
    ASSERT_TRUE(controller().solver);
    ProblemSolverWindow &w = solver();
    const QJsonValue saved = app->config->get("diagram_viewer.stone_diameter");
    ProblemSolverTestPeer s(w);
    const auto fits = [&] {
        const DiagramGeometry &g = s.geometry();
        const QSize view = s.canvas_size();
        // n lines have n - 1 gaps, so this is where the last line falls; it must still lie on the
        // canvas.
        return g.x0 + (w.visible_w - 1) * g.step <= view.width() && g.y0 + (w.visible_h - 1) * g.step <= view.height();
    };
    for (const QSize size : {QSize(1000, 900), QSize(520, 300), QSize(700, 640)}) {
        w.resize(size);
        // The resize must reach the window before the clock moves, since the 80 ms wait for the
        // refit starts there.
        QCoreApplication::processEvents();
        const double before = w.stone_diameter;
        clock.advance(79);
        EXPECT_EQ(w.stone_diameter, before) << size.width();
        clock.advance(1);
        const QSize view = s.canvas_size();
        // Takes 70 pixels off each side, divides by the visible lines and keeps the smaller whole
        // number, within 14 to 72. A 700 x 520 canvas with 9 x 9 lines gives min(70, 50) = 50.
        const int expected = std::clamp(std::min((view.width() - 70) / w.visible_w, (view.height() - 70) / w.visible_h),
                                        14, 72);
        EXPECT_EQ(w.stone_diameter, expected) << size.width();
        EXPECT_TRUE(fits()) << size.width();
    }
    EXPECT_EQ(app->config->get("diagram_viewer.stone_diameter"), saved);
}

namespace {

// Finds the first button with exactly this text, or null; the window keeps ownership.
QPushButton *button_named(QWidget &window, const QString &text) {
    for (QPushButton *b : window.findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

} // namespace

TEST_F(ProblemModeTest, AProblemWhoseDiagramIsGoneLeavesTheWindowAsItWasAndSaysSo) {
    peer().goto_page(10);
    peer().solve_problems();
    ASSERT_TRUE(controller().solver);
    ProblemSolverWindow &w = solver();
    // The book's third problem points at a diagram the source does not have.
    auto broken = std::make_shared<BookProblems>(*controller().problems());
    broken->problems[2].diagram_id = 987654;
    // Starts on problem 2, so one step forward meets the broken problem 3.
    w.show_set(broken, broken->problems[1], std::nullopt);
    ProblemSolverTestPeer(w).click(6, 9); // a wrong move: state the failed load must keep
    const QString status = w.status_var;
    const QString feedback = ProblemSolverTestPeer(w).feedback_line();
    ASSERT_EQ(w.problem.number, 2);
    ASSERT_EQ(w.mistakes, 1);

    struct Case {
        const char *name;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"Next > button", [&] { QTest::mouseClick(button_named(w, "Next >"), Qt::LeftButton); }},
        {"Page Down key",
         [&] {
             w.activateWindow();
             QTest::keyClick(&w, Qt::Key_PageDown);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Scripted before the action, because the box appears while the action runs.
        boxes.expect(DialogCall::Error, "Problems");
        c.act();
        ASSERT_EQ(boxes.remaining(), 0);
        EXPECT_EQ(boxes.calls().back().message, "Diagram 987654 not found");
        // Staying on problem 2 also lets the second case start from the same state as the first.
        EXPECT_EQ(w.problem.number, 2);
        EXPECT_EQ(w.mistakes, 1);
        EXPECT_EQ(w.status_var, status);
        EXPECT_EQ(ProblemSolverTestPeer(w).feedback_line(), feedback);
    }

    // A set that cannot be shown keeps the set that was there.
    auto gone = std::make_shared<BookProblems>(*broken);
    gone->problems[0].diagram_id = 987655;
    // A direct call passes the failure to its caller, whereas the button and the key turn it into
    // an error box.
    EXPECT_THROW(w.show_set(gone, std::nullopt, std::nullopt), eklo::core::RuntimeError);
    // Compares pointers: the window must hold the very same set, not an equal one.
    EXPECT_EQ(w.problems, broken);
    EXPECT_EQ(w.problem.number, 2);
}

TEST_F(ProblemModeTest, ANewSetCancelsThePreviousTrainingsEnd) {
    app->config->set("problems.training_size", 2);
    peer().problem_training();
    ASSERT_TRUE(controller().solver);
    ProblemSolverWindow &w = solver();
    ProblemSolverTestPeer(w).show_answer();
    ProblemSolverTestPeer(w).go(1);
    ProblemSolverTestPeer(w).show_answer(); // the set is complete: its end is 300 ms away
    clock.advance(100);
    peer().problem_training(); // a new training arrives before that
    // Well past the 200 ms the old set had left. The new training has no answers yet, so it cannot
    // ask the question itself.
    clock.advance(1000);
    EXPECT_EQ(boxes.count(DialogCall::YesNo), 0); // no "Training finished" over the new set
    EXPECT_TRUE(w.training_results.isEmpty());
}

TEST_F(ProblemModeTest, TheSettingsDialogOpensAtItsLaidOutSizeWithAFiveCharacterAttemptsBox) {
    peer().problem_settings();
    auto *dialog = reader->findChild<ProblemSettingsDialog *>();
    ASSERT_TRUE(dialog);
    // The size is checked only once the dialog is on screen and its layout has run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Not resizable, at the size its rows need (it once opened as a blank 100 x 30 window).
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->size(), dialog->maximumSize());
    EXPECT_GE(dialog->width(), dialog->minimumSizeHint().width());
    EXPECT_GE(dialog->height(), dialog->minimumSizeHint().height());
    EXPECT_TRUE(dialog->hide_answers->isVisible());
    EXPECT_GE(dialog->hide_answers->width(), dialog->hide_answers->sizeHint().width());
    const QLineEdit *field = dialog->attempts->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    // Measures the text field in digits: with a zero 8 pixels wide, it must be at least 40 and
    // less than 56 pixels.
    const int zero = dialog->attempts->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    EXPECT_GE(field->width(), 5 * zero);
    EXPECT_LT(field->width(), 7 * zero);
    dialog->close();
}

TEST_F(ProblemModeTest, TheSolverOpensAtTheSavedDiagramWindowGeometryWithoutSavingIt) {
    app->config->set("diagram_viewer.lightweight_geometry", "700x640+30+40");
    peer().goto_page(10);
    peer().solve_problems();
    ASSERT_TRUE(controller().solver);
    EXPECT_EQ(solver().size(), QSize(700, 640));
    solver().resize(760, 700);
    QCoreApplication::processEvents();
    // Gives delayed work such as the refit time to run, so that a save of the new size would show
    // in the last check.
    clock.advance(1000);
    solver().close();
    EXPECT_EQ(app->config->get("diagram_viewer.lightweight_geometry").toString(), "700x640+30+40");
}
