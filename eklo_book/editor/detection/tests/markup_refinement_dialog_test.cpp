/*
 * Drives the review dialog without a database, a renderer or real waiting. Book plays the host: it
 * hands out previews and records each write, and the tests compare those records with the dialog's
 * labels and lists. ScriptedDialogs answers the message boxes, so an expected box is announced
 * before the call that opens it, and VirtualScheduler lets automatic runs move on only when a test
 * advances the clock. The host's functions point back into their Book, so it is declared before
 * the dialog and must outlive it.
 */
#include "eklo_book/editor/detection/markup_refinement_dialog.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Without a proposed box the item proposes its stored one and counts as unchanged, which is how a
// page with nothing to review is made.
PreviewItem stored_item(qint64 id, int page, int position, WholeBox stored, std::optional<WholeBox> proposed = {}) {
    PreviewItem i;
    i.link_id = id;
    i.page = page;
    i.position = position;
    i.stored = stored;
    i.proposed = proposed.value_or(stored);
    i.changed = proposed.has_value() && *proposed != stored;
    i.kind = QStringLiteral("existing");
    return i;
}

PreviewItem new_item(int page, int n, WholeBox proposed) {
    PreviewItem i;
    // The id is built from page and number, for example "missing:2:3", and the tests find it again
    // in the recorded writes.
    i.link_id = QStringLiteral("missing:%1:%2").arg(page).arg(n);
    i.page = page;
    i.position = n;
    i.proposed = proposed;
    i.changed = true;
    i.kind = QStringLiteral("missing");
    return i;
}

// A book of pages 1..6 in memory: each page's preview, the writes and the questions asked.
struct Book {
    QMap<int, RefinementPreview> previews;
    // Pages whose analysis throws.
    QSet<int> failing;
    // One inner list of link ids for each call, so the outer size counts the calls and the inner
    // list shows what was sent together.
    QList<QList<QString>> applied, removed;
    QList<int> analysed;
    QMap<QString, QVariant> settings;
    // One entry for each question, even when no box was safe, so an empty outer list proves that
    // the dialog never asked.
    QList<QList<QString>> safe_asked;
    // The default means that there was nothing to undo; a test sets a count and a page to imitate
    // a restored batch.
    std::pair<int, std::optional<int>> undo_result{0, std::nullopt};
    MarkupReviewHost host;

    // The functions below capture this, so a copied or moved Book would leave its host pointing at
    // the old object.
    Book() {
        for (int page = 1; page <= 6; ++page) {
            RefinementPreview p;
            p.page = page;
            p.image = QImage(300, 400, QImage::Format_RGB888);
            p.image.fill(Qt::white);
            p.render_scale = 1.0;
            // The link id is ten times the page, so "20" in a recorded write is the stored box of
            // page 2.
            p.items = {stored_item(page * 10, page, 1, {20, 20, 120, 120})};
            previews[page] = p;
        }
        host.page_count = [] { return 6; };
        host.current_page = [] { return 2; };
        host.pages = [this](int start, int end, bool include_unmarked) {
            QList<int> out;
            for (int p = start; p <= end && p <= 6; ++p)
                if (include_unmarked || !previews[p].items.isEmpty()) out.append(p);
            return out;
        };
        host.build_preview = [this](int page, bool) {
            // Recorded before the failure is thrown, so a failing page also counts as analysed.
            analysed.append(page);
            if (failing.contains(page)) throw eklo::core::RuntimeError(QStringLiteral("render failed"));
            // Returns a copy. What the dialog drops from its own preview stays here, and a reload
            // offers it again unless the dialog filters it.
            return previews.value(page);
        };
        host.stored_rows = [](int) { return QList<StoredRow>{}; };
        const auto ids = [](const QList<PreviewItem> &items) {
            QList<QString> out;
            for (const PreviewItem &i : items) out.append(i.link_id.toString());
            return out;
        };
        // Reports every item as saved but leaves the previews alone, so a second run over the same
        // pages finds the same new boxes again.
        host.apply = [this, ids](const QList<PreviewItem> &items) {
            applied.append(ids(items));
            return int(items.size());
        };
        host.remove = [this, ids](const QList<PreviewItem> &items) {
            removed.append(ids(items));
            return int(items.size());
        };
        host.undo = [this] { return undo_result; };
        host.read_setting = [this](const QString &key) { return settings.value(key); };
        host.write_setting = [this](const QString &key, const QVariant &v) { settings[key] = v; };
        // The new boxes of pages without warnings are safe.
        host.safe_items = [this, ids](const RefinementPreview &p, bool) {
            QList<PreviewItem> out;
            // One quality warning holds back every new box of the page.
            if (p.quality_issues.isEmpty())
                for (const PreviewItem &i : p.items)
                    if (i.kind == u"missing") out.append(i);
            safe_asked.append(ids(out));
            return out;
        };
    }
};

} // namespace

