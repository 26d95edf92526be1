/*
 * Drives the single-record and bulk edit dialogs against a real database. A test inserts rows,
 * refreshes the editor window, selects rows and runs an action, then reads the stored result back
 * with SQL. The edit dialogs are modal and block the action that opens them, so the answer to a
 * dialog is queued before that action runs. Message boxes follow a script of expected calls in the
 * same way, and their texts are checked afterwards by position.
 */
#include "eklo_problems/unified_editor/record_actions.h"
#include "eklo_problems/unified_editor/record_dialogs.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

using namespace eklo::problems;
using eklo::problems::testing::ProblemRow;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace eklo::problems {
// Forwards to the dialogs' own steps, so a test needs no button to click. It stands outside the
// anonymous namespace because a type in there would be a different one in each translation unit,
// and no header could name it.
struct RecordDialogsTestPeer {
    static void add_language_tab(ProblemRecordDialog &d, const QString &language) { d._add_language_tab(language); }
    static void remove_language(ProblemRecordDialog &d) { d._remove_language(); }
    static void save(ProblemRecordDialog &d) { d._save(); }
    static void apply(BulkEditDialog &d) { d._apply(); }
};
} // namespace eklo::problems

namespace {

class RecordDialogs : public eklo::problems::testing::ProblemRowsTest {
protected:
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    UnifiedProblemsEditor *w = nullptr;

