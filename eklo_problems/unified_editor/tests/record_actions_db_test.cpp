/*
 * Runs the editor's actions on stored problems: solving, editing the SGF, moving to Trash,
 * restoring and deleting for good. Each test adds rows, refreshes the editor, selects problems and
 * starts an action, with the expected message boxes scripted beforehand. Results are checked in
 * the box texts, in the editor's state and through a second database connection. The last test
 * needs no database and checks the text of the Trash table's cells.
 */
#include "eklo_problems/unified_editor/record_actions.h"
#include "eklo_problems/unified_editor/trash_dialog.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_solver/ui/solver_app.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

using namespace eklo::problems;
using eklo::problems::testing::ProblemRow;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// The solver test relies on this position: "pd" is taken, while "rc", "rb" and "sc" are free.
const QString CORNER = QStringLiteral("(;SZ[19]AB[pd][qd]AW[pc][qc])");

class RecordActions : public eklo::problems::testing::ProblemRowsTest {
protected:
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    // Becomes null when a test deletes the editor itself, so the delete in TearDown then does
    // nothing.
    QPointer<UnifiedProblemsEditor> w;
    QTemporaryDir home;
    // Read when the fixture is constructed, before SetUp changes the variable, so TearDown can put
    // the old value back.
    QByteArray old_home = qgetenv("EKLO_DATA_HOME");

    void SetUp() override {
        // Set before the fixture and the editor start, so whatever reads the variable from then on
        // gets the temporary folder.
        qputenv("EKLO_DATA_HOME", home.path().toUtf8());
        ASSERT_NO_FATAL_FAILURE(eklo::problems::testing::ProblemRowsTest::SetUp());
        w = UnifiedProblemsEditor::open(nullptr, params(), {}, schemas);
        ASSERT_TRUE(w);
    }
    void TearDown() override {
        // The editor goes before the base fixture takes down the database it works on.
        delete w.data();
        eklo::problems::testing::ProblemRowsTest::TearDown();
        qputenv("EKLO_DATA_HOME", old_home);
    }
    qint64 problem(const QString &sgf = CORNER, std::optional<QString> goal = std::nullopt) {
        ProblemRow r;
        r.sgf = sgf;
        r.goal = std::move(goal);
        // A goal comes with the type "life_and_death"; without one the row keeps its default type.
        if (r.goal) r.type = "life_and_death";
        return add_problem(r);
    }
    // What another connection sees: committed rows only.
    QStringList seen(const QString &statement) {
        auto c = pg.connect();
        QStringList out;
        for (const QVariantList &row : c->run(repo->sql(statement)).rows) {
            QStringList cells;
            // A null is written as "null", so it cannot be mistaken for an empty text.
            for (const QVariant &v : row) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(u'|');
        }
        // Ends the transaction that the query opened, so this connection holds nothing that could
        // block later statements.
        c->rollback();
        return out;
    }
};

TEST_F(RecordActions, ActionsOnOneProblemRefuseOtherSelections) {
    const qint64 a = problem();
    const qint64 b = problem();
    // The rows were added after the editor opened, so the list must be read again before they can
    // be selected.
    w->refresh();
    const std::pair<const char *, const char *> actions[] = {{"solver", "Solver"}, {"edit_sgf", "Edit SGF"}};
    // Two selected problems and none at all are refused alike, each with a warning under the
    // action's own title.
    for (const auto &[action, title] : actions) {
        w->table()->selection_set({a, b});
        boxes.expect(DialogCall::Warning, title);
        w->run_action(action, "");
        EXPECT_EQ(boxes.calls().back().message, "Select exactly one problem.") << action;
        w->table()->selection_set({});
        boxes.expect(DialogCall::Warning, title);
        w->run_action(action, "");
    }
    w->table()->selection_set({b});
    // The row disappears behind the editor's back while it is still listed and selected, so the
    // action itself has to notice that it is gone.
    exec("DELETE FROM {problems}.problem WHERE problem_id = ?", {b});
    boxes.expect(DialogCall::Error, "Solver");
    w->run_action("solver", "");
    EXPECT_EQ(boxes.calls().back().message, QString("Problem #%1 was not found.").arg(b));
    EXPECT_TRUE(w->solver_windows().isEmpty());
}