TEST(MarkupReviewSettings, AreReadLenientlyAndHeld) {
    const struct {
        QVariant turn, delay;
        bool turn_expected;
        double delay_expected;
    } cases[] = {{QVariant(), QVariant(), true, 1.0},
                 {QStringLiteral("TRUE "), 40, true, 40},
                 {QStringLiteral("off"), QStringLiteral("abc"), false, 1.0},
                 {0, 0.01, false, 0.1},
                 {QStringLiteral("maybe"), 600, true, 60},
                 {false, QStringLiteral(" 2.5 "), false, 2.5}};
    for (const auto &c : cases) {
        const MarkupReviewSettings s = read_markup_review_settings(
            [&](const QString &key) { return key == "markup_refinement_auto_turn_pages" ? c.turn : c.delay; });
        EXPECT_EQ(s.auto_turn_pages, c.turn_expected) << c.turn.toString().toStdString();
        EXPECT_DOUBLE_EQ(s.page_delay_sec, c.delay_expected) << c.delay.toString().toStdString();
    }
}

TEST(MarkupReview, ABackwardsRangeIsExchangedAndPagesWithoutProposalsCanBePassedOver) {
    Book book;
    book.previews[4].items = {stored_item(40, 4, 1, {20, 20, 120, 120}, WholeBox{18, 20, 124, 121})};
    book.previews[5].items.clear();
    ScriptedDialogs boxes;
    DiagramMarkupRefinementDialog w(book.host);
    EXPECT_EQ(w.windowTitle(), "Automatic Markup — Detect, Refine and Edit");
    // Both ends of the range start at the host's current page, which is 2.
    EXPECT_EQ(w.start_edit->text(), "2");
    EXPECT_EQ(w.end_edit->text(), "2");
    EXPECT_EQ(w.page_line(), "Set a range and click Start review.");

    // The ends are exchanged when the review starts, and the fields then show them in order.
    w.set_range(6, 3);
    w.show_every_page->setChecked(false);
    w.start_review();
    EXPECT_EQ(w.start_edit->text(), "3");
    EXPECT_EQ(w.end_edit->text(), "6");
    EXPECT_EQ(w.pages(), (QList<int>{3, 4, 5, 6})); // unmarked page 5 too: missing boxes are sought
    // Page 3 has no proposal: passed over to page 4.
    EXPECT_EQ(w.page_line(), "Page 4 (2/4) — 1 diagrams, 1 proposals, 0 duplicate frames");
    EXPECT_EQ(w.status(), "Review required");
    const QTableWidget *list = w.proposal_list();
    EXPECT_EQ(list->item(0, 1)->text(), "20, 20, 120, 120");
    EXPECT_EQ(list->item(0, 2)->text(), "18, 20, 124, 121");
    // The edges move by 2, 0, 4 and 1, and the column shows the largest.
    EXPECT_EQ(list->item(0, 3)->text(), "4.0");
    // Page 5 has no boxes and page 6 only an unchanged one, so a single step passes both and ends
    // the review.
    w.move_by(1);
    EXPECT_EQ(w.page_line(), "Review complete.");
    EXPECT_EQ(w.status(), "No more pages in the selected direction.");
    // Going back from the end passes over the same two pages and lands on 4 again.
    w.move_by(-1);
    EXPECT_EQ(w.page_line(), "Page 4 (2/4) — 1 diagrams, 1 proposals, 0 duplicate frames");

    // Without missing boxes sought, only pages with stored boxes.
    w.find_missing->setChecked(false);
    // The host is now asked without unmarked pages, so page 5 drops out of the range.
    w.start_review();
    EXPECT_EQ(w.pages(), (QList<int>{3, 4, 6}));

    boxes.expect(DialogCall::Error, "Markup refinement");
    w.start_edit->setText("x");
    w.start_review();
    EXPECT_EQ(boxes.calls().back().message, "Enter valid page numbers.");
}

