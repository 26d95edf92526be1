/*
 * Drives the queue that cleans blocks of pages one after another, with a fake owner that records
 * each callback and a virtual clock in place of real time. For a block the queue calls configure,
 * then extracts styled text, then cleans it or opens the style review. It goes on at once if no
 * workflow window is left open; otherwise it keeps the block as current and polls until the window
 * is closed. The queue belongs to the generator window, so later starts reach the same object.
 */
#include "eklo_book/editor/wud_text/material_clean_queue.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"

#include <gtest/gtest.h>

#include <memory>

using namespace eklo::book::editor::material_clean_queue;
namespace toolkit = eklo::toolkit;

namespace {

// A generator window whose cleaning is recorded and may leave a workflow window open.
struct Owner {
    std::unique_ptr<QWidget> generator = std::make_unique<QWidget>();
    QWidget viewer;
    QStringList reports, calls, errors;
    bool busy = false, review = false, open_editor = false, fail = false;
    QString mode = QStringLiteral("Regular Text");
    // QPointer turns null when the window is deleted, so asserting on it shows both that a window
    // was opened and that it still exists.
    QPointer<QWidget> editor;

    void open_window(const QString &title) {
        // The window is a child of the generator and is deleted with it. Its title matters, since
        // the queue's waiting message quotes it.
        auto *w = new QWidget(generator.get(), Qt::Window);
        w->setWindowTitle(title);
        mark_workflow_window(w);
        w->show();
        editor = w;
    }

    QueueOwner queue_owner() {
        // The callbacks read the fields at each call, so a test can flip busy, fail or mode while
        // the queue is waiting. They hold this object's address, and so it must outlive their use.
        QueueOwner o;
        o.window = generator.get();
        o.viewer_window = &viewer;
        o.book_id = 5;
        o.busy = [this] { return busy; };
        o.configure = [this](const Block &b) {
            calls << QStringLiteral("configure %1 %2-%3").arg(b.layout).arg(b.first).arg(b.last);
        };
        // The text mode of the block's page template decides between the regular and the
        // structured cleaning.
        o.page_template = [this](int) { return QJsonObject{{"text_mode", mode}}; };
        o.styled_book_text = [this](bool structured) {
            if (fail) throw eklo::core::RuntimeError("Cannot open PDF: gone");
            calls << (structured ? "styled structured" : "styled regular");
            // The number 2 is the count of new font groups, which returns in the message asking
            // for a style review.
            return std::make_pair(QStringLiteral("raw.txt"), 2);
        };
        o.clean_regular = [this] {
            calls << "clean regular";
            if (open_editor) open_window("Clean text");
        };
        o.clean_structured = [this] { calls << "clean structured"; };
        o.review_styles = [this] { return review; };
        o.open_style_review = [this](const QString &layout, const QString &) {
            calls << "review " + layout;
            open_window("Style groups");
        };
        o.show_error = [this](const QString &title, const QString &text) { errors << title + ": " + text; };
        return o;
    }
    std::function<void(const QString &)> report() {
        return [this](const QString &text) { reports << text; };
    }
};

// Two blocks share the layout "tasks", which is what the test of one style review per layout
// relies on.
const Block TASKS{"tasks", 3, 5}, MORE_TASKS{"tasks", 8, 8}, GAME{"game", 9, 9};

} // namespace

TEST(MaterialCleanQueue, BlocksRunInOrderAndTheRunReportsItsCount) {
    toolkit::VirtualScheduler clock;
    Owner o;
    MaterialCleanQueue &queue = start_queue(o.queue_owner(), {TASKS, GAME}, o.report());
    // The clock is never advanced in this test: blocks that leave no window open follow each other
    // within the start call itself.
    EXPECT_EQ(o.calls, QStringList({"configure tasks 3-5", "styled regular", "clean regular", "configure game 9-9",
                                    "styled regular", "clean regular"}));
    EXPECT_EQ(o.reports, QStringList({"Cleaning Tasks + Answers: pages 3–5. Remaining blocks: 1.",
                                      "Cleaning Game + Variations: pages 9–9. Remaining blocks: 0.",
                                      "Clean Text complete. Processed blocks: 2."}));
    EXPECT_EQ(&start_queue(o.queue_owner(), {}, o.report()), &queue) << "one queue per generator window";
    o.mode = "Задачи — Ответы по очереди";
    o.calls.clear();
    start_queue(o.queue_owner(), {MORE_TASKS}, o.report());
    EXPECT_EQ(o.calls, QStringList({"configure tasks 8-8", "styled structured", "clean structured"}));
    EXPECT_EQ(o.reports.last(), "Clean Text complete. Processed blocks: 1.") << "a new run counts afresh";
}

