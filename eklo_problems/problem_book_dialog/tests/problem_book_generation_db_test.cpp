// The generation run of the problem book dialog, on a bookshelf schema and a problem database of
// three problems with two answers each.
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/problem_book_dialog/ui/problem_book_dialog.h"
#include "eklo_problems/problem_book_dialog/ui/problem_companions.h"
#include "eklo_problems/unified_editor/problem_view_dialog.h"

#include "eklo_book/problem_book/tests/problem_book_db_fixture.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace eklo::problems::problem_book;
using eklo::toolkit::testing::DialogCall;

namespace {

// Fixture that opens the dialog on the test database and answers its message boxes from a script.
// A test sets the controls, clicks a button and then waits, because a run goes on after the click
// has returned.
class GenerationRun : public eklo::book::problem_book::testing::ProblemBookDbTest {
protected:
    eklo::toolkit::testing::ScriptedDialogs boxes;
    // A guarded pointer: it turns null when the dialog is deleted, which a successful run may do
    // by closing the dialog. Check it before use after wait_run.
    QPointer<ProblemBookDialog> d;

    ProblemBookDialog *open(const QVariantList &ids) {
        d = new ProblemBookDialog(nullptr, repo.get(), ids);
        // Books are written to the fixture's output folder, so a run leaves nothing in the user's
        // own folders.
        static_cast<QLineEdit *>(d->control("output_dir"))->setText(out.path());
        d->show();
        return d;
    }
    // The order matters: the opener goes first, then the dialog, and the base class last, since
    // the dialog holds a bare pointer to the repository.
    void TearDown() override {
        // The openers set by the tests capture local variables by reference, and the setting
        // outlives the test body. Clearing it keeps a later call from reaching variables that no
        // longer exist.
        set_problem_book_opener({});
        delete d.data();
        // Windows closed with deleteLater are destroyed only when this event is delivered. Sending
        // it here removes them while the repository still exists.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProblemBookDbTest::TearDown();
    }
    // Ends when the run has finished or the dialog is gone, and fails after 30 seconds. The null
    // check comes first because a finished run may delete the dialog.
    void wait_run() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !d || !d->working(); }, 30000));
    }
};

TEST_F(GenerationRun, RefusedBeforeAnythingRuns) {
    open({});
    // Each expected box is registered before the click, since the refusal is shown while the click
    // is being handled.
    boxes.expect(DialogCall::Warning, "Create Problem Book");
    d->button("Create and open in Zada Du Dava")->click();
    EXPECT_EQ(boxes.calls().back().message, "The problem list is empty.");
    d->add_problem_ids({101});
    // The languages stay as the dialog opened them, so ticking this box is enough to make the
    // primary and secondary language clash. One problem was added first because an empty list is
    // refused earlier.
    static_cast<QCheckBox *>(d->control("bilingual"))->setChecked(true);
    boxes.expect(DialogCall::Error, "Create Problem Book");
    d->button("Create and open in Zada Du Dava")->click();
    EXPECT_EQ(boxes.calls().back().message, "Primary and secondary languages must be different.");
    EXPECT_FALSE(d->working());
}

TEST_F(GenerationRun, TooFewAnswersAskAndCancelLeavesTheOptions) {
    open({101, 102});
    static_cast<QComboBox *>(d->control("solution_policy"))->setCurrentText("Same number for every problem");
    // Every problem in the fixture has two answers, so asking for three makes each of them short
    // by one.
    static_cast<QSpinBox *>(d->control("fixed_solutions"))->setValue(3);
    QStringList seen;
    QTimer poll;
    // The shortage question is a window of its own and not one of the scripted boxes. A timer
    // therefore looks for it among the top-level windows while the run waits for an answer.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *s = qobject_cast<SolutionShortageDialog *>(w);
            // A closed dialog can still be listed until its deferred deletion, so without this
            // check a later tick could record the same question twice.
            if (!s || s->is_destroyed()) continue;
            seen << s->lines()->toPlainText();
            // An empty choice stands for cancelling the question.
            s->choose(std::nullopt);
        }
    });
    poll.start(5);
    d->button("Create and open in Zada Du Dava")->click();
    // The click returns while the run is still going, and the button stays disabled so that a
    // second run cannot start beside it.
    EXPECT_TRUE(d->working());
    EXPECT_FALSE(d->button("Create and open in Zada Du Dava")->isEnabled());
    wait_run();
    // A list with a single entry proves that both short problems were reported together in one
    // question.
    EXPECT_EQ(seen, QStringList{"Problem #101: 2 available, 3 required\nProblem #102: 2 available, 3 required"});
    EXPECT_EQ(d->status()->text(), "Generation cancelled: answer count was not changed.");
    EXPECT_TRUE(d->button("Create and open in Zada Du Dava")->isEnabled());
    // Cancelling must leave the options as the user set them, not switch to the answers that are
    // available.
    EXPECT_EQ(static_cast<QComboBox *>(d->control("solution_policy"))->currentText(), "Same number for every problem");
}