TEST(MarkupReview, RejectedNewBoxesAreNotOfferedAgainAndSplitsStayWhole) {
    Book book;
    // The stored box runs from y 20 to 220. This part keeps 20 to 110 and the next one takes 120
    // to 220; the shared split_group ties them together.
    PreviewItem split_a = stored_item(20, 2, 1, {20, 20, 220, 220}, WholeBox{20, 20, 220, 110});
    split_a.kind = QStringLiteral("split_existing");
    split_a.split_group = QStringLiteral("g1");
    PreviewItem split_b = new_item(2, 2, {20, 120, 220, 220});
    split_b.kind = QStringLiteral("split_missing");
    split_b.split_group = QStringLiteral("g1");
    book.previews[2].items = {split_a, split_b, new_item(2, 3, {30, 250, 130, 350})};
    ScriptedDialogs boxes;
    DiagramMarkupRefinementDialog w(book.host);
    w.resize(1180, 820);
    w.show();
    w.start_review();
    ASSERT_TRUE(w.preview().has_value());
    EXPECT_EQ(w.proposal_list()->item(0, 3)->text(), "SPLIT");
    // A picture is written only when the environment variable names a folder; the checks do not
    // depend on it.
    if (const QString shots = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !shots.isEmpty())
        w.grab().save(QDir(shots).filePath("markup_review.png"));
    EXPECT_EQ(w.proposal_list()->item(2, 3)->text(), "NEW");

    // Deleting one part of a split is refused.
    boxes.expect(DialogCall::Info, "Markup refinement");
    // Row 1 is the second half of the split. Removing it alone would leave the stored box cut
    // short with nothing covering the rest.
    w.select_items({1});
    w.delete_selected();
    EXPECT_EQ(boxes.calls().back().message,
              "A SPLIT proposal cannot be deleted partially. Use Manual edit if the split is wrong.");
    EXPECT_TRUE(book.removed.isEmpty());

    // Rejecting the new box: gone from the page, and not offered again.
    w.select_items({2});
    // A new box has no stored link, so rejecting it needs no question and never reaches the host's
    // remove.
    w.delete_selected();
    EXPECT_EQ(w.status(), "Rejected 1 proposal(s); deleted 0 stored link(s).");
    EXPECT_EQ(w.preview()->items.size(), 2);
    EXPECT_EQ(w.dismissed_candidates.size(), 1);
    // The host returns all three items again, so the count of 2 shows that the dialog itself
    // leaves out the rejected box.
    w.reload();
    EXPECT_EQ(w.preview()->items.size(), 2);

    // Accepting one part of the split saves both.
    w.select_items({0});
    // Only row 0 is selected, yet both ids arrive in one call, so the split can be neither saved
    // nor undone by halves.
    w.accept_selected();
    ASSERT_EQ(book.applied.size(), 1);
    EXPECT_EQ(book.applied[0], (QList<QString>{"20", "missing:2:2"}));
    EXPECT_EQ(w.status(), "Saved 2 diagram bounds. Undo is available in this session.");

    w.undo_last();
    EXPECT_EQ(w.status(), "Nothing to undo in this session.");
    book.undo_result = {2, 2};
    w.undo_last();
    EXPECT_EQ(w.status(), "Restored 2 bounds on page 2.");

    // A stored box is deleted only after the question.
    book.previews[2].items = {stored_item(20, 2, 1, {20, 20, 220, 220})};
    w.reload();
    // Deleting a stored link changes the book, so it waits for a yes, and a no must leave the host
    // uncalled.
    boxes.expect(DialogCall::YesNo, "Delete diagram markup").answer_with(false);
    w.select_items({0});
    w.delete_selected();
    EXPECT_TRUE(book.removed.isEmpty());
    boxes.expect(DialogCall::YesNo, "Delete diagram markup").answer_with(true);
    w.select_items({0});
    w.delete_selected();
    EXPECT_EQ(book.removed, (QList<QList<QString>>{{"20"}}));
    EXPECT_EQ(boxes.calls().back().message,
              "Delete 1 stored diagram link(s)?\n\nThe diagram/SGF record is preserved and "
              "Undo is available in this session.");

    // A fresh window offers the rejected box again.
    book.previews[2].items = {new_item(2, 3, {30, 250, 130, 350})};
    // Rejections belong to one window. The first one still holds its own, while this one starts
    // with none.
    DiagramMarkupRefinementDialog fresh(book.host);
    fresh.start_review();
    EXPECT_EQ(fresh.preview()->items.size(), 1);
    EXPECT_TRUE(fresh.dismissed_candidates.isEmpty());
}

