// The "Create Book" menu and the problem book dialog's reads, on a unified problem database per test.
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/problem_book_dialog/problem_book_drafts.h"
#include "eklo_problems/problem_book_dialog/tests/problem_book_dialog_test_peer.h"
#include "eklo_problems/problem_book_dialog/ui/problem_answers_dialog.h"
#include "eklo_problems/problem_book_dialog/ui/problem_book_dialog.h"
#include "eklo_problems/problem_book_dialog/ui/problem_book_draft_selector.h"
#include "eklo_problems/problem_book_dialog/ui/problem_companions.h"
#include "eklo_problems/unified_editor/problem_book_actions.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/model_table.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"
#include "eklo_problems/unified_editor/tests/settings_owner_window.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace eklo::problems;
using eklo::problems::testing::ProblemRow;
using eklo::problems::testing::SettingsOwnerWindow;
using eklo::toolkit::testing::DialogCall;
namespace pb = eklo::problems::problem_book;

namespace {

// Gives the first top-level widget of class W that is not marked destroyed, or null. The mark
// matters because a closed window can stay among the top-level widgets until its deferred delete
// has run.
template <class W>
W *open_window() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<W *>(w); found && !found->is_destroyed()) return found;
    }
    return nullptr;
}

// Each test adds its rows first and then calls open() if it needs the editor. Tests that build the
// book dialog directly leave w null, and deleting a null pointer in TearDown does nothing.
class BookActions : public eklo::problems::testing::ProblemRowsTest {
protected:
    eklo::toolkit::testing::ScriptedDialogs boxes;
    SettingsOwnerWindow owner;
    UnifiedProblemsEditor *w = nullptr;

    void open() {
        w = UnifiedProblemsEditor::open(&owner, params(), {}, schemas);
        ASSERT_TRUE(w);
    }
    // The editor goes first, then the windows waiting for a deferred delete, and the database
    // fixture last, so no window outlives the data it reads.
    void TearDown() override {
        delete w;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        eklo::problems::testing::ProblemRowsTest::TearDown();
    }
    // Answers the draft selector once it shows: the row chosen, or none to cancel.
    void choose_draft_later(std::optional<int> row, QString *seen = nullptr) {
        // Must be called before the action that shows the selector. The action returns only after
        // the choice is made, so the zero timer has to be waiting already when the selector starts
        // handling events. The pointer in seen is written then and must still be valid.
        QTimer::singleShot(0, [row, seen] {
            auto *s = open_window<pb::ProblemBookDraftSelector>();
            ASSERT_NE(s, nullptr);
            if (seen) {
                // The window title comes first and then the text of each row, joined with '|', so
                // one string comparison covers the title, the rows, their order and their counts.
                QStringList lines{s->windowTitle()};
                for (int i = 0; i < s->list()->count(); ++i) lines << s->list()->item(i)->text();
                *seen = lines.join('|');
            }
            if (!row) return s->cancel();
            s->list()->setCurrentRow(*row);
            s->action_button()->click();
        });
    }
    pb::ProblemBookDialog *book_dialog() { return open_window<pb::ProblemBookDialog>(); }
};

TEST_F(BookActions, AddingTheSelectionToASavedDraft) {
    const qint64 a = add_problem(), b = add_problem(), c = add_problem();
    open();
    // An expected box is registered before the call that shows it. With nothing selected the
    // action warns and goes no further, so the missing drafts are not mentioned yet.
    boxes.expect(DialogCall::Warning, "Add to Book Draft");
    add_selected_to_problem_book_draft(*w);
    EXPECT_EQ(boxes.calls().back().message, "Select one or more problems in the main list.");
    w->table()->selection_set({c, a});
    boxes.expect(DialogCall::Info, "Add to Book Draft");
    add_selected_to_problem_book_draft(*w);
    EXPECT_EQ(boxes.calls().back().message, "There are no saved drafts. Create and save a Draft first.");

    // Neither draft is the current one yet, as DRAFT_IDS_KEY is not set. QVariantMap keeps its
    // keys sorted, so "Alpha" comes before "beta" whatever the order written here.
    owner.map[pb::DRAFTS_KEY] = QVariantMap{{"beta", QVariantList{a, 99}}, {"Alpha", QVariantList{b}}};
    QString seen;
    // Row 1 is "beta", since "Alpha" takes row 0.
    choose_draft_later(1, &seen);
    boxes.expect(DialogCall::Info, "Add to Book Draft");
    add_selected_to_problem_book_draft(*w);
    EXPECT_EQ(seen, "Add Problems to Draft|Alpha  (1 problems)|beta  (2 problems)");
    // The selection in the list's order (newest first: c, a); a was there already.
    EXPECT_EQ(boxes.calls().back().message,
              QStringLiteral("Draft: beta\nAdded: 1\nDuplicates skipped: 1\nProblems in draft: 3"));
    // New ids go after the old ones and the old order stays: {a, 99} plus the selection c, a gives
    // {a, 99, c}, which is one added, one duplicate and three in total.
    EXPECT_EQ(pb::read_problem_book_drafts(owner.map).value("beta"), (QList<qint64>{a, 99, c}));
    // The draft that was added to also becomes the current draft list.
    EXPECT_EQ(pb::_merge_problem_ids(owner.map.value(pb::DRAFT_IDS_KEY)), (QList<qint64>{a, 99, c}));
    EXPECT_GT(owner.saves, 0);
    // Cancelling the choice changes nothing.
    choose_draft_later(std::nullopt);
    add_selected_to_problem_book_draft(*w);
    EXPECT_EQ(pb::read_problem_book_drafts(owner.map).value("beta").size(), 3);
}