TEST_F(GenerationRun, ABookIsCreatedAndOpenedAndTheDialogCloses) {
    open({102, 101});
    static_cast<QComboBox *>(d->control("language"))->setCurrentText("en");
    static_cast<QLineEdit *>(d->control("title"))->setText("Run test");
    QString opened;
    qint64 opened_id = 0;
    // Takes the place of the real viewer and records what it would have been given, so the
    // message, the file and the database row can be compared with the same book.
    set_problem_book_opener([&](QWidget *, const QString &pdf, qint64 id) {
        opened = pdf;
        opened_id = id;
    });
    boxes.allow_messages();
    d->button("Create and open in Zada Du Dava")->click();
    wait_run();
    ASSERT_FALSE(boxes.calls().empty());
    const auto &info = boxes.calls().back();
    EXPECT_EQ(info.title, "Create Problem Book");
    EXPECT_TRUE(
        info.message.startsWith(QStringLiteral("Book #%1 was created.\n\nPDF: %2\nPages: ").arg(opened_id).arg(opened)))
        << info.message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(opened));
    // The dialog closes itself after success. Depending on whether the deferred deletion has run,
    // it is either gone or only marked as destroyed.
    EXPECT_TRUE(d.isNull() || d->is_destroyed());
    EXPECT_EQ(seen("SELECT count(*) FROM {b}.books WHERE book_id = ?", {opened_id}), QStringList{"1"});
}

// The translation service failing when no field waits for a translation is no reason to ask
// whether to use the source text for the remaining fields: none remain.
TEST_F(GenerationRun, AFailedTranslationWithNothingLeftToTranslateAsksNothing) {
    open({101});
    // The problems have no Ukrainian texts: nothing waits for a translation into English.
    static_cast<QComboBox *>(d->control("language"))->setCurrentText("en");
    static_cast<QComboBox *>(d->control("source_language"))->setCurrentText("uk");
    // A combo box that is not editable ignores a text it does not list. Without this check the
    // test could pass with another source language and prove nothing.
    ASSERT_EQ(static_cast<QComboBox *>(d->control("source_language"))->currentText(), "uk");
    static_cast<QCheckBox *>(d->control("machine_translate"))->setChecked(true);
    d->set_translator_factory(
        [](const QString &, const QString &) -> std::unique_ptr<eklo::book::problem_book::TextTranslator> {
            // The factory itself fails, so no translator exists at all during this run.
            throw eklo::core::RuntimeError("no translation key");
        });
    qint64 opened_id = 0;
    set_problem_book_opener([&](QWidget *, const QString &, qint64 id) { opened_id = id; });
    boxes.allow_messages();
    d->button("Create and open in Zada Du Dava")->click();
    wait_run();
    // Messages are allowed here, so each one shown is checked by its title; an unwanted question
    // would not fail the test by itself.
    for (const auto &call : boxes.calls())
        EXPECT_NE(call.title, "Incomplete Translation") << call.message.toStdString();
    // A book id other than 0 shows that the run went on to a finished book in spite of the failed
    // translator.
    EXPECT_NE(opened_id, 0);
}

