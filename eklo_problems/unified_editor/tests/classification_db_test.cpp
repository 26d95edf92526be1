/*
 * Runs automatic type and goal detection, and the editing of classifiers, against a real test
 * database with the dialogs answered by script. Detection tests store problems, start a run that
 * classifies on a worker thread, wait for that thread, and then advance the virtual clock so the
 * dialog handles what the worker queued. Results are checked both in the dialog's status line and
 * in the stored rows. Some tests replace the classifier with a function of their own to control
 * its answer, its timing or its failure. Classifier tests drive the modal item dialog from a timer
 * set up beforehand.
 */
#include "eklo_problems/unified_editor/classification_actions.h"
#include "eklo_problems/unified_editor/classifiers_editor.h"
#include "eklo_problems/unified_editor/type_detection_dialog.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <future>

using namespace eklo::problems;
using eklo::problems::testing::ProblemRow;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// A white group in the corner shut in by black stones, which the classifier reports as a kill.
// LIVE has the same points with the colours swapped, and OPEN has four scattered stones that
// enclose nothing.
const QString KILL = QStringLiteral("(;SZ[19]AW[ba][ca][bb][ab]AB[da][db][cb][cc][bc][ac])");
const QString LIVE = QStringLiteral("(;SZ[19]AB[ba][ca][bb][ab]AW[da][db][cb][cc][bc][ac])");
const QString OPEN = QStringLiteral("(;SZ[19]AB[dd][pp]AW[dp][pd])");

// Opens the unified editor on the fixture's schemas as the parent for the dialogs under test, and
// deletes it before the base fixture is torn down.
class Classification : public eklo::problems::testing::ProblemRowsTest {
protected:
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    UnifiedProblemsEditor *w = nullptr;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(eklo::problems::testing::ProblemRowsTest::SetUp());
        w = UnifiedProblemsEditor::open(nullptr, params(), {}, schemas);
        ASSERT_TRUE(w);
    }
    void TearDown() override {
        delete w;
        eklo::problems::testing::ProblemRowsTest::TearDown();
    }
    // Stores one problem and returns its id. Without a type the problem counts as unclassified,
    // which makes it a candidate for detection.
    qint64 problem(const QString &sgf, std::optional<QString> type = std::nullopt,
                   const QString &region = QStringLiteral("corner")) {
        ProblemRow r;
        r.sgf = sgf;
        r.type = std::move(type);
        r.region = region;
        return add_problem(r);
    }
    // Gives "type/goal" with a dash for a database null, so "-/-" means that nothing has been
    // assigned.
    QString state(qint64 id) {
        return rows("SELECT coalesce(problem_type, '-') || '/' || coalesce(problem_goal, '-') FROM {problems}.problem "
                    "WHERE problem_id = ?",
                    {id})
            .value(0);
    }
    // Starts a run, answering the confirmation; the worker is then waited for and the queue drained.
    void run(AutoTypeDetectionDialog *d, bool wait = true) {
        // The confirmation is shown inside start(), so its answer has to be scripted first.
        boxes.expect(DialogCall::YesNo, "Automatic Type and Goal Detection").answer_with(true);
        d->start();
        if (!wait) return;
        // Waiting only ends the worker's part. Advancing the clock then lets the dialog process
        // the queued results, without which the status text and the buttons would still show the
        // running state.
        d->wait_worker();
        clock.advance(100);
    }
};