    void SetUp() override {
        // A fatal failure in the base only returns from the base's own SetUp. The macro stops this
        // one too, so the editor is not opened on a half-made database.
        ASSERT_NO_FATAL_FAILURE(eklo::problems::testing::ProblemRowsTest::SetUp());
        w = UnifiedProblemsEditor::open(nullptr, params(), {}, schemas);
        ASSERT_TRUE(w);
    }
    void TearDown() override {
        // The window must go before the base fixture is torn down and before the clock and boxes
        // are destroyed. Deleting null does nothing, which covers a SetUp that stopped early.
        delete w;
        eklo::problems::testing::ProblemRowsTest::TearDown();
    }
    // Answers the next modal dialog of type D that is shown and not closing: a dialog reopened
    // after a refused save appears only once the one before it has gone.
    template <class D>
    static void answer(std::function<void(D *)> fn, int tries = 1000) {
        // The zero timer fires inside the event loop that the modal dialog runs. A retry posts a
        // new timer rather than looping here, so the event loop gets a turn in which the dialog
        // can open or close.
        QTimer::singleShot(0, [fn, tries] {
            auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
            if (d && d->isVisible()) return fn(d);
            if (tries > 0) return answer<D>(fn, tries - 1);
            ADD_FAILURE() << "no dialog to answer";
        });
    }
    qint64 problem(const QString &sgf) {
        ProblemRow r;
        r.sgf = sgf;
        return add_problem(r);
    }
    QStringList seen(const QString &statement, const QVariantList &p = {}) {
        // Reads through a connection of its own, so it sees what the editor has committed and not
        // what is still pending.
        auto c = pg.connect();
        QStringList out;
        for (const QVariantList &row : c->run(repo->sql(statement), p).rows) {
            QStringList cells;
            // Spells out null, which would otherwise look the same as an empty string.
            for (const QVariant &v : row) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(u'|');
        }
        c->rollback();
        return out;
    }
};

TEST_F(RecordDialogs, TheRecordDialogConvertsRatingsAndSavesTextsTagsAndMetadata) {
    const qint64 id = problem("(;SZ[19]AB[aa])");
    add_text(id, "ru", "Задача", "Вопрос");
    add_text(id, "en", "Problem", "Black to play");
    tag(id, "ko");
    // The rows were inserted behind the editor's back, so the table must be read again before the
    // new id can be selected.
    w->refresh();
    w->table()->selection_set({id});
    answer<ProblemRecordDialog>([](ProblemRecordDialog *d) {
        EXPECT_EQ(d->rating->text(), "2050");
        EXPECT_EQ(d->rank->currentText(), "10k");
        EXPECT_EQ(d->group->currentText(), "Intermediate");
        EXPECT_EQ(d->language_codes(), (QStringList{"en", "ru"}));
        EXPECT_EQ(d->tags->text(), "ko");
        EXPECT_EQ(d->type->currentText(), "Unclassified");
        d->rating->setText("4000");
        EXPECT_EQ(d->group->currentText(), "Invalid rating");
        // Zero is a valid rating with a rank and group of its own, unlike 4000, which is above the
        // scale.
        d->rating->setText("0");
        EXPECT_EQ(d->rank->currentText(), "0 — Undefined");
        EXPECT_EQ(d->group->currentText(), "Unknown");
        d->rank->setCurrentText("1d");
        // Qt emits activated for a user's choice and not for setCurrentText, so the test emits it.
        // Ranks are 100 points apart: 10k is 2050, and ten steps up 1d is 3050.
        emit d->rank->activated(d->rank->currentIndex());
        EXPECT_EQ(d->rating->text(), "3050");
        // The code is trimmed and lowercased to "en", which already has a tab, so none is added.
        RecordDialogsTestPeer::add_language_tab(*d, " EN ");
        RecordDialogsTestPeer::add_language_tab(*d, "uk");
        EXPECT_EQ(d->language_codes(), (QStringList{"en", "ru", "uk"}));
        // Blank entries between commas are dropped, which leaves seki and ko.
        d->tags->setText(" seki , ko,, ");
        d->metadata->setPlainText(R"({"note": "проверено"})");
        d->grab().save("/tmp/problem_record_dialog.png");
        RecordDialogsTestPeer::save(*d);
    });
    w->run_action("edit_record", "");
    // The group is stored along with the rating: 3050 falls in Advanced.
    EXPECT_EQ(seen("SELECT rating, difficulty_group, metadata->>'note' FROM {problems}.problem"),
              QStringList{"3050|Advanced|проверено"});
    // The "uk" tab was left empty but still gets a row, with a null question.
    EXPECT_EQ(seen("SELECT language_code, coalesce(question, '-') FROM {problems}.problem_text ORDER BY 1"),
              (QStringList{"en|Black to play", "ru|Вопрос", "uk|-"}));
    EXPECT_EQ(seen("SELECT t.code FROM {problems}.problem_tag JOIN {problems}.tag t USING (tag_id) ORDER BY 1"),
              (QStringList{"ko", "seki"}));
}

TEST_F(RecordDialogs, BadInputWarnsAndARefusedSaveReopensTheDialogWithWhatWasTyped) {
    const qint64 id = problem("(;SZ[19]AB[aa])");
    add_text(id, "en", "Problem", "Black to play");
    w->refresh();
    w->table()->selection_set({id});
    // Boxes in the order they appear: the bad rating, the bad metadata, the question before the
    // language is removed, and the repository's refusal of the tag.
    boxes.expect(DialogCall::Warning, "Edit Record");
    boxes.expect(DialogCall::Warning, "Edit Record");
    boxes.expect(DialogCall::YesNo, "Remove Language").answer_with(true);
    boxes.expect(DialogCall::Error, "Edit Record");
    answer<ProblemRecordDialog>([](ProblemRecordDialog *d) {
        d->rating->setText("4000");
        RecordDialogsTestPeer::save(*d);
        // Input that fails the dialog's own checks leaves the same dialog open. A refusal by the
        // repository closes it and opens a new one.
        EXPECT_TRUE(d->isVisible());
        d->rating->setText("1550");
        d->metadata->setPlainText("[1]");
        RecordDialogsTestPeer::save(*d);
        // Blank metadata counts as an empty object, so this no longer stops the save.
        d->metadata->setPlainText("");
        RecordDialogsTestPeer::remove_language(*d);
        EXPECT_TRUE(d->language_codes().isEmpty());
        d->tags->setText("no_such_tag");
        RecordDialogsTestPeer::save(*d);
        // The repository refused the tag: the next dialog holds what was typed.
        answer<ProblemRecordDialog>([](ProblemRecordDialog *again) {
            EXPECT_EQ(again->rating->text(), "1550");
            EXPECT_EQ(again->tags->text(), "no_such_tag");
            EXPECT_TRUE(again->language_codes().isEmpty());
            again->tags->setText("");
            RecordDialogsTestPeer::save(*again);
        });
    });
    // Returns after the second dialog has saved, so both nested answers have run by then.
    EXPECT_TRUE(edit_selected_record(*w));
    EXPECT_TRUE(boxes.calls()[0].message.startsWith("rating must be between"));
    EXPECT_EQ(boxes.calls()[1].message, "metadata must be a JSON object");
    // Index 2 is the yes/no question, so the error is at 3.
    EXPECT_EQ(boxes.calls()[3].message, QString("Could not save problem #%1:\nunknown tags: no_such_tag").arg(id));
    // The metadata box was emptied, yet a record left without texts is stored with
    // question_needs_review set.
    EXPECT_EQ(seen("SELECT rating, metadata->>'question_needs_review' FROM {problems}.problem"),
              QStringList{"1550|true"});
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem_text"), QStringList{"0"});
}

TEST_F(RecordDialogs, BulkEditChangesOnlyTheTickedFields) {
    const qint64 a = problem("(;SZ[19]AB[aa])");
    const qint64 b = problem("(;SZ[19]AB[bb])");
    add_text(a, "en", "A", "Black to play");
    add_text(b, "en", "B", "Black to live");
    tag(a, "ko");
    tag(b, "seki");
    w->refresh();
    boxes.expect(DialogCall::Warning, "Bulk Edit");
    w->table()->selection_set({});
    // With nothing selected the action warns and opens no dialog, so no answer is queued.
    w->run_action("bulk_edit", "");
    EXPECT_EQ(boxes.calls().back().message, "Select one or more problems.");

    w->table()->selection_set({a, b});
    // One box for each of the five apply calls below: four refusals, then the success message.
    boxes.expect(DialogCall::Warning, "Bulk Edit");
    boxes.expect(DialogCall::Warning, "Bulk Edit");
    boxes.expect(DialogCall::Warning, "Bulk Edit");
    boxes.expect(DialogCall::Warning, "Bulk Edit");
    boxes.expect(DialogCall::Info, "Bulk Edit");
    answer<BulkEditDialog>([](BulkEditDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Bulk Edit — 2 Selected Problems");
        EXPECT_EQ(d->rank->currentText(), "10k");
        EXPECT_EQ(d->group->currentText(), "Intermediate");
        RecordDialogsTestPeer::apply(*d); // nothing ticked
        d->rating->setText("4000");
        EXPECT_FALSE(d->update_rating->isChecked()); // typing alone ticks nothing
        d->update_rating->setChecked(true);
        RecordDialogsTestPeer::apply(*d);
        // The text still says 4000, but an unticked field is neither checked nor saved.
        d->update_rating->setChecked(false);
        d->update_question->setChecked(true);
        d->grab().save("/tmp/bulk_edit_dialog.png");
        d->language->setText("  ");
        RecordDialogsTestPeer::apply(*d);
        d->language->setText(" EN ");
        d->tag_mode->setCurrentText("add");
        // Adding no tags is refused, while replacing with no tags is accepted and clears them.
        RecordDialogsTestPeer::apply(*d);
        d->tag_mode->setCurrentText("replace");
        RecordDialogsTestPeer::apply(*d); // no codes: every tag goes; the empty question clears "en"
    });
    w->run_action("bulk_edit", "");
    const auto &calls = boxes.calls();
    // Index 0 is the warning about the empty selection above.
    EXPECT_EQ(calls[1].message, "Select at least one field to update.");
    EXPECT_TRUE(calls[2].message.startsWith("rating must be between"));
    EXPECT_EQ(calls[3].message, "Question language is required.");
    EXPECT_EQ(calls[4].message, "Enter one or more tag codes for 'add'.");
    EXPECT_EQ(calls[5].message, "Updated problems: 2");
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem_tag"), QStringList{"0"});
    EXPECT_EQ(seen("SELECT count(*) FROM {problems}.problem_text WHERE question IS NOT NULL"), QStringList{"0"});
    // Both ratings are untouched, although 4000 was still in the box when the last apply ran.
    EXPECT_EQ(seen("SELECT DISTINCT rating FROM {problems}.problem"), QStringList{"2050"});

    // Choosing a group ticks Rating and takes its default rating.
    answer<BulkEditDialog>([](BulkEditDialog *d) {
        d->group->setCurrentText("Unknown");
        // Emitted by hand, since setting the text from code does not count as a user's choice.
        emit d->group->activated(d->group->currentIndex());
        EXPECT_TRUE(d->update_rating->isChecked());
        EXPECT_EQ(d->rating->text(), "0");
        d->cancel();
    });
    w->run_action("bulk_edit", "");
}

} // namespace