TEST(MaterialCleanQueue, WaitsWhileAWorkflowWindowIsOpen) {
    toolkit::VirtualScheduler clock;
    Owner o;
    o.open_editor = true;
    MaterialCleanQueue &queue = start_queue(o.queue_owner(), {TASKS, GAME}, o.report());
    ASSERT_TRUE(o.editor);
    EXPECT_EQ(queue.current(), std::optional<Block>(TASKS));
    EXPECT_EQ(queue.pending(), QList<Block>({GAME}));
    // The call repeats the current block and gives the pending one twice, so every way of adding a
    // duplicate is covered at once.
    queue.enqueue({TASKS, GAME, GAME}, o.report());
    EXPECT_EQ(queue.pending(), QList<Block>({GAME})) << "neither the current block nor a pending one again";
    EXPECT_EQ(o.reports.last(), "Finish or close the current text window: Clean text");
    clock.advance(1000);
    EXPECT_EQ(o.reports.last(), "Finish or close the current text workflow to continue the queue.");
    // The three calls are configure, extraction and cleaning of the first block.
    EXPECT_EQ(o.calls.size(), 3) << "nothing runs while the editor is open";
    o.editor->close();
    o.editor->deleteLater();
    // Without this the second block would open a window of its own and the queue would wait again
    // instead of finishing.
    o.open_editor = false;
    clock.advance(POLL_MS);
    EXPECT_EQ(o.calls.last(), "clean regular");
    EXPECT_EQ(o.reports.last(), "Clean Text complete. Processed blocks: 2.");
    EXPECT_FALSE(queue.timer_pending());
}

TEST(MaterialCleanQueue, FirstBlockOfALayoutIsReviewedWhenTheBookAsks) {
    toolkit::VirtualScheduler clock;
    Owner o;
    o.review = true;
    MaterialCleanQueue &queue = start_queue(o.queue_owner(), {TASKS, MORE_TASKS}, o.report());
    // There is no "clean regular" after the extraction: for this block the style review takes the
    // place of the cleaning.
    EXPECT_EQ(o.calls, QStringList({"configure tasks 3-5", "styled regular", "review tasks"}));
    EXPECT_EQ(o.reports.last(), "Finish or close the current text window: Style groups");
    EXPECT_TRUE(
        o.reports.contains("Tasks + Answers: review 2 new PDF font groups, then Save Rules and Apply to continue."));
    queue.enqueue({TASKS}, o.report());
    EXPECT_EQ(queue.pending(), QList<Block>({MORE_TASKS})) << "the block under review is not added again";
    o.editor->close();
    clock.advance(POLL_MS);
    // The first three calls belong to the reviewed block and are skipped. That block still counts
    // towards the two processed ones reported at the end.
    EXPECT_EQ(o.calls.mid(3), QStringList({"configure tasks 8-8", "styled regular", "clean regular"}))
        << "the second block of the layout is cleaned without review";
    EXPECT_EQ(o.reports.last(), "Clean Text complete. Processed blocks: 2.");
}

TEST(MaterialCleanQueue, StopLeavesTheWindowOpenAndReportsNothingMore) {
    toolkit::VirtualScheduler clock;
    Owner o;
    o.open_editor = true;
    MaterialCleanQueue &queue = start_queue(o.queue_owner(), {TASKS, GAME}, o.report());
    queue.stop();
    EXPECT_TRUE(queue.pending().isEmpty());
    EXPECT_EQ(o.reports.last(), "Queue stopped. The current text window remains open.");
    ASSERT_TRUE(o.editor);
    EXPECT_TRUE(o.editor->isVisible());
    // Counted after the stop has made its own report. Closing the window and letting ten poll
    // intervals pass must add nothing.
    const qsizetype reported = o.reports.size();
    o.editor->close();
    clock.advance(10 * POLL_MS);
    EXPECT_EQ(o.reports.size(), reported) << "no polling after a stop";
}

TEST(MaterialCleanQueue, BusyOwnerIsWaitedForAndAnErrorStopsTheRun) {
    toolkit::VirtualScheduler clock;
    Owner o;
    o.busy = true;
    MaterialCleanQueue &queue = start_queue(o.queue_owner(), {TASKS}, o.report());
    EXPECT_EQ(o.reports, QStringList({"Waiting for the current text import to finish."}));
    // One report came at the start and each of the five polls adds another, which makes six. While
    // the owner is busy not even configure is called.
    clock.advance(5 * POLL_MS);
    EXPECT_TRUE(o.calls.isEmpty());
    EXPECT_EQ(o.reports.size(), 6) << "polled every 200 ms";
    o.busy = false;
    o.fail = true;
    // Adding a block makes the queue try again at once, with no clock step. The extraction of the
    // block that was waiting throws, and the error clears the whole run, the newly added block
    // included.
    queue.enqueue({GAME}, o.report());
    EXPECT_EQ(o.reports.last(), "Clean Text queue stopped: Cannot open PDF: gone");
    EXPECT_EQ(o.errors, QStringList({"Clean Text: Cannot open PDF: gone"}));
    EXPECT_TRUE(queue.pending().isEmpty());
    EXPECT_FALSE(queue.current().has_value());
    EXPECT_FALSE(queue.processing());
}