TEST_F(Classification, DetectionWritesWhatOurClassifierFindsAndKeepsWhatAPersonDecided) {
    const qint64 kill = problem(KILL);
    // The word "ko" in this text is what the tag check at the end of the test relies on.
    add_text(kill, "en", QVariant(), "Black to play: a ko fight");
    const qint64 live = problem(LIVE);
    const qint64 refused = problem(KILL, "tesuji"); // tesuji is refined to Semeai only
    const qint64 decided = problem(LIVE, "joseki"); // not a candidate
    const qint64 open_full = problem(OPEN, std::nullopt, "full_board");
    const qint64 open_side = problem(OPEN, std::nullopt, "side");
    int refreshed = 0;
    auto *d = new AutoTypeDetectionDialog(w, repo->conn_params(), schemas, {}, [&] { ++refreshed; });
    EXPECT_EQ(d->windowTitle(), "Automatic Problem Type and Goal Detection");
    // No ids were passed to the dialog, so the choice to work on selected problems is disabled.
    EXPECT_FALSE(d->scope_selected->isEnabled());
    // The fallback gives the type tesuji to a position in which nothing else was found. Here it
    // applies to open_side but not to open_full, although both have the same stones.
    d->tesuji_fallback->setChecked(true);
    run(d);
    // Six problems are stored but five are counted, because the one already typed as joseki is
    // left out.
    EXPECT_EQ(boxes.calls().front().message,
              "Analyze 5 problem(s)?\n\nSemeai detection: enabled\nOverwrite assigned Type and Goal: disabled\n\n"
              "Specific existing Type and Goal values will be preserved. Results are committed in batches, so Cancel "
              "stops after the current batch.");
    // The found counts include results that are not stored. Kill 2 is the problem kill plus
    // refused, which keeps its type tesuji. The three updates are kill, live and open_side, and
    // open_full is analyzed without a result.
    EXPECT_EQ(d->status->text(), "Completed: analyzed 5/5; updated 3; Semeai 0; Kill 2; Live 1; Tesuji 1; errors 0");
    EXPECT_EQ(d->progress->value(), 5);
    EXPECT_EQ(d->close_button->text(), "Close");
    EXPECT_TRUE(d->start_button->isEnabled());
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(state(kill), "life_and_death/kill");
    EXPECT_EQ(state(live), "life_and_death/live");
    EXPECT_EQ(state(refused), "tesuji/-");
    EXPECT_EQ(state(decided), "joseki/-");
    EXPECT_EQ(state(open_full), "-/-"); // the fallback is for local positions only
    EXPECT_EQ(state(open_side), "tesuji/-");
    // The points are column and row counted from 1: [2, 1] is the white stone at ba, and [4, 1] is
    // the black stone at da.
    EXPECT_EQ(rows("SELECT metadata->'automatic_type_detection' FROM {problems}.problem WHERE problem_id = ?", {kill}),
              QStringList{R"({"reason": "enclosed_white_target", "target": [2, 1], "to_play": "black", "algorithm": )"
                          R"("solver_enclosed_region_v1", "confidence": 0.6, "target_color": "white", )"
                          R"("opponent_target": [4, 1], "classifier_version": "2027.3"})"});
    EXPECT_EQ(rows("SELECT t.code FROM {problems}.problem_tag pt JOIN {problems}.tag t USING (tag_id) "
                   "WHERE pt.problem_id = ?",
                   {kill}),
              QStringList{"ko"});
    delete d;
}

TEST_F(Classification, NothingEligibleIsSaidAndTheSelectedScopeTakesTheSelection) {
    const qint64 a = problem(KILL, "joseki");
    const qint64 b = problem(LIVE, "endgame");
    // The id b is passed twice, and the label below counts 2, so duplicates are dropped.
    auto *d = new AutoTypeDetectionDialog(w, repo->conn_params(), schemas, {b, a, b});
    EXPECT_EQ(d->scope_selected->text(), "Selected problems (2)");
    // Both problems already have a specific type and overwriting is off, so the run ends with a
    // message before any confirmation is asked.
    boxes.expect(DialogCall::Info, "Automatic Type and Goal Detection");
    d->start();
    EXPECT_EQ(boxes.calls().back().message, "No eligible problems found.");

    QList<qint64> seen;
    // Runs on the worker thread and appends to a local list without a lock. That works because the
    // test reads the list only after the worker has been waited for.
    d->set_classifier([&](const QVariantMap &row, const eklo::solver::CatalogOptions &) {
        seen << row.value("problem_id").toLongLong();
        return eklo::solver::CatalogDetection{"endgame", {}, {}, {}, {}, 1.0, "test"};
    });
    d->scope_selected->setChecked(true);
    // Needed in addition to the scope: both selected problems have a type, and without overwriting
    // they would again not be eligible.
    d->overwrite->setChecked(true);
    problem(OPEN); // not selected
    run(d);
    // The ids were given as b, a, b, yet each problem is classified once and a comes first.
    EXPECT_EQ(seen, (QList<qint64>{a, b}));
    EXPECT_TRUE(boxes.calls().back().message.contains("Existing Type and Goal values may be overwritten."));
    // The type changes from joseki to endgame. The goal stays empty because the classifier
    // returned none.
    EXPECT_EQ(state(a), "endgame/-");
    delete d;
}

