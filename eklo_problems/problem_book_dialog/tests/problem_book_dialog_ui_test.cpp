// The problem book dialog offscreen: its options, the book list's operations and the named draft.
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/problem_book_dialog/tests/problem_book_dialog_test_peer.h"
#include "eklo_problems/problem_book_dialog/ui/problem_answers_dialog.h"
#include "eklo_problems/problem_book_dialog/ui/problem_book_dialog.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/problem_book_dialog/draft_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace eklo::problems::problem_book;
using eklo::toolkit::testing::DialogCall;

namespace {

// What one call of the save callback received, with the options already turned into their stored
// form.
struct Saved {
    QString name;
    QList<qint64> ids;
    QVariantMap settings;
};

// Opens the dialog with callbacks that record what it reports and saves, and with message boxes
// answered from a script. A test that closes the dialog itself must deliver the deferred deletion
// and then clear d, or TearDown would delete the dialog twice.
struct BookDialog : ::testing::Test {
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QList<QList<qint64>> reported;
    QList<Saved> saved;
    ProblemBookDialog *d = nullptr;

    // Settings that are no map leave the dialog with the options that come with its arguments.
    // Without storage the save callback stays unset, which the dialog treats as a window that
    // cannot save.
    ProblemBookDialog *open(const QVariantList &ids, std::optional<QString> name = std::nullopt, QVariant settings = {},
                            QStringList names = {}, bool storage = true) {
        ProblemBookDialogArgs args;
        args.on_draft_change = [this](const QList<qint64> &l) { reported << l; };
        if (storage) {
            args.on_save_draft = [this](const QString &n, const QList<qint64> &l, const DraftSettings &s) {
                saved << Saved{n, l, s.to_json()};
            };
        }
        args.draft_name = name;
        args.draft_names = names;
        if (settings.typeId() == QMetaType::QVariantMap)
            args.draft_settings = DraftSettings::from_json(settings.toMap());
        d = new ProblemBookDialog(nullptr, nullptr, ids, args);
        d->show();
        return d;
    }
    void TearDown() override {
        delete d;
        // No event loop runs in these tests, so pending deleteLater requests have to be delivered
        // by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <class W>
    W *c(const char *key) const {
        // The cast is unchecked: W has to be the real type of the control stored under that key.
        return static_cast<W *>(d->control(key));
    }
    void select(std::initializer_list<int> rows) {
        // Cleared first, so the given rows are the whole selection and not an addition to it.
        d->listbox()->clearSelection();
        for (int r : rows) d->listbox()->item(r)->setSelected(true);
    }
    QList<qint64> ids() const { return d->book_list().problem_ids; }
};

TEST_F(BookDialog, OpensWithItsListReportedAndTheDraftsOptions) {
    // The repeated 7 is dropped and the text "5" becomes a number, which leaves three problems.
    open({7, 3, 7, "5"}, std::nullopt,
         QVariantMap{{"solution_policy", "fixed"},
                     {"task_diagram_area", "Full board"},
                     {"task_diagram_width", 13},
                     {"task_diagram_height", 9}});
    EXPECT_EQ(ids(), (QList<qint64>{7, 3, 5}));
    // Opening reports the merged list exactly once, before any change by the user.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.front(), (QList<qint64>{7, 3, 5}));
    EXPECT_EQ(d->windowTitle(), "Create Problem Book");
    EXPECT_EQ(d->status()->text(), "Selected problems: 3");
    EXPECT_EQ(d->listbox()->item(0)->text(), "1. Problem DB #7  [answers: 1]");
    // The policy code is shown as its label; only its controls are enabled.
    EXPECT_EQ(c<QComboBox>("solution_policy")->currentText(), "Same number for every problem");
    // Under the fixed policy the number of answers can be edited, while choosing answers per
    // problem cannot.
    EXPECT_TRUE(d->control("fixed_solutions")->isEnabled());
    EXPECT_FALSE(d->button("Answers...")->isEnabled());
    // The area rule waits for a choice: the stored size stays, both spin boxes enabled.
    EXPECT_EQ(c<QSpinBox>("task_diagram_width")->value(), 13);
    EXPECT_EQ(c<QSpinBox>("task_diagram_height")->value(), 9);
    EXPECT_TRUE(d->control("task_diagram_width")->isEnabled());
    // Qt emits activated only for a choice made by the user, so the test emits it itself. The
    // stored 13 × 9 then gives way to the size that belongs to a full board.
    emit c<QComboBox>("task_diagram_area")->activated(2);
    EXPECT_EQ(c<QSpinBox>("task_diagram_width")->value(), 19);
    EXPECT_FALSE(d->control("task_diagram_height")->isEnabled());
    c<QComboBox>("solution_diagram_area")->setCurrentText("Side - bottom");
    // The text is set before the signal, so a handler that reads the combo box finds the new area.
    emit c<QComboBox>("solution_diagram_area")->activated(1);
    EXPECT_EQ(c<QSpinBox>("solution_diagram_width")->value(), 19);
    // A side area fixes the width at 19 and leaves the height, set to 8, open to change.
    EXPECT_EQ(c<QSpinBox>("solution_diagram_height")->value(), 8);
    EXPECT_FALSE(d->control("solution_diagram_width")->isEnabled());
    EXPECT_TRUE(d->control("solution_diagram_height")->isEnabled());
    // A6 sets its default grids.
    c<QComboBox>("page_format")->setCurrentText("A6");
    // Choosing a page format overwrites all four grid numbers, here with 3 × 1 for tasks and 2 × 1
    // for solutions.
    emit c<QComboBox>("page_format")->activated(2);
    EXPECT_EQ((QList<int>{c<QSpinBox>("task_rows")->value(), c<QSpinBox>("task_columns")->value(),
                          c<QSpinBox>("solution_rows")->value(), c<QSpinBox>("solution_columns")->value()}),
              (QList<int>{3, 1, 2, 1}));
    // The second language follows "Bilingual book".
    EXPECT_FALSE(d->control("secondary_language")->isEnabled());
    // No signal is emitted by hand here, because QCheckBox also signals a change made from code.
    c<QCheckBox>("bilingual")->setChecked(true);
    EXPECT_TRUE(d->control("secondary_title")->isEnabled());
    // The record holds every key, the labels as shown.
    const QVariantMap record = ProblemBookDialogTestPeer(*d).draft_settings().to_json();
    EXPECT_EQ(record.size(), 37);
    EXPECT_EQ(record.value("solution_policy"), "Same number for every problem");
    // The 3 came from the A6 grid, so the record reflects the controls as they stand now, not the
    // settings passed in.
    EXPECT_EQ(record.value("task_rows"), 3);
}

TEST_F(BookDialog, TheWheelAnywhereScrollsTheOptionsOneUnitPerEvent) {
    open({7, 3});
    // The window is kept small so that the options do not fit and the area has something to
    // scroll; the events processed next let the layout and the scroll bar's range settle.
    d->resize(700, 480);
    QApplication::processEvents();
    auto *rows = c<QSpinBox>("task_rows");
    QScrollArea *area = nullptr;
    // Picks the area that holds the spin box, since the search covers every scroll area in the
    // dialog.
    for (auto *a : d->findChildren<QScrollArea *>())
        if (a->widget() && a->widget()->isAncestorOf(rows)) area = a;
    ASSERT_NE(area, nullptr);
    QScrollBar *bar = area->verticalScrollBar();
    // Requires more room than the cases use; otherwise a step cut short at the end of the range
    // would look like a wrong distance.
    ASSERT_GT(bar->maximum(), 3 * bar->singleStep());
    const int unit = bar->singleStep(), value = rows->value();
    const auto wheel = [](QWidget *on, int delta) {
        // Only the angle delta is set and the pixel delta is null, as with an ordinary mouse
        // wheel.
        QWheelEvent e(QPointF(2, 2), on->mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(on, &e);
    };
    struct Case {
        QWidget *on;
        int delta, moved;
    };
    // Down twice over a spin box (one unit each, whatever the delta), up over the footer's status.
    const Case cases[] = {{rows, -120, unit}, {rows, -360, unit}, {d->status(), 240, -unit}, {d->status(), 0, 0}};
    // The scroll position carries over from case to case: the two steps down make the room that
    // the step up needs.
    for (const Case &k : cases) {
        const int before = bar->value();
        wheel(k.on, k.delta);
        EXPECT_EQ(bar->value() - before, k.moved) << k.delta;
    }
    // The wheel over the spin box must scroll the page and leave the number in the box alone.
    EXPECT_EQ(rows->value(), value);
}

TEST_F(BookDialog, TheListsButtonsMoveRemoveAndRenumber) {
    open({11, 12, 13, 14});
    // Rows 2 and 3 hold 13 and 14. They move up past 12 together, and the selection follows them
    // to rows 1 and 2.
    select({2, 3});
    d->button("Up")->click();
    EXPECT_EQ(ids(), (QList<qint64>{11, 13, 14, 12}));
    EXPECT_EQ(d->selected_positions(), (QList<int>{1, 2}));
    select({0, 1});
    d->button("Up")->click();
    // A block that already touches the top does not move, and its two entries do not swap places.
    EXPECT_EQ(ids(), (QList<qint64>{11, 13, 14, 12}));
    EXPECT_EQ(d->selected_positions(), (QList<int>{0, 1}));
    select({3});
    d->button("Top")->click();
    EXPECT_EQ(ids(), (QList<qint64>{12, 11, 13, 14}));
    // Move to... needs exactly one entry, then asks the position.
    select({0, 1});
    // The box is announced before the click, because the handler opens it and needs its answer
    // while the click is still running.
    boxes.expect(DialogCall::Warning, "Move Problem");
    d->button("Move to...")->click();
    select({0});
    // The position asked for is one-based: 4 sends problem 12 from the first row to the end.
    boxes.expect(DialogCall::Integer, "Move Problem").answer_with(4);
    d->button("Move to...")->click();
    EXPECT_EQ(ids(), (QList<qint64>{11, 13, 14, 12}));
    EXPECT_EQ(boxes.calls().back().message, "New position (1-4):");
    // Renumbering follows "First problem number:".
    c<QSpinBox>("start_number")->setValue(101);
    EXPECT_EQ(d->listbox()->item(0)->text(), "101. Problem DB #11  [answers: 1]");
    // Of the three ids only the first 3 is new. The second 3 and the 11 already in the list are
    // the two duplicates in the status text.
    d->add_problem_ids({3, 3, 11});
    EXPECT_EQ(d->status()->text(), "Selected problems: 5; added: 1; duplicates skipped: 2");
    // The added entry becomes the selection, so the Remove that follows takes out exactly that
    // one.
    EXPECT_EQ(d->selected_positions(), QList<int>{4});
    d->button("Remove")->click();
    EXPECT_EQ(ids(), (QList<qint64>{11, 13, 14, 12}));
    boxes.expect(DialogCall::YesNo, "Clear Problem List").answer_with(false);
    d->button("Clear list")->click();
    // Answering no must leave the list as it was.
    EXPECT_EQ(ids().size(), 4);
    boxes.expect(DialogCall::YesNo, "Clear Problem List").answer_with(true);
    d->button("Clear list")->click();
    EXPECT_TRUE(ids().isEmpty());
    // Each change was reported.
    EXPECT_TRUE(reported.back().isEmpty());
    // The companion windows need one entry; sorting one entry or none does nothing.
    boxes.expect(DialogCall::Warning, "Details");
    // The list is empty from here on, so these buttons meet a window with nothing selected.
    d->button("Details")->click();
    EXPECT_EQ(boxes.calls().back().message, "Select exactly one problem in the book list.");
    // The status text serves as the witness: a sort that had run would be expected to change it.
    const QString before = d->status()->text();
    d->button("Apply Sort")->click();
    EXPECT_EQ(d->status()->text(), before);
    boxes.expect(DialogCall::Warning, "Measure Diagram Size");
    d->button("Measure Size...")->click();
    EXPECT_EQ(boxes.calls().back().message, "The Draft is empty.");
}

TEST_F(BookDialog, SavingAndPersistingTheNamedDraft) {
    open({4, 2}, std::nullopt, {}, {"Ladders", "Nets"});
    // The name proposed is the book title; another draft's name asks first.
    c<QLineEdit>("title")->setText("  Tesuji ");
    boxes.expect(DialogCall::String, "Save Draft").answer_with(" Nets ");
    // Two boxes come up in one click: the name, trimmed to "Nets", matches an existing draft and
    // leads to the question. Refusing it ends the save.
    boxes.expect(DialogCall::YesNo, "Save Draft").answer_with(false);
    d->button("Save Draft")->click();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(boxes.calls()[1].message, "Draft 'Nets' already exists. Replace it?");
    boxes.expect(DialogCall::String, "Save Draft").answer_with("   ");
    // A name of blanks alone trims to nothing, so a warning follows and the callback is not
    // called.
    boxes.expect(DialogCall::Warning, "Save Draft");
    d->button("Save Draft")->click();
    EXPECT_EQ(boxes.calls().back().message, "Draft name is required.");
    boxes.expect(DialogCall::String, "Save Draft").answer_with("Tesuji");
    d->button("Save Draft")->click();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].name, "Tesuji");
    EXPECT_EQ(saved[0].ids, (QList<qint64>{4, 2}));
    // The title goes into the record exactly as typed, blanks included.
    EXPECT_EQ(saved[0].settings.value("title"), "  Tesuji ");
    EXPECT_EQ(d->windowTitle(), "Create Problem Book - Draft: Tesuji");
    EXPECT_EQ(d->status()->text(), "Draft 'Tesuji' saved: 2 problems");
    // Calls are counted from the start of the test: name, question, name, warning, and then this
    // fifth box, which asks for the name.
    EXPECT_EQ(boxes.calls()[4].message, "Draft name:");
    // Its own name again: no question.
    boxes.expect(DialogCall::String, "Save Draft").answer_with("Tesuji");
    d->button("Save Draft")->click();
    // No question was announced for this save, since the draft being replaced is the one already
    // open.
    EXPECT_EQ(saved.size(), 2);
    // Closing saves the named draft without asking.
    d->button("Cancel")->click();
    EXPECT_EQ(saved.size(), 3);
    // Has to be read before the deferred deletion below is delivered, because that frees the
    // dialog.
    EXPECT_TRUE(d->is_destroyed());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d = nullptr;
}

// Keys a later version wrote into the draft go back with it when the dialog saves the draft.
TEST_F(BookDialog, SavingADraftKeepsTheKeysItDoesNotKnow) {
    // The name is given on opening, so closing can save without asking for one.
    open({4}, QString("Tesuji"), QVariantMap{{"title", "T"}, {"future_option", QVariantMap{{"depth", 3}}}});
    c<QLineEdit>("title")->setText("Tesuji");
    d->button("Cancel")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d = nullptr;
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].settings.value("title"), "Tesuji");
    EXPECT_EQ(saved[0].settings.value("future_option"), (QVariantMap{{"depth", 3}}));
    // The 37 known keys and the one that was only carried along.
    EXPECT_EQ(saved[0].settings.size(), 38);
}

