/*
 * Drives the problems editor through its methods, widgets and synthesized mouse events over a
 * database filled by the rows fixture, then checks what the window shows. Most cases add rows
 * first and open the window afterwards, because the ids and page numbers they expect follow from
 * those rows. Message boxes are scripted before the step that raises them, and the virtual clock
 * moves only when a test advances it. Two cases call the static open directly with other schemas,
 * to cover the question about creating the structure.
 */
#include "eklo_core/toolkit/settings_owner.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"
#include "eklo_problems/unified_editor/unified_problems_filters.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"
#include "eklo_problems/unified_editor/tests/settings_owner_window.h"

#include <QHeaderView>
#include <QMenuBar>
#include <QTest>

using namespace eklo::problems;
using eklo::problems::testing::ProblemRow;
using eklo::problems::testing::SettingsOwnerWindow;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// TearDown runs before the members are destroyed, so the window is deleted while the clock and the
// scripted boxes still exist.
class UnifiedWindow : public eklo::problems::testing::ProblemRowsTest {
protected:
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    // Owned by the fixture while it is set. A test whose window is destroyed some other way has to
    // put this back to null, or TearDown would delete it a second time.
    UnifiedProblemsEditor *w = nullptr;

    // Expects a window, so a test of a refused opening, or one over other schemas, has to call the
    // static function itself.
    UnifiedProblemsEditor *open(QWidget *owner = nullptr) {
        w = UnifiedProblemsEditor::open(owner, params(), {}, schemas);
        EXPECT_TRUE(w);
        return w;
    }
    void TearDown() override {
        if (w) delete w;
        eklo::problems::testing::ProblemRowsTest::TearDown();
    }
    // Ids of the current page only, in the order shown, so its size is limited by the page size as
    // well as by the filters.
    QStringList ids() const {
        QStringList out;
        for (const auto &r : w->page_rows()) out << r.value("problem_id").toString();
        return out;
    }
    // Packs the paging widgets into one string. The last four digits are First, Previous, Next and
    // Last, with 1 for enabled: 0011 is the first of several pages, 1100 the last, 1111 one in
    // between.
    QString paging_state() const {
        QStringList enabled;
        for (const char *b : {"First", "Previous", "Next", "Last"})
            enabled << (w->paging_button(b)->isEnabled() ? "1" : "0");
        return w->status_text() + " | page " + w->page_field()->text() + " " + w->pages_label()->text() + " | " +
               enabled.join("");
    }
};

TEST_F(UnifiedWindow, AnEmptyDatabase) {
    open();
    EXPECT_EQ(w->windowTitle(), "Go Problems Database — Unified Structure v2");
    // No rows still count as one page, with the range 0–0 and nowhere to go.
    EXPECT_EQ(paging_state(), "Problems 0–0 of 0 | page 1 of 1 | 0000");
    QStringList menus;
    for (QAction *a : w->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus,
              (QStringList{"File", "Import", "Create Book", "Records", "Filters", "Navigation", "Tools", "Settings"}));
}

TEST_F(UnifiedWindow, PagingThroughThreePages) {
    for (int i = 0; i < 120; ++i) add_problem();
    open();
    // QComboBox sends activated for a user's choice, not for setCurrentText, so the test emits it.
    // The index passed is 0 both here and for 100 below, so the page size comes from the combo box
    // itself and not from the argument.
    w->rows_choice()->setCurrentText("50");
    emit w->rows_choice()->activated(0);
    EXPECT_EQ(paging_state(), "Problems 1–50 of 120 | page 1 of 3 | 0011");
    EXPECT_EQ(ids().first(), "120"); // newest first
    w->next_page();
    w->next_page();
    // Two steps of 50 give offset 100, which leaves the short last page of 20 rows.
    EXPECT_EQ(paging_state(), "Problems 101–120 of 120 | page 3 of 3 | 1100");
    w->next_page(); // stays on the last page
    EXPECT_EQ(paging_state(), "Problems 101–120 of 120 | page 3 of 3 | 1100");
    w->page_field()->setText("2");
    w->go_to_page();
    EXPECT_EQ(paging_state(), "Problems 51–100 of 120 | page 2 of 3 | 1111");
    // Text that is not a number leads to the first page, so the offset falls from 50 to 0 instead
    // of staying.
    w->page_field()->setText("abc");
    w->go_to_page();
    EXPECT_EQ(w->offset(), 0);
    w->last_page();
    // The offset is 100 when the size changes. The view returns to the start, and 120 rows at 100
    // a page make 2 pages.
    w->rows_choice()->setCurrentText("100");
    emit w->rows_choice()->activated(0);
    EXPECT_EQ(paging_state(), "Problems 1–100 of 120 | page 1 of 2 | 0011");
}