// "Accept page" saves the page and, with "Turn pages automatically" on, turns to the next page of
// the review; with it off the review stays on the saved page.
TEST(MarkupReview, AcceptPageTurnsToTheNextPageWhenPagesTurnAutomatically) {
    Book book;
    // Pages 3 to 5 now hold a new box beside their unchanged one, so each has something to save.
    for (int page : {3, 4, 5}) book.previews[page].items.append(new_item(page, 2, {30, 250, 130, 350}));
    ScriptedDialogs boxes;
    DiagramMarkupRefinementDialog w(book.host);
    w.set_range(3, 5);
    w.find_missing->setChecked(false);
    w.start_review();
    ASSERT_EQ(w.pages(), (QList<int>{3, 4, 5}));
    ASSERT_TRUE(w.auto_turn->isChecked());
    ASSERT_EQ(w.preview()->page, 3);
    w.accept_page();
    // Only the changed item is sent; the stored box with id 30 needs no write.
    EXPECT_EQ(book.applied, (QList<QList<QString>>{{"missing:3:2"}}));
    EXPECT_EQ(w.preview()->page, 4);
    EXPECT_EQ(w.status(), "Saved 1 diagram bounds. Undo is available in this session.");

    w.auto_turn->setChecked(false);
    // The page is saved as before, but with turning off the review stays on page 4.
    w.accept_page();
    EXPECT_EQ(book.applied.size(), 2);
    EXPECT_EQ(w.preview()->page, 4);

    w.auto_turn->setChecked(true);
    w.move_by(1);
    w.accept_page(); // the last page: saved, and the review stays there
    EXPECT_EQ(book.applied.size(), 3);
    EXPECT_EQ(w.preview()->page, 5);
}

TEST(MarkupReview, ARangeCheckSavesNothingListsPagesAndGoesOnAfterAFailure) {
    Book book;
    book.previews[3].quality_issues = {"Box 1 cuts a board", "Board without a box"};
    book.failing = {4};
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    DiagramMarkupRefinementDialog w(book.host);
    w.set_range(1, 5);
    // Above the upper limit of 60, so starting the run corrects the field as well as the value
    // used.
    w.delay_edit->setText("120");
    // The argument true asks for a check only: pages are analysed and listed, but nothing is
    // saved.
    w.start_review(true);
    EXPECT_EQ(w.delay_edit->text(), "60"); // held and written back
    ASSERT_TRUE(w.auto_running());
    EXPECT_FALSE(w.start_button->isEnabled());
    w.auto_turn->setChecked(false);
    // The first page is a scheduled step too, so nothing is analysed until the clock is advanced,
    // even by 0.
    clock.advance(0);
    EXPECT_EQ(w.page_line(), "Automatic markup — page 1 (1/5)");
    // Five steps cover the four remaining pages and the end of the run.
    for (int i = 0; i < 5; ++i) clock.advance(10); // each next page after 10 ms, never the delay
    EXPECT_FALSE(w.auto_running());
    EXPECT_EQ(w.page_line(), "Markup check complete.");
    // Page 3 is counted for its warnings and page 4 for its failure.
    EXPECT_EQ(w.status(), "Changed 0 page(s); applied 0 proposal(s). 2 page(s) need review (click below).");
    EXPECT_TRUE(book.applied.isEmpty());
    // A check does not even ask which boxes are safe.
    EXPECT_TRUE(book.safe_asked.isEmpty());
    // In a check, a failed page becomes an entry of the results and the run goes on to page 5.
    EXPECT_EQ(w.audit_results().value(4), QStringList{"Page analysis failed: render failed"});
    EXPECT_EQ(w.needs_review_list()->item(0, 1)->text(), "Box 1 cuts a board | Board without a box");

    // A row of the list leads to its page.
    w.show_needs_review_page(0);
    EXPECT_EQ(w.preview()->page, 3);
    EXPECT_EQ(w.warnings_text(), "Box 1 cuts a board\nBoard without a box");
}

