// The mapping window's sequence operations offscreen: shifts in a chapter or through the book,
// chapter starts, remapping a chapter range and the reserve of a working copy.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/mapping/tests/mapping_window_fixture.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_recognition/pdf_document.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace eklo::book::editor {
namespace {

using namespace mapping_window_testing;
using Scope = DgrMappingDialog::ShiftScope;
using Entries = std::map<QString, Slot>;

// In book order the frames are 2/1, 2/2, 3/1, 5/1 and 5/2, with indexes 0 to 4. This mapping fills
// the first four and leaves 5/2 free, so one shift to the right through the book fits and a second
// one does not. The base position bk-1-0.DGR has no frame.
const Entries OPENED{{"bk-1-1.DGR", {2, 1}}, {"bk-1-2.DGR", {2, 2}}, {"bk-1-3.DGR", {3, 1}}, {"bk-2-1.DGR", {5, 1}}};

class SequenceWindow : public MappingWindow {
protected:
    // The placements go in as JSON, the way a saved mapping would, so the window builds its model
    // from them while opening.
    std::unique_ptr<Peer> open_at(const Entries &mapping) {
        QJsonObject data;
        for (const auto &[name, at] : mapping) data.insert(name, slot_json(at.first, at.second));
        args.mapping_data = data;
        return open();
    }
    // Sets the selection directly and without a click. A given frame also brings its page into
    // view, because some operations accept only a frame on the shown page. Without a frame the
    // page stays as it was.
    static void select(Peer &w, const QString &name, std::optional<Slot> slot = std::nullopt) {
        w.selected_name = name;
        w.set_selected_slot(slot);
        if (slot) w.set_page(slot->first);
    }
};

TEST_F(SequenceWindow, ShiftsMoveTheRunFromTheSelectedSourceAndAreUndoneOneByOne) {
    ScriptedDialogs boxes;
    auto w = open_at(OPENED);
    select(*w, "bk-1-2.DGR");
    // Two answers for the two shifts below. The undo calls ask nothing.
    w->scope_answers = {Scope::Book, Scope::Book};
    // The run starts at bk-1-2.DGR, so bk-1-1.DGR before it stays. The three others go from
    // indexes 1, 2 and 3 to 2, 3 and 4, which carries bk-1-3.DGR onto a page of chapter 2. A shift
    // through the book pays no regard to chapter borders.
    w->shift_sequence(false, 1);
    EXPECT_EQ(
        entries(*w),
        (Entries{{"bk-1-1.DGR", {2, 1}}, {"bk-1-2.DGR", {3, 1}}, {"bk-1-3.DGR", {5, 1}}, {"bk-2-1.DGR", {5, 2}}}));
    EXPECT_EQ(w->status().get(), "Shifted selected and subsequent mappings right (entire book). Frame 2 / 2 is now "
                                 "unassigned. Affected: 3. Outside frame range: 0. Save mapping before import. Undo "
                                 "is available.");
    // the vacated frame is selected, no source
    EXPECT_TRUE(w->selected_name.isEmpty());
    EXPECT_EQ(w->selected_slot(), (Slot{2, 2}));
    EXPECT_EQ(w->scope_questions.front(), (std::pair<QString, int>{"bk-1-2.DGR", 1}));
    // The suggestion has to follow the shift, or the window would go on proposing the old frame.
    EXPECT_EQ(w->suggestions.value("bk-2-1.DGR"), (Slot{5, 2}));
    EXPECT_TRUE(w->dirty);

    // the last source of the book goes past the last frame and waits outside the range
    select(*w, "bk-2-1.DGR");
    // Index 4 is the last frame, so the source goes to 5 and becomes pending with that number. The
    // file stays visible in the list of unassigned ones.
    w->shift_sequence(false, 1);
    EXPECT_FALSE(entries(*w).count("bk-2-1.DGR"));
    EXPECT_EQ(w->model().pending_positions.at("bk-2-1.DGR"), 5);
    EXPECT_EQ(w->unassigned_list().value("file:bk-2-1.DGR", "status"), "Outside frame range");
    EXPECT_NE(w->status().get().indexOf("Affected: 1. Outside frame range: 1."), -1) << w->status().get().toStdString();

    // Each call takes back one shift, the latest first. The first brings the source back from
    // outside the range, the second restores the opening mapping, and the third finds nothing left
    // and says so.
    w->undo_sequence();
    EXPECT_EQ(entries(*w)["bk-2-1.DGR"], (Slot{5, 2}));
    w->undo_sequence();
    EXPECT_EQ(entries(*w), OPENED);
    EXPECT_TRUE(w->model().pending_positions.empty());
    w->undo_sequence();
    EXPECT_EQ(w->status().get(), "No sequence change to undo.");
}

TEST_F(SequenceWindow, ACurrentChapterShiftStopsBeforeTheNextChapterAndLeavesItAlone) {
    ScriptedDialogs boxes;
    auto w = open_at(OPENED);
    select(*w, "bk-1-2.DGR");
    w->scope_answers = {Scope::Chapter};
    // Chapter 2 begins at index 3, so the range of chapter 1 ends at 2. bk-1-2.DGR moves from 1 to
    // 2, while bk-1-3.DGR would reach 3 and waits there as pending. The number equals the index of
    // the frame that bk-2-1.DGR still holds, which is no conflict for a pending source.
    w->shift_sequence(false, 1);
    EXPECT_EQ(entries(*w), (Entries{{"bk-1-1.DGR", {2, 1}}, {"bk-1-2.DGR", {3, 1}}, {"bk-2-1.DGR", {5, 1}}}));
    EXPECT_EQ(w->model().pending_positions.at("bk-1-3.DGR"), 3);
    EXPECT_EQ(w->status().get(), "Shifted selected and subsequent mappings right (current chapter). Frame 2 / 2 is "
                                 "now unassigned. Affected: 2. Outside frame range: 1. Save mapping before import. "
                                 "Undo is available.");
}

TEST_F(SequenceWindow, ALeftShiftOntoAnEarlierSourceIsRefusedAndChangesNothing) {
    ScriptedDialogs boxes;
    auto w = open_at(OPENED);
    select(*w, "bk-1-3.DGR");
    w->scope_answers = {Scope::Book};
    boxes.expect(DialogCall::Error, "Sequence shift was not applied");
    // The source would go from index 2 to 1, where bk-1-2.DGR stands. That one comes before the
    // run and does not move out of the way, so the model refuses the shift.
    w->shift_sequence(false, -1);
    EXPECT_EQ(entries(*w), OPENED);
    // A refused shift must leave no undo step, or the next undo would appear to do nothing.
    EXPECT_TRUE(w->sequence_undo.empty());
    EXPECT_TRUE(w->status().get().endsWith("No mappings were changed.")) << w->status().get().toStdString();
    EXPECT_EQ(boxes.calls().back().message, w->status().get());

    // within chapter 2 the earlier chapter's frame is a bound: the source waits outside instead
    select(*w, "bk-2-1.DGR");
    // The placements are edited in the model to put bk-2-1.DGR right behind chapter 1: its index
    // is 2 and the last source of chapter 1 is at 1. The lower bound for chapter 2 is then 2, and
    // a step to the left makes the source pending at 1 where a shift through the book would have
    // met an overlap.
    w->model().entries["bk-2-1.DGR"] = {3, 1};
    w->model().entries.erase("bk-1-3.DGR");
    w->model().entries["bk-1-2.DGR"] = {2, 2};
    w->scope_answers = {Scope::Chapter};
    w->shift_sequence(false, -1);
    EXPECT_FALSE(entries(*w).count("bk-2-1.DGR"));
    EXPECT_EQ(w->model().pending_positions.at("bk-2-1.DGR"), 1);
}

TEST_F(SequenceWindow, ALeftShiftFromAnEmptyFramePullsTheFollowingSourcesIntoIt) {
    ScriptedDialogs boxes;
    auto w = open_at({{"bk-1-1.DGR", {2, 1}}, {"bk-1-3.DGR", {3, 1}}, {"bk-2-1.DGR", {5, 1}}});
    // The frame is chosen and no file, so the run starts with the first placed source behind it.
    // That is bk-1-3.DGR, which goes from index 2 to 1, followed by bk-2-1.DGR from 3 to 2. The
    // scope question must name that source, since the user has not picked one.
    select(*w, QString(), Slot{2, 2});
    w->scope_answers = {Scope::Book};
    w->shift_sequence(false, -1);
    EXPECT_EQ(entries(*w), (Entries{{"bk-1-1.DGR", {2, 1}}, {"bk-1-3.DGR", {2, 2}}, {"bk-2-1.DGR", {3, 1}}}));
    EXPECT_EQ(w->scope_questions.front().first, "bk-1-3.DGR");
    // the source that moved in is shown as the frame's assignment
    EXPECT_EQ(w->selected_name, "bk-1-3.DGR");
    EXPECT_EQ(w->page(), 2);
    EXPECT_EQ(w->status().get(), "Shifted selected and subsequent mappings left (entire book). Affected: 2. Outside "
                                 "frame range: 0. Save mapping before import. Undo is available.");
}

TEST_F(SequenceWindow, ShiftRefusalsNameTheirReason) {
    struct Case {
        const char *what;
        Entries mapping;
        QString selected;
        std::optional<Slot> slot;
        bool exclude;
        int direction;
        std::optional<Scope> scope;
        QString status; // empty: the status line is left as it was
    };
    // In the third row a file is selected as well, but the empty frame 5 / 2 decides where the run
    // begins, and no source comes after it. An empty scope in the last row is the cancelled
    // question.
    const Case cases[] = {
        {"an unplaced source", OPENED, "bk-1-0.DGR", {}, false, 1, Scope::Book, "Select an active book diagram."},
        {"no source", OPENED, "", {}, false, 1, Scope::Book, "Select an active book diagram."},
        {"the last frame empty", OPENED, "bk-2-1.DGR", Slot{5, 2}, false, -1, Scope::Book,
         "There are no following book frames to shift left."},
        {"cancelled", OPENED, "bk-1-2.DGR", {}, false, 1, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs boxes;
        auto w = open_at(c.mapping);
        select(*w, c.selected, c.slot);
        // Clearing the line first lets the cancelled case show that no text was written. The
        // message from opening the window would otherwise still be there.
        w->status().set(QString());
        // An answer is queued for every row, so the real window does not open however far the
        // operation gets before it stops.
        w->scope_answers = {c.scope};
        w->shift_sequence(c.exclude, c.direction);
        EXPECT_EQ(w->status().get(), c.status);
        EXPECT_EQ(entries(*w), c.mapping);
        EXPECT_TRUE(w->sequence_undo.empty());
    }
    // a chapter shift whose chapter holds no frame of the book (its source sits on a frame the book lost)
    ScriptedDialogs boxes;
    auto w = open_at(OPENED);
    // Frame 9 / 9 is not in the book and is put into the model after opening. The chapter then has
    // no frame from which its range could be worked out, so the shift ends with a message and
    // leaves no undo step.
    w->model().entries["bk-2-1.DGR"] = {9, 9};
    select(*w, "bk-2-1.DGR");
    w->scope_answers = {Scope::Chapter};
    w->shift_sequence(false, 1);
    EXPECT_EQ(w->status().get(), "Assign at least one frame in this chapter before shifting within it.");
    EXPECT_TRUE(w->sequence_undo.empty());
}

TEST_F(SequenceWindow, ExcludeAndShiftLeftTakesTheSourceOutOfTheSequence) {
    ScriptedDialogs boxes;
    auto w = open_at(OPENED);
    select(*w, "bk-1-2.DGR");
    w->scope_answers = {Scope::Book};
    // The excluded source frees index 1. bk-1-3.DGR moves there from 2 and bk-2-1.DGR from 3 to 2.
    // The count of 3 includes the excluded file.
    w->shift_sequence(true, -1);
    EXPECT_EQ(entries(*w), (Entries{{"bk-1-1.DGR", {2, 1}}, {"bk-1-3.DGR", {2, 2}}, {"bk-2-1.DGR", {3, 1}}}));
    EXPECT_TRUE(w->model().excluded.count("bk-1-2.DGR"));
    EXPECT_EQ(w->status().get(), "Excluded selected DGR; shifted subsequent mappings left (entire book). Affected: 3. "
                                 "Outside frame range: 0. Save mapping before import. Undo is available.");
    // An undo step has to restore the excluded set along with the placements, or the source would
    // have its frame back and still be excluded.
    w->undo_sequence();
    EXPECT_EQ(entries(*w), OPENED);
    EXPECT_TRUE(w->model().excluded.empty());

    // a source with a Variant 0 item is refused by the model
    w->model().initial_positions.push_back({"bk-1-2.DGR", 5, 2});
    select(*w, "bk-1-2.DGR");
    w->scope_answers = {Scope::Book};
    boxes.expect(DialogCall::Error, "Sequence shift was not applied");
    w->shift_sequence(true, -1);
    EXPECT_EQ(w->status().get(), "Remove Variant 0 assignments for this source before excluding it.");
    EXPECT_EQ(entries(*w), OPENED);
}

TEST_F(SequenceWindow, TheScopeQuestionAnswersWithItsButtonsAndCancelsOnEscape) {
    ScriptedDialogs boxes;
    auto w = open_at(OPENED);
    QString text, title;
    const auto answer = [&](const QString &button) {
        // The question blocks its caller in an event loop of its own, so the reply must be queued
        // before the question is asked and runs once that loop is going. The button text is
        // captured by value because the parameter is gone by then, while text and title outlive
        // the call.
        QTimer::singleShot(0, [&, button] {
            auto *question = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(question);
            title = question->windowTitle();
            text = question->findChild<QLabel *>()->text();
            // An empty button name stands for the Escape key, which must give the same nullopt as
            // Cancel.
            if (button.isEmpty()) {
                QTest::keyClick(question, Qt::Key_Escape);
                return;
            }
            for (QPushButton *b : question->findChildren<QPushButton *>())
                if (b->text() == button) b->click();
        });
    };
    answer("Entire book");
    EXPECT_EQ(w->ask_shift_scope("bk-1-2.DGR", 1), std::optional<Scope>(Scope::Book));
    EXPECT_EQ(title, "Choose shift scope");
    EXPECT_EQ(text, "Shift mappings from bk-1-2.DGR:\ncurrent chapter (1) or through the end of the book?");
    answer("Current chapter");
    EXPECT_EQ(w->ask_shift_scope("bk-1-2.DGR", 1), std::optional<Scope>(Scope::Chapter));
    answer("Cancel");
    EXPECT_EQ(w->ask_shift_scope("bk-1-2.DGR", 1), std::nullopt);
    answer(QString());
    EXPECT_EQ(w->ask_shift_scope("bk-1-2.DGR", 1), std::nullopt);
}

TEST_F(SequenceWindow, AChapterStartRecalculatesFromThePreviousChapterAndEmptiesUndo) {
    ScriptedDialogs boxes;
    auto w = open_at(OPENED);
    // An empty step is enough to show that the list is cleared. Undo steps from before a
    // recalculation would otherwise bring back placements that belong to the old chapter start.
    w->sequence_undo.push_back({});
    select(*w, "bk-2-1.DGR", Slot{3, 1});
    boxes.expect(DialogCall::YesNo, "Chapter start").answer_with(true);
    w->set_chapter_start();
    EXPECT_EQ(boxes.calls().back().message,
              "Set chapter 2 start to page 3, frame 1?\nMappings from the previous chapter onward will be "
              "recalculated. Existing corrections in that range will be replaced.");
    EXPECT_EQ(w->model().anchors, (std::map<qint64, Slot>{{2, {3, 1}}}));
    EXPECT_EQ(entries(*w)["bk-2-1.DGR"], (Slot{3, 1}));
    // Frame 3 / 1 was held by bk-1-3.DGR. It now opens chapter 2, so the previous chapter has to
    // be recalculated too and must give the frame up.
    EXPECT_NE(entries(*w)["bk-1-3.DGR"], (Slot{3, 1}));
    EXPECT_TRUE(w->sequence_undo.empty());
    EXPECT_TRUE(w->dirty);
    // the new start reaches the mapping file
    EXPECT_TRUE(w->model().data().contains("_chapter_starts"));

    // answering No changes nothing
    const Entries now = entries(*w);
    select(*w, "bk-2-1.DGR", Slot{5, 1});
    boxes.expect(DialogCall::YesNo, "Chapter start").answer_with(false);
    w->set_chapter_start();
    EXPECT_EQ(entries(*w), now);
    EXPECT_EQ(w->model().anchors.at(2), (Slot{3, 1}));
}

TEST_F(SequenceWindow, AChapterStartCrossingItsNeighbourOrWithoutSelectionIsRefused) {
    ScriptedDialogs boxes;
    auto w = open_at(OPENED);
    // Chapter 2 is made to start at 2 / 2, index 1. A start for chapter 1 at 3 / 1, index 2, would
    // then lie behind it. The order is checked after the question has been answered with Yes, and
    // the refusal must store nothing for chapter 1.
    w->model().anchors[2] = {2, 2};
    select(*w, "bk-1-1.DGR", Slot{3, 1});
    boxes.expect(DialogCall::YesNo, "Chapter start").answer_with(true);
    w->set_chapter_start();
    EXPECT_EQ(w->status().get(), "Chapter starts must be in order; the selected frame crosses a neighboring chapter.");
    EXPECT_EQ(entries(*w), OPENED);
    EXPECT_EQ(w->model().anchors.at(2), (Slot{2, 2}));
    EXPECT_FALSE(w->model().anchors.count(1));

    // nothing selected, or a frame that is not on the shown page (page 3)
    const std::pair<QString, std::optional<Slot>> unselected[] = {
        {"", Slot{3, 1}}, {"bk-1-1.DGR", std::nullopt}, {"bk-1-1.DGR", Slot{5, 1}}};
    for (const auto &[name, slot] : unselected) {
        // Set again for each row, so that frame 5 / 1 is off the shown page and the other rows
        // fail for their own reason.
        w->set_page(3);
        w->selected_name = name;
        w->set_selected_slot(slot);
        w->set_chapter_start();
        EXPECT_EQ(w->status().get(), "Select a DGR from the chapter and its first frame on the current page.");
    }
    // The button stays usable without a proper selection. The user learns what is needed from the
    // status line.
    EXPECT_TRUE(w->button("Set chapter start")->isEnabled());
}

// The remapping window's entries, result text and run button.
struct RemapForm {
    QDialog *dialog = nullptr;
    QLineEdit *first = nullptr, *last = nullptr;
    QLabel *result = nullptr;
    QPushButton *run = nullptr;
    // When the window is not open the pointers stay null, so a test must check dialog before it
    // uses the rest. The same lookup also serves to tell whether the window has closed.
    static RemapForm of(QWidget &owner) {
        RemapForm f;
        f.dialog = owner.findChild<QDialog *>("auto_remap");
        if (!f.dialog) return f;
        f.first = f.dialog->findChild<QLineEdit *>("first");
        f.last = f.dialog->findChild<QLineEdit *>("last");
        f.result = f.dialog->findChild<QLabel *>("result");
        for (QPushButton *b : f.dialog->findChildren<QPushButton *>())
            if (b->text() == "Preview and remap") f.run = b;
        return f;
    }
    // The old text is cleared before the click, so what comes back was written by this run. An
    // empty result means that the run reported nothing in the form.
    QString run_with(const QString &from, const QString &to) {
        first->setText(from);
        last->setText(to);
        result->clear();
        run->click();
        return result->text();
    }
};

TEST_F(SequenceWindow, RemappingRefusesBadRangesAndChangedMarkupInItsResultText) {
    ScriptedDialogs boxes;
    auto w = open_at(OPENED);
    w->auto_remap_dialog();
    RemapForm form = RemapForm::of(*w);
    ASSERT_TRUE(form.dialog && form.run);
    EXPECT_EQ(form.dialog->windowTitle(), "Auto remap chapters");
    EXPECT_EQ(form.first->text(), "1");
    EXPECT_EQ(form.last->text(), "2");
    struct Case {
        QString from, to, text;
    };
    // The range 5 to 6 is well formed and fails later than the others, because no file belongs to
    // those chapters. A text that is no number has a message of its own.
    for (const Case &c :
         {Case{"2", "1", "Enter a valid chapter range."}, Case{"0", "1", "Enter a valid chapter range."},
          Case{"x", "1", "invalid literal for int() with base 10: 'x'"},
          Case{"5", "6", "No active DGR sources in this chapter range."}})
        EXPECT_EQ(form.run_with(c.from, c.to), c.text) << c.from.toStdString();
    // The window was opened with five frames and the callback now returns four. Remapping against
    // frames that no longer match could place sources wrongly, so the run stops until the window
    // is opened again.
    targets.removeLast();
    EXPECT_EQ(form.run_with("1", "2"), "Markup has changed. Reopen Visual mapping before remapping.");
    EXPECT_EQ(entries(*w), OPENED);
    // Refusals appear in the form itself. No message box and no question may have been shown.
    EXPECT_EQ(boxes.calls().size(), 0u);
}

TEST_F(SequenceWindow, RemappingAChapterByItsPrintedNumbersReplacesOnlyItsAssignmentsAfterTheQuestion) {
    ScriptedDialogs boxes;
    // Declared before the window, and so destroyed after it, because the viewer callback hands out
    // a pointer to this document. The page count must match its five pages and is set before
    // opening.
    const auto document = recognition::PdfDocument::open_bytes(captioned_pdf());
    viewer.page_count = 5;
    viewer.document = [&document] { return &document; };
    // chapter 1 mixed up by hand, chapter 2 on a frame of its own choosing, a Variant 0 item kept
    const Entries mixed{{"bk-1-1.DGR", {3, 1}}, {"bk-1-3.DGR", {2, 1}}, {"bk-2-1.DGR", {5, 2}}};
    auto w = open_at(mixed);
    w->model().initial_positions.push_back({"bk-1-3.DGR", 5, 1});
    w->auto_remap_dialog();
    RemapForm form = RemapForm::of(*w);
    // The first run is declined. The mapping must be untouched and the form still open for another
    // try, while the question already carries the counts and the unresolved file.
    boxes.expect(DialogCall::YesNo, "Apply chapter remapping?").answer_with(false);
    form.run_with("1", "1");
    EXPECT_EQ(entries(*w), mixed);
    ASSERT_TRUE(RemapForm::of(*w).dialog); // still open
    // no caption reads 1: that source has no frame left
    EXPECT_EQ(boxes.calls().back().message,
              "Chapters 1–1: 2 mapped, 1 unresolved.\nbk-1-1.DGR: no unambiguous match\n\nReplace current DGR "
              "assignments in this range? Variant 0 links and other chapters will remain unchanged.");

    boxes.expect(DialogCall::YesNo, "Apply chapter remapping?").answer_with(true);
    form.run_with("1", "1");
    // The captions read 2 and 3, so bk-1-2.DGR gets frame 2 / 1 and bk-1-3.DGR gets 3 / 1.
    // bk-1-1.DGR loses the frame it held, since no caption carries its number. bk-2-1.DGR keeps 5
    // / 2 because chapter 2 is not in the range.
    EXPECT_EQ(entries(*w), (Entries{{"bk-1-2.DGR", {2, 1}}, {"bk-1-3.DGR", {3, 1}}, {"bk-2-1.DGR", {5, 2}}}));
    EXPECT_EQ(w->model().initial_positions.size(), 1u);
    EXPECT_FALSE(w->suggestions.contains("bk-1-1.DGR"));
    EXPECT_EQ(w->suggestions.value("bk-1-2.DGR"), (Slot{2, 1}));
    EXPECT_EQ(w->status().get(), "Chapters 1–1 remapped: 2 mapped, 1 unresolved. Save mapping before import. Undo is "
                                 "available.");
    QApplication::processEvents();
    // The closed form is deleted later through a posted event, which processEvents does not carry
    // out here. Without sending that event the lookup would still find the form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(RemapForm::of(*w).dialog);
    // The whole remapping is one undo step and also brings back the placement of the source that
    // was left unresolved.
    w->undo_sequence();
    EXPECT_EQ(entries(*w), mixed);
}

TEST_F(SequenceWindow, RemapIssuesNameTheSourcesLeftWithoutAFrame) {
    ScriptedDialogs boxes;
    auto w = open_at(OPENED);
    // chapter 2's only frame is held by a Variant 0 item
    w->model().entries.erase("bk-2-1.DGR");
    w->model().initial_positions.push_back({"bk-1-1.DGR", 5, 1});
    // The proposal is computed on a model of its own and returned with the names and issues, so it
    // can be shown before anything is applied. The item that holds 5 / 1 belongs to a file of
    // chapter 1, outside the range, and therefore reserves the frame against bk-2-1.DGR.
    const auto candidate = w->remap_candidate(2, 2, false);
    EXPECT_EQ(candidate.names, QStringList{"bk-2-1.DGR"});
    EXPECT_EQ(candidate.issues, QStringList{"bk-2-1.DGR: frame 5 / 1 is missing or reserved by another assignment"});
    EXPECT_FALSE(candidate.model.entries.count("bk-2-1.DGR"));
    // the window's own model is untouched
    EXPECT_EQ(w->model().initial_positions.size(), 1u);
}

TEST_F(SequenceWindow, TheReserveOfAWorkingCopyReturnsItsFilesAsSources) {
    ScriptedDialogs boxes;
    // outside a working copy there is no reserve
    {
        auto w = open_at(OPENED);
        boxes.expect(DialogCall::Info, "Reserve");
        w->add_repair_reserve();
        EXPECT_EQ(boxes.calls().back().message, "No files remain in reserve.");
    }
    namespace t = problems::dgr::testing;
    t::write_bytes(folder, "bk-1-4.DGR", t::DgrBuilder(9, 9).stone("hh", 'B').bytes());
    std::vector<dgr::SequenceSource> sources;
    for (const char *name : {"bk-1-1.DGR", "bk-1-2.DGR", "bk-1-3.DGR", "bk-1-4.DGR"})
        sources.push_back({QDir(folder).filePath(name), {}});
    // Three frames for four files, so one file has to be passed over if the sequence is to fit.
    const std::vector<Slot> run_frames{{2, 1}, {2, 2}, {3, 1}};
    dgr::WorkingSequence run(folder, dgr::linking_context(sources, run_frames, {}), {});
    dgr::Decision match, skip;
    match.action = "match";
    match.name = "bk-1-1.DGR";
    match.score = 99.0;
    skip.action = "exclude";
    skip.name = "bk-1-3.DGR";
    skip.score = 95.0;
    run.step(match);
    // The decision names bk-1-3.DGR, the file that fits the frame. The one left out is bk-1-2.DGR,
    // which stood before it in the sequence.
    run.step(skip); // bk-1-2.DGR goes to the reserve
    // What follows needs a file in the reserve, so the test stops here if there is none.
    ASSERT_EQ(run.excluded.size(), 1u);

    args.folder = run.work;
    // bk-1-2.DGR is absent from this mapping, so after its return it should be listed as
    // unassigned.
    args.mapping_data = QJsonObject{{"bk-1-1.DGR", slot_json(2, 1)}};
    auto w = open();
    ASSERT_TRUE(w->button("Add files from reserve…"));
    w->add_repair_reserve();
    const QString returned = QDir(run.work).filePath("bk-1-2.DGR");
    EXPECT_TRUE(QFile::exists(returned));
    EXPECT_TRUE(w->unassigned_list().exists("file:bk-1-2.DGR"));
    // the source now names the file in the working folder, listed once
    EXPECT_EQ(w->files().value("bk-1-2.DGR"), std::make_tuple(1, 2, returned));
    // Each match adds one. A count of 2 would mean that the entry with the old path was kept
    // beside the returned file.
    int listed = 0;
    for (const auto &entry : w->groups().value(1)) listed += QFileInfo(entry.second).fileName() == "bk-1-2.DGR";
    EXPECT_EQ(listed, 1);
    // The window widens the chapter filter and narrows the list to open problems, so the returned
    // file is in view and ready to be assigned.
    EXPECT_TRUE(w->problems_only);
    EXPECT_EQ(w->chapter, "All");
    EXPECT_EQ(w->status().get(), "1 reserve files returned to the working folder. Select a DGR and PDF frame, click "
                                 "Assign, then Save mapping.");
    // The reserve was emptied by the first call, so the second one ends in the same notice as a
    // folder without a reserve.
    boxes.expect(DialogCall::Info, "Reserve");
    w->add_repair_reserve();
}

} // namespace
} // namespace eklo::book::editor