TEST_F(GenerationRun, ContinuingWithTheAvailableAnswersAndExpandedAreasIsSavedInTheDraft) {
    QList<QVariantMap> saved;
    ProblemBookDialogArgs args;
    // Keeps the settings of every save, so the test can look at the last one after the dialog has
    // closed.
    args.on_save_draft = [&](const QString &, const QList<qint64> &, const DraftSettings &s) { saved << s.to_json(); };
    args.draft_name = QStringLiteral("Run");
    d = new ProblemBookDialog(nullptr, repo.get(), {101, 103}, args);
    static_cast<QLineEdit *>(d->control("output_dir"))->setText(out.path());
    static_cast<QComboBox *>(d->control("language"))->setCurrentText("en");
    static_cast<QComboBox *>(d->control("solution_policy"))->setCurrentText("Same number for every problem");
    static_cast<QSpinBox *>(d->control("fixed_solutions"))->setValue(3);
    // An area of 2×2 is too small for the answers, which brings up the second question about
    // larger diagrams after the shortage has been settled.
    static_cast<QSpinBox *>(d->control("solution_diagram_width"))->setValue(2);
    static_cast<QSpinBox *>(d->control("solution_diagram_height"))->setValue(2);
    d->show();
    set_problem_book_opener([](QWidget *, const QString &, qint64) {});
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *s = qobject_cast<SolutionShortageDialog *>(w); s && !s->is_destroyed()) s->choose("continue");
        }
    });
    poll.start(5);
    boxes.expect(DialogCall::YesNo, "Answers Need Larger Diagrams").answer_with(true);
    boxes.expect(DialogCall::Info, "Create Problem Book");
    d->button("Create and open in Zada Du Dava")->click();
    wait_run();
    ASSERT_EQ(saved.size(), 2); // when the run starts and before the book is written
    const QVariantMap last = saved.back();
    // Continuing changes the policy: three answers each cannot be met, so the draft now names the
    // two that exist, 1 and 2, for each problem.
    EXPECT_EQ(last.value("solution_policy"), "Selected answers per problem");
    EXPECT_EQ(last.value("selected_solution_variations").toMap(),
              (QVariantMap{{"101", QVariantList{1, 2}}, {"103", QVariantList{1, 2}}}));
    const QVariantMap overrides = last.value("solution_viewport_overrides").toMap();
    EXPECT_FALSE(overrides.isEmpty());
    // The product must exceed 2 × 2 = 4, so every saved override has grown in at least one
    // direction.
    for (const QVariant &v : overrides)
        EXPECT_GT(v.toMap().value("width").toInt() * v.toMap().value("height").toInt(), 4);
    // The first recorded box is the question about the areas. It names an answer as
    // problem.answer, so #101.1 is answer 1 of problem 101, followed by its present size.
    EXPECT_TRUE(
        boxes.calls()[0].message.startsWith("Selected answers do not fit their current PDF areas:\n\n#101.1 (2×2 -> "))
        << boxes.calls()[0].message.toStdString();
    EXPECT_TRUE(d.isNull() || d->is_destroyed());
}

TEST_F(GenerationRun, EditingTheShortProblemsOpensThemOneAfterAnother) {
    open({101, 102});
    static_cast<QComboBox *>(d->control("solution_policy"))->setCurrentText("Same number for every problem");
    static_cast<QSpinBox *>(d->control("fixed_solutions"))->setValue(3);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *s = qobject_cast<SolutionShortageDialog *>(w); s && !s->is_destroyed()) s->choose("edit");
        }
    });
    poll.start(5);
    d->button("Create and open in Zada Du Dava")->click();
    // Lists the editor windows still open. Closed ones that await deletion are left out, otherwise
    // the counts below would include the previous editor.
    const auto editors = [] {
        QList<eklo::problems::input::VedavAdaredidWindow *> out;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *e = dynamic_cast<eklo::problems::input::VedavAdaredidWindow *>(w); e && !e->is_destroyed())
                out << e;
        }
        return out;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return editors().size() == 1; }, 30000));
    // Choosing to edit ends the run, so the dialog is idle while the editors are open.
    EXPECT_FALSE(d->working());
    EXPECT_EQ(d->status()->text(), "Editing problem #101 (1/2)...");
    EXPECT_EQ(window_peer(editors().front()).problem_db_problem_id(), 101);
    // Closing one editor is what opens the next, so the test waits for the status line to change
    // before it looks for the window.
    window_peer(editors().front()).on_close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->status()->text() == "Editing problem #102 (2/2)..."; }, 10000));
    ASSERT_EQ(editors().size(), 1);
    EXPECT_EQ(window_peer(editors().front()).problem_db_problem_id(), 102);
    // Registered before the last editor closes, because that close brings up the question.
    // Answering no leaves the dialog open and idle instead of starting another check.
    boxes.expect(DialogCall::YesNo, "Answer Editing Complete").answer_with(false);
    window_peer(editors().front()).on_close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.remaining() == 0; }, 10000));
    EXPECT_EQ(d->status()->text(), "Answer editing finished. Ready to check the book again.");
    EXPECT_FALSE(d->working());
}