TEST_F(UnifiedWindow, FiltersAreCheckedBeforeTheyApply) {
    ProblemRow small;
    small.width = 19;
    small.height = 13;
    small.rating = 3100;
    add_problem();
    const qint64 wanted = add_problem(small);
    open();
    w->filters()->rating_min->setText("-5");
    // Has to be scripted before apply_filters, since the box comes up inside that call. The
    // refused value leaves the list as it was, with both rows.
    boxes.expect(DialogCall::Warning, "Filters");
    w->apply_filters();
    EXPECT_EQ(boxes.calls().back().message, "Minimum rating must be 0–3900.");
    EXPECT_EQ(ids().size(), 2);
    // The minimum is emptied before the next attempt, because a value still out of range would be
    // refused again.
    w->filters()->rating_min->clear();
    // Width comes first, so 19×13 finds the problem of width 19 and height 13 and leaves out the
    // default row.
    w->filters()->board->setText("19×13");
    w->apply_filters();
    EXPECT_EQ(ids(), QStringList{QString::number(wanted)});
    w->reset_filters();
    EXPECT_EQ(ids().size(), 2);
    EXPECT_TRUE(w->filters()->board->text().isEmpty());
}

TEST_F(UnifiedWindow, HeadingsSortTheWholeSetAndShowTheDirection) {
    // Ids follow the order of insertion: 1 has rating 1000, 2 has 3000 and 3 has 2000. Descending
    // order is therefore 2, 3, 1 and ascending order 1, 3, 2, neither of which equals the order by
    // id.
    for (int rating : {1000, 3000, 2000}) {
        ProblemRow r;
        r.rating = rating;
        add_problem(r);
    }
    open();
    const int rating_column = 7;
    // Calling the signal has the effect of a click on the heading. The first one sorts descending;
    // sort_by_heading on the same column then turns the direction round.
    w->table()->horizontalHeader()->sectionClicked(rating_column);
    EXPECT_EQ(w->sort_state().column, "rating");
    EXPECT_EQ(w->table()->model()->headerData(rating_column, Qt::Horizontal).toString(), "Rating ▼");
    EXPECT_EQ(w->table()->model()->headerData(0, Qt::Horizontal).toString(), "ID");
    EXPECT_EQ(ids(), (QStringList{"2", "3", "1"}));
    w->sort_by_heading("rating");
    EXPECT_EQ(ids(), (QStringList{"1", "3", "2"}));
    EXPECT_EQ(w->table()->model()->headerData(rating_column, Qt::Horizontal).toString(), "Rating ▲");
}