TEST(MarkupReview, AutoConfirmAsksFirstSavesSafeBoxesAndStopsBeforeTheNextPage) {
    Book book;
    book.previews[2].items.append(new_item(2, 2, {20, 200, 120, 300}));
    book.previews[3].items.append(new_item(3, 2, {20, 200, 120, 300}));
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    DiagramMarkupRefinementDialog w(book.host);
    w.set_range(1, 4);
    w.auto_confirm->setChecked(true);
    // Overwriting saved boxes can only be chosen while boxes are confirmed automatically;
    // declining below turns both off again.
    EXPECT_TRUE(w.overwrite_saved->isEnabled());
    w.delay_edit->setText("0.5");

    // Declined: an ordinary review of the range, auto-confirm off.
    boxes.expect(DialogCall::YesNo, "Save markup automatically?").answer_with(false);
    w.start_review();
    EXPECT_TRUE(boxes.calls().back().message.contains("All existing frames are protected"));
    EXPECT_FALSE(w.auto_confirm->isChecked());
    EXPECT_FALSE(w.overwrite_saved->isEnabled());
    EXPECT_FALSE(w.auto_running());
    EXPECT_EQ(w.preview()->page, 1);

    w.auto_confirm->setChecked(true);
    // The earlier no unticked auto-confirm, so it was ticked again and the question comes back.
    boxes.expect(DialogCall::YesNo, "Save markup automatically?").answer_with(true);
    w.start_review();
    ASSERT_TRUE(w.auto_running());
    EXPECT_EQ(w.auto_delay_ms(), 500);
    clock.advance(0); // page 1: nothing to save, shown, the delay follows
    EXPECT_EQ(w.status(), "Checked; next page in 0.5 s.");
    // One millisecond short of the delay, so page 2 must still be untouched.
    clock.advance(499);
    EXPECT_FALSE(book.analysed.contains(2));
    clock.advance(1); // page 2: its new box saved
    EXPECT_EQ(book.applied, (QList<QList<QString>>{{"missing:2:2"}}));
    EXPECT_EQ(w.status(), "Applied 1 proposal(s); next page in 0.5 s.");
    // Stop: the run ends at the next step, page 3 is never analysed.
    w.stop();
    EXPECT_EQ(w.status(), "Stopping automatic markup after the current page…");
    clock.advance(500);
    EXPECT_FALSE(w.auto_running());
    EXPECT_EQ(w.page_line(), "Automatic markup stopped.");
    EXPECT_EQ(w.status(), "Changed 1 page(s); applied 1 proposal(s). 0 page(s) need review (click below).");
    EXPECT_FALSE(book.analysed.contains(3));

    // Without turning pages, nothing is shown and pages follow after 10 ms.
    w.auto_turn->setChecked(false);
    boxes.expect(DialogCall::YesNo, "Save markup automatically?").answer_with(true);
    w.start_review();
    clock.advance(0);
    for (int i = 0; i < 4; ++i) clock.advance(10);
    EXPECT_FALSE(w.auto_running());
    EXPECT_EQ(w.page_line(), "Automatic markup complete.");
    EXPECT_FALSE(w.preview().has_value());
    // One write from the stopped run and two from this one, which saves the boxes of pages 2 and 3
    // and finds nothing on 1 and 4.
    EXPECT_EQ(book.applied.size(), 3);

    // A failing page ends an auto-confirm run with its box.
    book.failing = {2};
    boxes.expect(DialogCall::YesNo, "Save markup automatically?").answer_with(true);
    boxes.expect(DialogCall::Error, "Automatic markup");
    w.start_review();
    clock.advance(0);
    clock.advance(10);
    EXPECT_FALSE(w.auto_running());
    EXPECT_EQ(boxes.calls().back().message, "Automatic processing stopped on page 2:\nrender failed");
}

TEST(MarkupReview, ClosingEndsTheRunAndWritesTheSettings) {
    Book book;
    eklo::toolkit::VirtualScheduler clock;
    // Made with new because the dialog deletes itself once closed; the QPointer turns null when
    // that happens.
    auto *w = new DiagramMarkupRefinementDialog(book.host);
    QPointer<DiagramMarkupRefinementDialog> alive(w);
    w->set_range(1, 6);
    w->delay_edit->setText("2");
    w->auto_turn->setChecked(false);
    w->start_review(true);
    clock.advance(0);
    w->close();
    // Long enough for all remaining pages at 10 ms each, so only page 1 being analysed shows that
    // closing ended the run.
    clock.advance(100);
    EXPECT_EQ(book.analysed, QList<int>{1});
    EXPECT_EQ(book.settings.value("markup_refinement_auto_turn_pages"), QVariant(false));
    EXPECT_EQ(book.settings.value("markup_refinement_page_delay_sec").toDouble(), 2.0);
    EXPECT_FALSE(book.settings.value("markup_refinement_geometry").toString().isEmpty());
    // No event loop runs here, so the delayed deletion has to be delivered by hand before the
    // pointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}