// "Edit SGF" (in the book list and in the picker) opens the problem in an editor whose save to the
// problem database writes the edited tree, titles and all, through the dialog's repository.
TEST_F(GenerationRun, EditSgfSavesTheEditedTreeToTheProblemDatabase) {
    const auto editors = [] {
        QList<eklo::problems::input::VedavAdaredidWindow *> out;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *e = dynamic_cast<eklo::problems::input::VedavAdaredidWindow *>(w); e && !e->is_destroyed())
                out << e;
        }
        return out;
    };
    open({101, 102});
    // The button works on the selection, so it is cleared first and the second row, problem 102,
    // is the one highlighted.
    d->listbox()->clearSelection();
    d->listbox()->item(1)->setSelected(true);
    d->button("Edit SGF")->click();
    ASSERT_EQ(editors().size(), 1);
    auto *editor = editors().front();
    EXPECT_EQ(window_peer(editor).problem_db_problem_id(), 102);
    const QString edited = "(;SZ[19]N[Edited net]AB[cq][dq]AW[cp][dp];B[bp]C[Correct];W[bo])";
    // Replaces the tree in the open editor, standing in for edits made by hand.
    editor->editor().import_sgf_content(edited, 0);
    boxes.expect(DialogCall::YesNo).answer_with(true); // the confirmation of the save
    EXPECT_TRUE(editor->save_to_unified_problem_db());
    EXPECT_EQ(boxes.remaining(), 0);
    // Read back through the repository, so the check covers what was stored and not what the
    // editor still holds.
    const auto stored = repo->get_problem(102);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->value("canonical_sgf").toString().contains("[bp]"));
    // The saved tree replaces the stored one and is not merged with it: the new move [bp] is there
    // and no [ar] is left.
    EXPECT_FALSE(stored->value("canonical_sgf").toString().contains("[ar]"))
        << stored->value("canonical_sgf").toString().toStdString();
    EXPECT_EQ(seen("SELECT count(*) FROM " + schemas.problems + ".problem_revision WHERE problem_id = 102"),
              QStringList{"1"});
    // The other problem is untouched.
    EXPECT_EQ(repo->get_problem(101)->value("canonical_sgf").toString(), eklo::book::problem_book::testing::SGF);
}

// "Details" of the book list and of the picker shows the problem's stored record in a problem view.
TEST_F(GenerationRun, DetailsShowTheStoredRecordInAProblemView) {
    const auto views = [] {
        QStringList titles;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *v = qobject_cast<eklo::problems::ProblemViewDialog *>(w); v && !v->is_destroyed())
                titles << v->windowTitle();
        }
        return titles;
    };
    open({101, 103});
    // One row for each way to reach the record: the entry names it in a failure, press performs
    // the clicks, and title is the view expected afterwards.
    struct Case {
        const char *entry;
        std::function<void()> press;
        QString title;
    };
    const std::vector<Case> cases = {
        {"book list",
         [&] {
             d->listbox()->clearSelection();
             d->listbox()->item(1)->setSelected(true);
             d->button("Details")->click();
         },
         "Problem #103"},
        {"picker",
         [&] {
             d->button("Add...")->click();
             // An assertion of this kind returns from the enclosing function, here just the
             // lambda. It prevents the null picker from being used, and the loop then reports the
             // missing view.
             ASSERT_TRUE(d->picker());
             // Problem 102 is not in the book, which was opened with 101 and 103, so its record
             // can only have come through the picker.
             d->picker()->table()->selection_set({"102"});
             d->picker()->show_details();
         },
         "Problem #102"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        c.press();
        EXPECT_TRUE(views().contains(c.title)) << views().join(", ").toStdString();
    }
    // The first view is still open when the second appears, so the two entries must have produced
    // separate windows.
    EXPECT_EQ(views().size(), 2);
    // The loop walks over a list returned by value, so deleting a view does not disturb it.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<eklo::problems::ProblemViewDialog *>(w)) delete v;
}

} // namespace