// The first click of a double-click on a five-row selection does not collapse it for the action.
TEST_F(UnifiedWindow, ADoubleClickOnASelectionKeepsItFor700Milliseconds) {
    for (int i = 0; i < 8; ++i) add_problem();
    open();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Row 6, which is clicked below, belongs to this selection; otherwise there would be nothing
    // to keep.
    const QList<qint64> five{8, 7, 6, 5, 4};
    // Which action the double-click ran, without opening its window.
    w->set_action("bulk_edit", [this] { w->set_status("bulk_edit ran"); });
    w->set_action("edit_sgf", [this] { w->set_status("edit_sgf ran"); });
    w->table()->selection_set(five);
    const QPoint on_row = w->table()->row_rect(6).center();
    // No virtual time passes between the click and the double-click, so the pair falls inside the
    // 700 milliseconds however slowly the test runs.
    QTest::mouseClick(w->table()->viewport(), Qt::LeftButton, {}, on_row);
    QTest::mouseDClick(w->table()->viewport(), Qt::LeftButton, {}, on_row);
    EXPECT_EQ(w->table()->selection().size(), 5);
    EXPECT_EQ(w->status_text(), "bulk_edit ran");

    w->table()->selection_set(five);
    QTest::mouseClick(w->table()->viewport(), Qt::LeftButton, {}, on_row);
    // One millisecond past the limit: the plain click now counts on its own, only row 6 stays
    // selected, and the action for a single problem runs.
    clock.advance(701);
    QTest::mouseDClick(w->table()->viewport(), Qt::LeftButton, {}, on_row);
    EXPECT_EQ(w->table()->selection(), QList<qint64>{6});
    EXPECT_EQ(w->status_text(), "edit_sgf ran");
    // A double-click on a heading does nothing.
    w->set_status("Ready");
    // Either of the two actions replaced above would overwrite "Ready", so an unchanged status
    // shows that neither ran.
    QTest::mouseDClick(w->table()->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(w->status_text(), "Ready");
    // The result of save is not checked, so a machine without that folder does not fail the test.
    w->grab().save("/tmp/unified_problems_editor.png");
}

TEST_F(UnifiedWindow, ContextMenuEntriesFollowTheSelectionAndTheCallback) {
    for (int i = 0; i < 3; ++i) add_problem();
    open();
    // Asking for the entries of an unselected row also selects it. An entry is a pair of its text
    // and whether it is enabled.
    auto entries = w->context_entries(2);
    EXPECT_EQ(w->selected_problem_ids(), QList<qint64>{2});
    EXPECT_EQ(entries.first(), (std::pair<QString, bool>{"Edit SGF", true}));
    QVariantMap got;
    // Registering a receiver puts the sending entry first in the context menu and in the Records
    // menu, which has index 3 in the menu bar. The id is inserted after the record is copied,
    // since the copy replaces the whole map.
    w->take_problem_request([&](qint64 id, const QVariantMap &record) {
        got = record;
        got.insert("picked", id);
    });
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->menuBar()->actions()[3]->menu()->actions().first()->text(), "Send to VedavAdaredid");
    // Row 3 is part of the selection, so the entries are for two problems: those for a single
    // problem are disabled and the bulk one is enabled.
    w->table()->selection_set({1, 3});
    entries = w->context_entries(3);
    EXPECT_EQ(entries.first(), (std::pair<QString, bool>{"Send to VedavAdaredid", false}));
    EXPECT_EQ(entries[2], (std::pair<QString, bool>{"Edit SGF", false}));
    EXPECT_EQ(entries[4], (std::pair<QString, bool>{"Bulk Edit Selected", true}));
    w->context_entries(1);
    // Sending needs exactly one problem here, and trigger does nothing on a disabled action.
    w->table()->selection_set({1});
    w->menuBar()->actions()[3]->menu()->actions().first()->trigger();
    EXPECT_EQ(got.value("picked").toLongLong(), 1);
    EXPECT_EQ(got.value("canonical_sgf").toString(), "(;SZ[19]AB[aa])");
    boxes.expect(DialogCall::Warning, "Select All & Edit");
    w->page_field()->setText("1");
    // The window does not learn of rows removed by plain SQL, hence the refresh. The page is then
    // empty, and selecting all of it ends in the scripted warning.
    exec("DELETE FROM {problems}.problem");
    w->refresh();
    for (QAction *a : w->menuBar()->actions()[3]->menu()->actions()) {
        // A menu text doubles an ampersand to show it literally, so the pair is folded back before
        // comparing.
        if (a->text().replace("&&", "&") == "Select All on Page & Edit") a->trigger();
    }
}