// Close during a run only cancels: the candidate being classified is finished and its batch
// committed; a second close after the run closes the window.
TEST_F(Classification, CloseDuringARunCancelsAfterTheCurrentCandidateAndCloseAgainCloses) {
    QList<qint64> ids;
    for (int i = 0; i < 4; ++i) ids << problem(OPEN);
    // Two signals fix the timing: entered tells the test that the worker is inside the classifier,
    // and release lets the worker go on. This makes the close fall in the middle of a candidate
    // without relying on delays.
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    QList<qint64> seen;
    // QPointer turns null when the dialog is destroyed, which is how the test tells a cancelled
    // run from a closed window.
    QPointer<AutoTypeDetectionDialog> d = new AutoTypeDetectionDialog(w, repo->conn_params(), schemas, {});
    d->set_classifier([&](const QVariantMap &row, const eklo::solver::CatalogOptions &) {
        seen << row.value("problem_id").toLongLong();
        // Only the first call signals and blocks. Setting the promise a second time would throw.
        if (seen.size() == 1) {
            entered.set_value();
            released.wait();
        }
        return eklo::solver::CatalogDetection{"tesuji", {}, {}, {}, {}, 0.5, "test"};
    });
    // Must not wait for the worker here, because the worker is blocked until release is set
    // further down and the test would hang.
    run(d, false);
    entered.get_future().wait();
    d->close();
    EXPECT_TRUE(d);
    EXPECT_EQ(d->status->text(), "Cancelling after the current batch…");
    EXPECT_EQ(d->close_button->text(), "Cancel");
    // Has to come before wait_worker(), which could not return while the classifier is still
    // blocked.
    release.set_value();
    d->wait_worker();
    clock.advance(100);
    // Of four candidates only the first reached the classifier. Its result is stored even though
    // the run was cancelled, and the next problem keeps "-/-".
    EXPECT_EQ(seen, QList<qint64>{ids[0]});
    EXPECT_EQ(d->status->text(), "Cancelled: analyzed 1/4; updated 1; Semeai 0; Kill 0; Live 0; Tesuji 1; errors 0");
    EXPECT_EQ(state(ids[0]), "tesuji/-");
    EXPECT_EQ(state(ids[1]), "-/-");
    d->close();
    // Closing leaves the destruction to a deferred delete event, which is delivered by hand since
    // no event loop runs here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(d);
}

TEST_F(Classification, ClassifierFailuresAreCountedAndARefusedBatchEndsTheRunWithItsError) {
    const qint64 a = problem(OPEN);
    const qint64 b = problem(OPEN);
    auto *d = new AutoTypeDetectionDialog(w, repo->conn_params(), schemas, {});
    d->set_classifier([&](const QVariantMap &row, const eklo::solver::CatalogOptions &) {
        // An exception for one problem adds to the error count and the run goes on, so b is still
        // classified and updated.
        if (row.value("problem_id").toLongLong() == a) throw std::runtime_error("unreadable");
        return eklo::solver::CatalogDetection{"Good Shape", QString("improve_shape"), {}, {}, {}, 0.5, "test"};
    });
    run(d);
    EXPECT_EQ(d->status->text(), "Completed: analyzed 2/2; updated 1; Semeai 0; Kill 0; Live 0; Tesuji 0; errors 1");
    EXPECT_EQ(state(b), "Good Shape/improve_shape");

    // After the first run b has a type, so it is only taken again with overwriting switched on.
    d->overwrite->setChecked(true);
    // The type "ladder" is refused when the batch is stored. Unlike a classifier exception, this
    // ends the run with an error dialog, and b keeps its earlier values.
    d->set_classifier([](const QVariantMap &, const eklo::solver::CatalogOptions &) {
        return eklo::solver::CatalogDetection{"ladder", {}, {}, {}, {}, 0.5, "test"};
    });
    boxes.expect(DialogCall::YesNo, "Automatic Type and Goal Detection").answer_with(true);
    boxes.expect(DialogCall::Error, "Automatic Type Detection");
    d->start();
    d->wait_worker();
    clock.advance(100);
    EXPECT_EQ(boxes.calls().back().message, "unsupported automatic problem type");
    EXPECT_TRUE(d->start_button->isEnabled());
    EXPECT_EQ(state(b), "Good Shape/improve_shape");
    delete d;
}