TEST_F(BookActions, CreateAndEditOpenTheBookDialogOnTheirLists) {
    const qint64 a = add_problem(), b = add_problem();
    open();
    boxes.expect(DialogCall::Info, "Edit Problem Book Draft");
    edit_problem_book_draft(*w);
    EXPECT_EQ(boxes.calls().back().message, "There are no saved drafts yet.");

    // Create: the current draft, then the selection, repeats dropped.
    owner.map[pb::DRAFT_IDS_KEY] = QVariantList{7, b};
    w->table()->selection_set({b, a});
    create_problem_book(*w);
    pb::ProblemBookDialog *d = book_dialog();
    ASSERT_NE(d, nullptr);
    // The draft gives 7, b. The selection in list order is b, a, of which b is a repeat, so only a
    // is appended.
    EXPECT_EQ(d->book_list().problem_ids, (QList<qint64>{7, b, a}));
    EXPECT_EQ(d->windowTitle(), "Create Problem Book");
    // Saving it names the draft in the editor's settings.
    boxes.expect(DialogCall::String, "Save Draft").answer_with("Ladders");
    d->button("Save Draft")->click();
    EXPECT_EQ(pb::read_problem_book_drafts(owner.map).value("Ladders"), (QList<qint64>{7, b, a}));
    // The dialog's settings are stored under the same name as the ids, in a map of their own.
    EXPECT_TRUE(pb::read_problem_book_draft_settings(owner.map).contains("Ladders"));
    pb::ProblemBookDialogTestPeer(*d).close();
    // Runs the deferred delete of the closed dialog now, so that the next book_dialog() can only
    // find the newly opened one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Only the older current-draft list: Edit offers "Current Draft".
    owner.map.remove(pb::DRAFTS_KEY);
    // The named drafts and their settings both go, which leaves DRAFT_IDS_KEY as the only source
    // of a draft.
    owner.map.remove(pb::DRAFT_SETTINGS_KEY);
    // Entries that are not usable ids are dropped: "x" is no number and 0 is no problem id, so the
    // selector counts one problem.
    owner.map[pb::DRAFT_IDS_KEY] = QVariantList{b, "x", 0};
    QString seen;
    choose_draft_later(0, &seen);
    edit_problem_book_draft(*w);
    EXPECT_EQ(seen, "Edit Problem Book Draft|Current Draft  (1 problems)");
    d = book_dialog();
    ASSERT_NE(d, nullptr);
    // Opened from a draft, the dialog carries the draft's name in its title, unlike the plain
    // title after Create.
    EXPECT_EQ(d->windowTitle(), "Create Problem Book - Draft: Current Draft");
    EXPECT_EQ(d->book_list().problem_ids, QList<qint64>{b});
    pb::ProblemBookDialogTestPeer(*d).close(); // saves the draft, from now on a named one
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pb::read_problem_book_drafts(owner.map).keys(), QStringList{"Current Draft"});
    // The stored map is checked as well, because the selector offered "Current Draft" above while
    // DRAFTS_KEY had no entry. This shows that closing really wrote one.
    EXPECT_TRUE(owner.map.value(pb::DRAFTS_KEY).toMap().contains("Current Draft"));
}