TEST_F(UnifiedWindow, SettingsComeFromTheOwnerAndAreSavedThroughIt) {
    SettingsOwnerWindow owner;
    // Stored widths are held within 35 to 2000, so 10 becomes 35 and 5000 becomes 2000. The text
    // "x" is no width, and that column gets 70.
    owner.map.insert("problems_column_widths", QVariantMap{{"id", 10}, {"region", 5000}, {"board", "x"}});
    owner.map.insert("problems_source_path_depth", 4);
    open(&owner);
    EXPECT_EQ(w->table()->columnWidth(0), 35);
    EXPECT_EQ(w->table()->columnWidth(1), 2000);
    EXPECT_EQ(w->table()->columnWidth(2), 70);
    EXPECT_EQ(w->source_path_depth(), 4);
    // The new depth reaches the owner's map at once, without waiting for the window to close.
    w->filters()->path_folders->setValue(6);
    EXPECT_EQ(owner.map.value("problems_source_path_depth").toInt(), 6);
    EXPECT_GE(owner.saves, 1);
    // Closing stores the widths in use, so the id column is written back as 35 and not as the 10
    // it was read from.
    w->close_window();
    EXPECT_EQ(owner.map.value("problems_column_widths").toMap().value("id").toInt(), 35);
    // The owner is a local and is gone before TearDown runs, which would otherwise delete the
    // window again.
    w = nullptr; // destroyed with its owner
}

TEST_F(UnifiedWindow, DeclinedSchemaQuestionGivesNoWindow) {
    UnifiedProblemsSchemas missing{pg.schema() + "_np", pg.schema() + "_ns", pg.schema()};
    boxes.expect(DialogCall::YesNo, "Create Database Structure").answer_with(false);
    // Answering no yields null, so w is never set and TearDown has nothing to delete.
    EXPECT_EQ(UnifiedProblemsEditor::open(nullptr, params(), {}, missing), nullptr);
}

// Yes to the question creates the schemas and opens the window at once, saying what happened.
TEST_F(UnifiedWindow, AcceptedSchemaQuestionCreatesTheStructureAndShowsTheWindow) {
    UnifiedProblemsSchemas fresh{pg.schema() + "_cp", pg.schema() + "_cs", pg.schema()};
    boxes.expect(DialogCall::YesNo, "Create Database Structure").answer_with(true);
    w = UnifiedProblemsEditor::open(nullptr, params(), {}, fresh);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->status_text(), "Created the problems and staging schemas: the database is empty.");
    // The window goes before the schemas are dropped: a transaction it still had open could hold
    // locks that make DROP SCHEMA wait.
    delete w;
    w = nullptr;
    auto c = pg.connect();
    // Keeps PostgreSQL's notices about the objects removed by CASCADE out of the test output.
    c->run("SET client_min_messages = warning");
    c->run("DROP SCHEMA IF EXISTS " + fresh.problems + " CASCADE");
    c->run("DROP SCHEMA IF EXISTS " + fresh.staging + " CASCADE");
    // DROP SCHEMA is transactional in PostgreSQL, so without the commit both schemas would remain.
    c->commit();
}

TEST_F(UnifiedWindow, ChangingThePathDepthKeepsTheChosenSource) {
    const qint64 source = add_source("arch_1", "Archive", "archive");
    // The folder is stored with forward slashes and shown with backslashes. At the initial depth
    // the label has the last two folders, b\c, and at depth 3 it has a\b\c.
    exec("UPDATE {problems}.source SET metadata = '{\"folder\": \"D:/go/a/b/c\"}'::jsonb");
    add_origin(add_problem(), source, "x.sgf");
    open();
    w->filters()->source->setCurrentIndex(1);
    w->apply_filters();
    EXPECT_EQ(w->filters()->source->currentText(), "Archive — b\\c [arch_1]");
    w->filters()->path_folders->setValue(3);
    EXPECT_EQ(w->filters()->source->currentText(), "Archive — a\\b\\c [arch_1]");
    // The label changes with the depth, so the id in the item data is what proves that the same
    // source is still chosen.
    EXPECT_EQ(w->filters()->source->currentData().toLongLong(), source);
    EXPECT_EQ(ids().size(), 1);
}

} // namespace