TEST_F(Classification, ClassifierTabsEditThroughTheRepositoryAndShowItsRefusals) {
    ClassifiersEditor *editor = edit_classifiers(*w);
    ASSERT_EQ(editor->tabs.size(), 4);
    EXPECT_EQ(editor->notebook->tabText(2), "Difficulty Groups");
    ClassifierTab *types = editor->tabs[0];
    EXPECT_EQ(types->table->value("tesuji", "name"), "Tesuji");
    EXPECT_EQ(types->table->value("tesuji", "is_active"), "Yes");

    // The item dialog is modal, so add() and edit() do not return until it is closed. The zero
    // timer fires inside the dialog's own event loop, which means answer() must be called before
    // the action that opens the dialog.
    const auto answer = [](std::function<void(ClassifierItemDialog *)> fn) {
        QTimer::singleShot(0, [fn] {
            auto *d = qobject_cast<ClassifierItemDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            fn(d);
        });
    };
    // Missing name and a sort order that is no number only warn; then a child type is saved.
    boxes.expect(DialogCall::Warning, "Classifier");
    boxes.expect(DialogCall::Warning, "Classifier");
    // One dialog goes through three saves. The first lacks a name, the second has "x" as its
    // order, and the third succeeds with an empty order, which is stored as 0. The spaces around
    // the code are dropped, since the row is found below as "ladder".
    answer([&](ClassifierItemDialog *d) {
        d->code->setText(" ladder ");
        d->save();
        d->name->setText("Ladder");
        d->sort_order->setText("x");
        d->save();
        d->sort_order->setText("");
        d->parent_code->setCurrentText("tesuji");
        d->save();
    });
    types->add();
    EXPECT_EQ(boxes.calls()[0].message, "Code and name are required.");
    EXPECT_EQ(boxes.calls()[1].message, "Order and numeric value must be numbers.");
    EXPECT_EQ(types->table->value("ladder", "parent_code"), "tesuji");
    EXPECT_EQ(types->table->value("ladder", "sort_order"), "0");

    // A child of a child is refused by the repository and shown.
    boxes.expect(DialogCall::Error, "Classifier");
    answer([](ClassifierItemDialog *d) {
        d->code->setText("deep");
        d->name->setText("Deep");
        // ladder already has tesuji as its parent, so this entry would form a third level.
        d->parent_code->setCurrentText("ladder");
        d->save();
    });
    types->add();
    EXPECT_EQ(boxes.calls().back().message, "problem type hierarchy is limited to two levels");

    types->table->selection_set({"ladder"});
    boxes.expect(DialogCall::YesNo, "Delete Classifier").answer_with(true);
    types->remove();
    EXPECT_EQ(boxes.calls().back().message, "Delete 'ladder'?");
    EXPECT_FALSE(types->table->exists("ladder"));

    // Difficulty groups: shown only; their boundaries are read-only and a save is refused.
    ClassifierTab *groups = editor->tabs[2];
    EXPECT_FALSE(groups->add_button->isEnabled());
    EXPECT_FALSE(groups->delete_button->isEnabled());
    const QStringList codes = groups->table->children();
    ASSERT_FALSE(codes.isEmpty());
    groups->table->selection_set({codes.first()});
    boxes.expect(DialogCall::Error, "Classifier");
    // Code and name are disabled, while the boundary field is read-only and still shows its value.
    // Save can be pressed all the same, and the refusal then comes from the repository.
    answer([](ClassifierItemDialog *d) {
        EXPECT_FALSE(d->code->isEnabled());
        EXPECT_FALSE(d->name->isEnabled());
        EXPECT_TRUE(d->min_rating->isReadOnly());
        EXPECT_FALSE(d->min_rating->text().isEmpty());
        d->save();
    });
    groups->edit();
    EXPECT_EQ(boxes.calls().back().message, "difficulty group boundaries are fixed");
    delete editor;
}

} // namespace