// The solver's saved solution replaces the problem's SGF through a repository of its own; the
// editor refreshes when idle, and a refused solution leaves the record as it was.
TEST_F(RecordActions, TheSolversSolutionBecomesTheProblemsSgf) {
    // The goal is given so that it appears in the solver's title label.
    const qint64 id = problem(CORNER, QString("kill"));
    w->refresh();
    w->table()->selection_set({id});
    eklo::solver::SolverApp *solver = open_in_solver(*w);
    ASSERT_TRUE(solver);
    EXPECT_EQ(w->solver_windows(), QList<QWidget *>{solver});
    EXPECT_EQ(solver->windowTitle(), QString("Tsumego Solver - Problems Database #%1").arg(id));
    EXPECT_EQ(solver->title_label->text(), QString("Problems Database #%1\nGoal: kill").arg(id));
    EXPECT_FALSE(solver->save_button->isEnabled());
    // Points are column and row counted from 1: p is the 16th letter and d the 4th, so (16, 4) is
    // "pd". A refused move leaves Save disabled.
    EXPECT_FALSE(solver->play({16, 4})); // "pd" is occupied
    ASSERT_TRUE(solver->play({18, 3}));  // black "rc"
    ASSERT_TRUE(solver->play({18, 2}));  // white "rb"
    EXPECT_TRUE(solver->save_button->isEnabled());
    ASSERT_TRUE(solver->save_solution());
    const QStringList stored = seen("SELECT canonical_sgf, metadata->>'last_edit' FROM {problems}.problem");
    ASSERT_EQ(stored.size(), 1);
    // The stored SGF must contain a black move, which the starting position lacks, and the row
    // must end with the name of the tool that edited it last.
    EXPECT_TRUE(stored[0].contains(";B[") && stored[0].endsWith("|Tsumego Solver")) << stored[0].toStdString();
    // One save leaves exactly one revision.
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem_revision WHERE problem_id = " + QString::number(id)),
              QStringList{"1"});
    // A marker text: the save only queues the refresh, and advancing the clock by 0 runs it, which
    // replaces the status.
    w->set_status("before");
    clock.advance(0);
    EXPECT_NE(w->status_text(), "before");

    // A solution the repository refuses (the problem is gone meanwhile) is shown in the solver.
    exec("DELETE FROM {problems}.problem WHERE problem_id = ?", {id});
    // Takes back White's "rb" and plays "sc" instead, so there is a different line to save.
    solver->undo_move();
    ASSERT_TRUE(solver->play({19, 3}));
    boxes.expect(DialogCall::Error, "Save solution");
    EXPECT_FALSE(solver->save_solution());
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Could not save the solution:\n"));

    // Once the editor is gone, a save is refused and nothing is refreshed.
    delete w.data();
    boxes.expect(DialogCall::Error, "Save solution");
    EXPECT_FALSE(solver->save_solution());
    delete solver;
}

TEST_F(RecordActions, EditSgfOpensAProblemEditorThatSavesIntoTheSameProblem) {
    const qint64 id = problem();
    w->refresh();
    w->table()->selection_set({id});
    auto *window = dynamic_cast<input::VedavAdaredidWindow *>(edit_selected_sgf(*w));
    ASSERT_TRUE(window);
    EXPECT_EQ(window_peer(window).problem_db_problem_id(), id);
    // Calls the window's callbacks by hand in the order of a real save: first the one that stores
    // the SGF, then the one that follows it.
    window_peer(window).problem_db_save_callback()(id, "(;SZ[19]AB[pd][qd][rd]AW[pc][qc])");
    window_peer(window).problem_db_after_save()();
    // A single row comes back, so the save changed the existing problem and added no second one.
    EXPECT_EQ(seen("SELECT metadata->>'last_edit' FROM {problems}.problem"), QStringList{"VedavAdaredid"});
    delete window;
}