// Ratings are 1200 for p5, 0 for p2, 1200 for p9 and 800 for p4, which gives the sort a tie and an
// unrated problem. The stones lie in different places so that the diagrams to measure are not all
// alike.
TEST_F(BookActions, TheBookDialogSortsAndMeasuresThroughTheDatabase) {
    ProblemRow r;
    r.rating = 1200;
    const qint64 p5 = add_problem(r);
    r.rating = 0;
    const qint64 p2 = add_problem(r);
    r.rating = 1200;
    r.sgf = "(;SZ[19]AB[cq][gk])";
    const qint64 p9 = add_problem(r);
    r.rating = 800;
    r.sgf = "(;SZ[19]AB[dp]AW[kn])";
    const qint64 p4 = add_problem(r);
    pb::ProblemBookDialog *d = new pb::ProblemBookDialog(nullptr, repo.get(), {p5, p2, p9, p4});
    d->button("Apply Sort")->click();
    // Ascending gives 800, 1200, 1200 and then the unrated p2, which does not count as the lowest
    // rating.
    EXPECT_EQ(d->book_list().problem_ids, (QList<qint64>{p4, p5, p9, p2}));
    EXPECT_EQ(d->status()->text(), "Sorted 4 problems by Rating (ascending).");
    static_cast<QComboBox *>(d->control("sort_direction"))->setCurrentText("Descending");
    d->button("Apply Sort")->click();
    // Only the rated problems turn round. The tied p5 and p9 keep their order and the unrated p2
    // still comes last.
    EXPECT_EQ(d->book_list().problem_ids, (QList<qint64>{p5, p9, p4, p2}));

    // Measuring goes on after the click returns, with the button disabled meanwhile so that a
    // second run cannot start. The wait keeps handling events for at most 10 seconds, and the
    // closing box appears during it, so that box must be expected before measure() is called.
    const auto measure = [&] {
        d->button("Measure Size...")->click();
        EXPECT_TRUE(d->measuring());
        EXPECT_FALSE(d->button("Measure Size...")->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d->measuring(); }, 10000));
    };
    boxes.expect(DialogCall::YesNo, "Measure Diagram Size").answer_with(true);
    measure();
    const QString question = boxes.calls().back().message;
    EXPECT_TRUE(question.startsWith("Problems measured: 4\n\nMaximum width: ")) << question.toStdString();
    EXPECT_TRUE(question.endsWith("\n\nApply this size to Problem diagrams?"));
    // The sizes are read back from the spin boxes instead of being fixed numbers. Question, spin
    // boxes and status line must then agree on the same width and height.
    const int width = static_cast<QSpinBox *>(d->control("task_diagram_width"))->value();
    const int height = static_cast<QSpinBox *>(d->control("task_diagram_height"))->value();
    EXPECT_TRUE(question.contains(QStringLiteral("Combined size for the whole list: %1 × %2").arg(width).arg(height)));
    EXPECT_EQ(d->status()->text(), QStringLiteral("Problem diagram size set to %1 × %2.").arg(width).arg(height));
    // A problem gone since: the measurement fails naming it and the sizes stay.
    d->add_problem_ids({999999});
    boxes.expect(DialogCall::Error, "Measure Diagram Size");
    measure();
    EXPECT_EQ(boxes.calls().back().message, "Problems not found: 999999");
    EXPECT_EQ(d->status()->text(), "Diagram measurement failed.");
    EXPECT_EQ(static_cast<QSpinBox *>(d->control("task_diagram_width"))->value(), width);
    delete d;
}