TEST_F(BookDialog, AWindowWithoutStorageOrNameSavesNothing) {
    // With the storage missing, the button explains itself in a warning and asks for no name.
    open({1}, std::nullopt, {}, {}, false);
    boxes.expect(DialogCall::Warning, "Save Draft");
    d->button("Save Draft")->click();
    EXPECT_EQ(boxes.calls().back().message, "Draft storage is unavailable in this window.");
    // Closing is silent here: no box is announced, and nothing is saved.
    ProblemBookDialogTestPeer(*d).close();
    EXPECT_TRUE(saved.isEmpty());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d = nullptr;
}

} // namespace

namespace {

// Runs the dialog once for each way of leaving it. Cancel and the title bar both give an empty
// result, so the caller cannot tell them apart.
TEST(SolutionShortage, ListsTheProblemsAndAnswersWithTheChosenButton) {
    const QJsonArray shortages{QJsonObject{{"problem_id", 7}, {"available", 1}, {"required", 2}},
                               QJsonObject{{"problem_id", 12}, {"available", 0}, {"required", 2}}};
    struct Case {
        QString button;
        std::optional<QString> result;
    };
    // The empty button text stands for closing by the title bar.
    for (const Case &c : {Case{"Continue", QString("continue")}, Case{"Edit Problems", QString("edit")},
                          Case{"Cancel", std::nullopt}, Case{"", std::nullopt}}) {
        auto *d = new SolutionShortageDialog(nullptr, shortages);
        EXPECT_EQ(d->windowTitle(), "Not Enough Answers");
        EXPECT_EQ(d->lines()->toPlainText(),
                  "Problem #7: 1 available, 2 required\nProblem #12: 0 available, 2 required");
        // Starts with a value that no case expects, so a dialog that never signals its closing
        // fails the test, even where an empty result is right.
        std::optional<QString> result = QString("unset");
        // The result is fetched while the signal is delivered, when the dialog is sure to exist
        // still.
        QObject::connect(d, &eklo::toolkit::TopWindow::closed, [&] { result = d->result(); });
        if (c.button.isEmpty()) d->close(); // the title bar
        for (QPushButton *b : d->findChildren<QPushButton *>()) {
            if (b->text() == c.button) b->click();
        }
        EXPECT_EQ(result, c.result) << c.button.toStdString();
        // Frees this round's dialog before the next one is made.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

namespace {

// Opens the answers dialog on a single problem given as SGF text, with the default book options.
// Its TearDown differs from the one above in that a closed dialog is left to its deferred deletion
// and only an open one is deleted directly.
struct Answers : ::testing::Test {
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    ProblemAnswersDialog *d = nullptr;

    ProblemAnswersDialog *open(const QString &sgf) {
        eklo::book::problem_book::ProblemSnapshot p;
        p.problem_id = 12;
        p.canonical_sgf = sgf;
        d = new ProblemAnswersDialog(nullptr, p, book_options_from_record(DraftSettings::defaults()));
        d->show();
        return d;
    }
    void TearDown() override {
        // This check reads the dialog, so it must come before the pending deletions are delivered.
        if (d && !d->is_destroyed()) delete d;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QStringList rows() const {
        QStringList out;
        // Joins a row's cells with "|", so tests can compare its first or last cells without
        // knowing the columns between.
        for (const QString &iid : d->table()->children()) out << d->table()->values(iid).join('|');
        return out;
    }
    std::optional<AnswersResult> press_ok() {
        std::optional<AnswersResult> result;
        QObject::connect(d, &eklo::toolkit::TopWindow::closed, [&] { result = d->result(); });
        d->ok();
        return result;
    }
};

TEST_F(Answers, AnswerOneIsTheCorrectBranchAndTheOthersAreChosenAroundIt) {
    // The third of five branches carries the comment "Correct", so it becomes Answer 1 although it
    // is not first in the file.
    open("(;SZ[19]AB[ap](;B[bq])(;B[cq])(;B[dq]C[Correct])(;B[ar])(;B[br]))");
    EXPECT_EQ(d->windowTitle(), "Problem #12 - Answers");
    EXPECT_EQ(d->intro()->text(), "Answer 1 uses SGF Var 3. Select any additional SGF branches needed in the book.");
    EXPECT_EQ(d->highlighted(), QList<int>{3});
    ASSERT_EQ(rows().size(), 5);
    EXPECT_TRUE(rows()[2].startsWith("#3|Yes|")) << rows()[2].toStdString();
    EXPECT_TRUE(rows()[0].startsWith("#1||")) << rows()[0].toStdString();
    d->include_exclude(); // Answer 1 cannot be excluded
    EXPECT_TRUE(rows()[2].startsWith("#3|Yes|"));
    // Highlighting takes branch numbers from 1, whereas rows() counts from 0: branches 1 and 5 are
    // rows 0 and 4.
    d->highlight({1, 5});
    d->include_exclude();
    EXPECT_TRUE(rows()[0].startsWith("#1|Yes|"));
    EXPECT_TRUE(rows()[4].startsWith("#5|Yes|"));
    // A full-board area for #5: its size is the board and it always fits.
    d->highlight({5});
    d->area()->setCurrentText("Full board");
    // Choosing the area changes no row by itself; applying it writes it to the highlighted
    // answers, and the highlight stays.
    d->apply_to_highlighted();
    EXPECT_TRUE(rows()[4].endsWith("|Full board: board|OK")) << rows()[4].toStdString();
    EXPECT_EQ(d->highlighted(), QList<int>{5});
    const auto result = press_ok();
    ASSERT_TRUE(result);
    // The correct branch leads, followed by the added ones in branch order.
    EXPECT_EQ(result->first, (QList<int>{3, 1, 5}));
    // Only branch 5 was given an area of its own, so it alone has an entry, keyed by problem id
    // and branch number.
    EXPECT_EQ(result->second.keys(), QStringList{"12:5"});
    // The result carries the area's code, not the label picked in the combo box.
    EXPECT_EQ(result->second.value("12:5").value("area"), "full_board");
}

TEST_F(Answers, AnAnswerOutsideItsAreaIsExpandedOrTheDialogStaysOpen) {
    // Neither branch is marked correct, so the first one is Answer 1. The second plays far across
    // the board from the stone and does not fit the area.
    open("(;SZ[19]AB[ap](;B[bq])(;B[oe]))");
    d->highlight({2});
    d->include_exclude();
    ASSERT_TRUE(rows()[1].endsWith("|Needs expansion")) << rows()[1].toStdString();
    boxes.expect(DialogCall::YesNo, "Answers Outside PDF Area").answer_with(false);
    // Refusing the expansion leaves the dialog open, so there is no result yet and the answers can
    // still be changed.
    EXPECT_FALSE(press_ok());
    EXPECT_FALSE(d->is_destroyed());
    EXPECT_EQ(boxes.calls().back().message, "Answers #2 do not fit their PDF areas. Expand only these diagrams now?");
    // Pressing OK again raises the same question, because the refusal changed nothing.
    boxes.expect(DialogCall::YesNo, "Answers Outside PDF Area").answer_with(true);
    const auto result = press_ok();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->first, (QList<int>{1, 2}));
    const QVariantMap area = result->second.value("12:2");
    // Checks only that the expanded area covers more than 64 points, not its exact shape.
    EXPECT_GT(area.value("width").toInt() * area.value("height").toInt(), 64);
    // A plain problem has one answer.
    d = nullptr;
    // Without branches the main line itself counts as the one answer, already included.
    open("(;SZ[19]AB[ap];B[bq])");
    EXPECT_EQ(rows().size(), 1);
    EXPECT_TRUE(rows()[0].startsWith("#1|Yes|"));
    d->cancel();
    // Cancelling leaves the result empty, even though an answer was included.
    EXPECT_FALSE(d->result());
}

} // namespace