TEST_F(RecordActions, TrashMovesRestoresAndPurgesAllOrNothing) {
    const qint64 a = problem();
    const qint64 b = problem("(;SZ[19]AB[dd])");
    const qint64 c = problem("(;SZ[19]AB[dp])");
    w->refresh();
    w->table()->selection_set({a, b});
    boxes.expect(DialogCall::YesNo, "Move to Trash").answer_with(true);
    boxes.expect(DialogCall::Info, "Move to Trash");
    w->run_action("trash_selected", "");
    // The first box is the question and the second the result. The batch number differs between
    // runs, so only the start of the result is compared.
    EXPECT_EQ(boxes.calls()[0].message, "Move exactly 2 selected problem(s) to Trash?\n\nThey can be restored later.");
    EXPECT_TRUE(boxes.calls()[1].message.startsWith("Moved: 2\nDeletion batch: #"));
    EXPECT_EQ(w->total(), 1);
    // Trashing only sets deleted_at. The rows stay in the table, which is what makes restoring
    // possible.
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem WHERE deleted_at IS NOT NULL"), QStringList{"2"});

    // One id already trashed: nothing moves.
    exec("UPDATE {problems}.problem SET deleted_at = now() WHERE problem_id = ?", {c});
    w->table()->selection_set({c});
    boxes.expect(DialogCall::YesNo, "Move to Trash").answer_with(true);
    boxes.expect(DialogCall::Error, "Move to Trash");
    w->run_action("trash_selected", "");
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Nothing was moved:\n"));
    // Takes the mark off again, so only a and b are in Trash for the steps below.
    exec("UPDATE {problems}.problem SET deleted_at = NULL WHERE problem_id = ?", {c});

    int changes = 0;
    TrashDialog *trash = open_trash(*w);
    // A second dialog built directly, so that its change callback can be counted. It lives on the
    // stack and is gone before TearDown deletes the editor it was given.
    TrashDialog own(w.data(), *repo, [&] { ++changes; });
    EXPECT_EQ(own.table()->shown_count(), 2);
    own.table()->selection_set({a});
    boxes.expect(DialogCall::Info, "Restore");
    own.restore_selected();
    EXPECT_EQ(boxes.calls().back().message, "Restored: 1");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(own.table()->shown_count(), 1);

    own.table()->selection_set({b});
    boxes.expect(DialogCall::YesNo, "Delete Permanently").answer_with(false);
    own.delete_selected();
    EXPECT_EQ(boxes.calls().back().message,
              "Permanently delete 1 selected problem(s)?\n\nThis cannot be undone from Trash.");
    // After the answer No all three rows are still there, counting the trashed one.
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem"), QStringList{"3"});

    boxes.expect(DialogCall::YesNo, "Empty Trash").answer_with(true);
    boxes.expect(DialogCall::Info, "Empty Trash");
    own.empty_trash();
    // The question is the last box but one, because the result box follows it. Only b is left in
    // Trash after a was restored.
    EXPECT_EQ(boxes.calls()[boxes.calls().size() - 2].message,
              "Permanently delete all 1 problem(s) in Trash?\n\nThis cannot be undone from Trash.");
    EXPECT_EQ(boxes.calls().back().message, "Permanently deleted: 1");
    // Here b's row is really gone, while the restored a and the never purged c remain.
    EXPECT_EQ(seen("SELECT problem_id FROM {problems}.problem ORDER BY 1"),
              (QStringList{QString::number(a), QString::number(c)}));
    const auto calls = boxes.calls().size();
    own.empty_trash(); // empty: asks nothing
    EXPECT_EQ(boxes.calls().size(), calls);
    delete trash;
}

TEST(TrashCells, EveryColumnOfATrashRow) {
    // The nulls carry a type, as they would from a query. A null batch or group is shown as empty
    // text but a null rating as "0". The region is turned into a label, while the type is shown as
    // stored.
    const QVariantMap row{{"problem_id", 12},
                          {"deleted_at", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))},
                          {"deletion_batch_id", QVariant(QMetaType::fromType<qlonglong>())},
                          {"region_kind", "full_board"},
                          {"problem_type", "tesuji"},
                          {"difficulty_group", QVariant(QMetaType::fromType<QString>())},
                          {"rating", QVariant(QMetaType::fromType<int>())},
                          {"sources", "Book #3; GoProblems #17"}};
    const std::pair<const char *, const char *> cases[] = {
        {"id", "12"},       {"deleted", "2024-03-05 14:07:09"},
        {"batch", ""},      {"region", "Full board"},
        {"type", "tesuji"}, {"group", ""},
        {"rating", "0"},    {"source", "Book #3; GoProblems #17"},
    };
    for (const auto &[column, text] : cases) EXPECT_EQ(trash_cell(row, column), QString::fromUtf8(text)) << column;
}

} // namespace