TEST_F(BookActions, PickerPreviewAndEditorWindowsOfTheBookDialog) {
    // The preview delays run on this clock, so the test moves time by hand and can check the exact
    // millisecond at which an image appears.
    eklo::toolkit::VirtualScheduler clock;
    ProblemRow r;
    r.solutions = 1;
    r.sgf = "(;SZ[19]AB[dp];W[cq])";
    const qint64 first = add_problem(r);
    r.solutions = 0;
    r.sgf = "(;SZ[19]AB[pd])";
    const qint64 second = add_problem(r);
    r.sgf = "(;SZ[60]AB[aa])"; // no board to draw
    const qint64 broken = add_problem(r);
    auto *d = new pb::ProblemBookDialog(nullptr, repo.get(), {first});
    d->show();

    // The picker lists the newest problems first; adding twice adds once.
    d->button("Add...")->click();
    pb::ProblemBookPicker *p = d->picker();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->windowTitle(), "Add Problems to Book");
    EXPECT_EQ(p->table()->children(),
              (QStringList{QString::number(broken), QString::number(second), QString::number(first)}));
    EXPECT_EQ(p->status()->text(), "Shown: 3 (maximum 500)");
    boxes.expect(DialogCall::Warning, "Add Problems");
    // Nothing is selected yet, so this only warns and the book keeps its single entry.
    p->add_selected();
    EXPECT_EQ(boxes.calls().back().message, "Select one or more problems.");
    p->table()->selection_set({QString::number(second), QString::number(first)});
    p->add_selected();
    p->add_selected();
    // The book held first from the start, so only second is appended, and the repeated call
    // changes nothing.
    EXPECT_EQ(d->book_list().problem_ids, (QList<qint64>{first, second}));
    // The last call added no new entry and the status still says 2, so this number is not a count
    // of new entries.
    EXPECT_EQ(p->status()->text(), "Added to book: 2");
    // Two rows selected: no preview; one row: its images 80 ms later.
    clock.advance(80);
    EXPECT_EQ(p->position()->text(), "Select one problem to preview");
    p->table()->selection_set({QString::number(second)});
    // The delay counts from the latest selection: after 79 ms the old text still stands, and the
    // 80th millisecond draws the board.
    clock.advance(79);
    EXPECT_EQ(p->position()->text(), "Select one problem to preview");
    clock.advance(1);
    EXPECT_FALSE(p->position()->pixmap().isNull());
    // The row was added with no solutions, so there is a position image but only text in place of
    // the solution.
    EXPECT_EQ(p->solution()->text(), "No solution");
    p->search()->setText(QString::number(first));
    p->refresh();
    p->close_picker();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // One entry selected in the list: the single preview window 80 ms later, switched, not doubled.
    d->listbox()->item(0)->setSelected(true);
    clock.advance(80);
    pb::ProblemDiagramPreview *preview = d->preview_window();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Problem #%1 - Preview").arg(first));
    // The first problem has a solution, the move W[cq], so its second image is drawn too.
    EXPECT_FALSE(preview->solution()->pixmap().isNull());
    // Cleared first so that item 1 is the only selected entry, as the preview is for a single one.
    d->listbox()->clearSelection();
    d->listbox()->item(1)->setSelected(true);
    clock.advance(80);
    EXPECT_EQ(d->preview_window(), preview);
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Problem #%1 - Preview").arg(second));
    // Called directly, without the 80 ms delay. The error goes into the position label, and the
    // solution label is emptied so that nothing of the previous problem stays beside it.
    preview->update_problem(broken);
    EXPECT_TRUE(preview->position()->text().startsWith("Cannot render:\n"))
        << preview->position()->text().toStdString();
    EXPECT_TRUE(preview->solution()->text().isEmpty());

    // The editor opener: a missing problem is named; a found one opens attached to it.
    boxes.expect(DialogCall::Error, "Edit SGF");
    EXPECT_EQ(pb::_open_problem_in_editor(d, repo.get(), 999999), nullptr);
    EXPECT_EQ(boxes.calls().back().message, "Problem #999999 was not found.");
    eklo::problems::input::VedavAdaredidWindow *editor = pb::_open_problem_in_editor(d, repo.get(), first);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(window_peer(editor).problem_db_problem_id(), first);
    // The single child of the root is the move W[cq], so the stored solution was loaded along with
    // the position.
    EXPECT_EQ(editor->editor().root_node->children.size(), 1u);
    delete editor;
    pb::ProblemBookDialogTestPeer(*d).close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(BookActions, TheAnswerDialogsChoiceReplacesTheEntrysAnswers) {
    ProblemRow r;
    // Three variations with one first move each, so the dialog has answers 1, 2 and 3 to offer.
    r.sgf = "(;SZ[19]AB[ap](;B[bq])(;B[cq])(;B[dq]))";
    const qint64 id = add_problem(r);
    // The dialog takes an id that has no row. The problem is only reported once its answers are
    // asked for.
    auto *d = new pb::ProblemBookDialog(nullptr, repo.get(), {id, 999999});
    d->show();
    d->listbox()->item(0)->setSelected(true);
    // Queued before the click, because the click returns only when the answers dialog has closed.
    QTimer::singleShot(0, [] {
        auto *a = open_window<pb::ProblemAnswersDialog>();
        ASSERT_NE(a, nullptr);
        // Only answer 3 is switched. The entry then shows 1 and 3, so answer 1 was included from
        // the start and answer 2 was not.
        a->highlight({3});
        a->include_exclude();
        a->ok();
    });
    d->button("Answers...")->click();
    EXPECT_EQ(d->listbox()->item(0)->text(), QStringLiteral("1. Problem DB #%1  [answers: 1, 3]").arg(id));
    // The entry's text is rewritten without losing the selection, so the user can go on with the
    // same entry.
    EXPECT_EQ(d->selected_positions(), QList<int>{0});
    d->listbox()->clearSelection();
    d->listbox()->item(1)->setSelected(true);
    boxes.expect(DialogCall::Error, "Answers");
    d->button("Answers...")->click();
    EXPECT_EQ(boxes.calls().back().message, "Problem #999999 was not found.");
    delete d;
}

} // namespace
