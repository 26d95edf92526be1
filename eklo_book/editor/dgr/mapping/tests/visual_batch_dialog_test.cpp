// The visual batch window offscreen over a mapping window: drawn diagrams pasted on rendered
// pages at their rectangles, DGR files of the same diagrams, and runs that confirm, review, stop,
// refuse or lose their mapping midway.
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_batch_dialog.h"
#include "eklo_book/editor/dgr/mapping/tests/drawn_dgr.h"
#include "eklo_book/editor/dgr/mapping/tests/drawn_pages.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace eklo::book::editor {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;
using Slot = dgr_workflows::Slot;
using Entries = std::map<QString, Slot>;

// Opens the inherited members the tests call, and adds no behaviour of its own.
class MappingPeer : public DgrMappingDialog {
public:
    using DgrMappingDialog::DgrMappingDialog;
    using DgrMappingDialog::undo_sequence;
    using DgrMappingDialog::visual_match_batch;
};

// Gives the tests the range controls and the start, stop and close steps without going through the
// buttons.
class BatchPeer : public VisualBatchDialog {
public:
    using VisualBatchDialog::all_pages_;
    using VisualBatchDialog::close_window;
    using VisualBatchDialog::first_;
    using VisualBatchDialog::last_;
    using VisualBatchDialog::page_range_;
    using VisualBatchDialog::start;
    using VisualBatchDialog::stop;
    using VisualBatchDialog::VisualBatchDialog;
};

using dgr::testing::DrawnFrame;

class VisualBatch : public ::testing::Test {
protected:
    // The viewer's callbacks capture the fixture and read targets and placements when called, so a
    // test may change these lists after the window is open.
    void SetUp() override {
        folder = dir.filePath("DGR");
        QDir().mkpath(folder);
        viewer.book_id = 9;
        viewer.page_count = 6;
        viewer.load_targets = [this] { return LoadedTargets{{{1, 2}}, targets}; };
        // The plain page image is blank; only render_page_bgr shows the drawn diagrams that the
        // matching needs.
        viewer.render_page = [](int) {
            QImage image(600, 800, QImage::Format_RGB888);
            image.fill(Qt::white);
            return image;
        };
        viewer.render_page_bgr = [this](int page) {
            // Counted per page, so a test can see whether frames on one page share a rendering.
            ++renders[page];
            return book.page(page);
        };
        viewer.goto_page = [this](int page) { jumps << page; };
        viewer.placements = [this](int page) {
            QList<Placement> out;
            for (const Placement &p : placements)
                if (p.page == page) out << p;
            return out;
        };
        args.folder = folder;
        args.template_text = DEFAULT_TEMPLATE;
        args.mapping_data = QJsonObject{}; // nothing placed at opening
    }

    // The book keeps frames from earlier calls, and the two lists are copied from it anew. Changes
    // made to them by hand must therefore come after the last draw().
    void draw(const std::vector<DrawnFrame> &frames) {
        book.draw(frames);
        targets = book.targets;
        placements = book.placements;
    }
    // Writes a DGR file of a diagram the book already holds, so draw() must have been called with
    // this seed before.
    void write_source(const QString &name, uint32_t seed) {
        dgr::testing::write_dgr(QDir(folder).filePath(name), book.diagrams.at(seed));
    }

    std::unique_ptr<MappingPeer> open_mapping() {
        auto window = std::make_unique<MappingPeer>(viewer, args);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    static std::unique_ptr<BatchPeer> open_batch(MappingPeer &mapping) {
        auto batch = std::make_unique<BatchPeer>(mapping);
        // The unique_ptr owns the window; if closing deleted it as well, it would be destroyed
        // twice.
        batch->setAttribute(Qt::WA_DeleteOnClose, false);
        batch->show();
        return batch;
    }
    static bool finish(BatchPeer &batch) {
        // Keeps handling events while it waits, so the run can report back, and gives up after a
        // minute with false.
        return QTest::qWaitFor([&] { return !batch.running(); }, 60000);
    }

    QTemporaryDir dir;
    QString folder;
    MappingViewer viewer;
    MappingWindowArgs args;
    QList<BookTarget> targets;
    QList<Placement> placements;
    dgr::testing::DrawnBook book;
    QMap<int, int> renders;
    QList<int> jumps;
};

TEST_F(VisualBatch, UniqueMatchesAreAppliedAsOneUndoableStepAndTheRestStaysForReview) {
    ScriptedDialogs boxes;
    // Seed 0 gives a frame without a rectangle, which cannot be compared and so ends up as the one
    // row for review.
    draw({{{2, 1}, 101}, {{2, 2}, 102}, {{3, 1}, 103}, {{4, 1}, 0}});
    write_source("bk-1-1.DGR", 101);
    write_source("bk-1-2.DGR", 102);
    write_source("bk-1-3.DGR", 103);
    auto mapping = open_mapping();
    // Points to a frame other than the file's true match on (2, 2), to show that a confirmed
    // assignment removes the suggestion and that undo brings back this same one.
    mapping->suggestions.insert("bk-1-2.DGR", {3, 1});
    auto batch = open_batch(*mapping);
    EXPECT_EQ(batch->windowTitle(), "Find DGR matches — unassigned book diagrams");
    EXPECT_EQ(batch->status().get(), "Choose all unassigned diagrams or a page range.");
    batch->start_button()->click();
    EXPECT_TRUE(batch->running());
    EXPECT_FALSE(batch->start_button()->isEnabled());
    ASSERT_TRUE(finish(*batch));
    EXPECT_EQ(mapping->model().entries,
              (Entries{{"bk-1-1.DGR", {2, 1}}, {"bk-1-2.DGR", {2, 2}}, {"bk-1-3.DGR", {3, 1}}}));
    EXPECT_EQ(batch->status().get(),
              "Finished: 3 confirmed, 1 require review. Save mapping to keep confirmed assignments.");
    EXPECT_EQ(batch->table().children(), (QStringList{"0", "1", "2", "3"}));
    EXPECT_EQ(batch->table().value("0", "file"), "bk-1-1.DGR");
    EXPECT_EQ(batch->table().value("0", "status"), "Confirmed (90%+)");
    EXPECT_EQ(batch->table().values("3"), (QStringList{"4 / 1", "—", "—", "No diagram rectangle"}));
    // a page with two frames is rendered once
    EXPECT_EQ(renders.value(2), 1);
    EXPECT_TRUE(batch->start_button()->isEnabled());
    EXPECT_TRUE(mapping->dirty);
    EXPECT_FALSE(mapping->suggestions.contains("bk-1-2.DGR"));
    // Three assignments make one entry, so a single undo takes all of them back.
    EXPECT_EQ(mapping->sequence_undo.size(), 1u);
    mapping->undo_sequence();
    EXPECT_TRUE(mapping->model().entries.empty());
    EXPECT_EQ(mapping->suggestions.value("bk-1-2.DGR"), (Slot{3, 1}));

    // The picture is saved only when the environment names a folder for it; otherwise the test
    // writes none.
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    if (!out.isEmpty()) batch->grab().toImage().save(QDir(out).filePath("dgr_visual_batch.png"));

    // selecting a row shows its frame in the mapping window
    batch->table().selection_set({"2"});
    EXPECT_EQ(jumps.last(), 3);
    EXPECT_EQ(mapping->page(), 3);
    EXPECT_EQ(mapping->selected_slot(), (Slot{3, 1}));
}

TEST_F(VisualBatch, OneFileMatchingTwoFramesAssignsNeither) {
    ScriptedDialogs boxes;
    // both frames show the same diagram; a third frame has a file of its own
    draw({{{2, 1}, 201}, {{3, 1}, 202}});
    draw({{{2, 2}, 0}});
    // The frame added last, (2, 2), gets the rectangle of (2, 1) on the same page, so both show
    // the diagram of seed 201. The box is set in both lists, so that placements and targets agree.
    placements[2].box = placements[0].box;
    targets[2].box = targets[0].box;
    write_source("bk-1-1.DGR", 201);
    write_source("bk-1-3.DGR", 202);
    auto mapping = open_mapping();
    auto batch = open_batch(*mapping);
    batch->start();
    ASSERT_TRUE(finish(*batch));
    // The clear match is still applied although two other frames went to review.
    EXPECT_EQ(mapping->model().entries, (Entries{{"bk-1-3.DGR", {3, 1}}}));
    EXPECT_EQ(batch->table().value("0", "status"), "Review: DGR matches multiple book diagrams");
    // Row 1 is (2, 2) although it was drawn last: the table goes by page and position, which puts
    // (3, 1) in row 2.
    EXPECT_EQ(batch->table().value("1", "status"), "Review: DGR matches multiple book diagrams");
    EXPECT_EQ(batch->table().value("2", "status"), "Confirmed (90%+)");
}

TEST_F(VisualBatch, AMappingChangedDuringTheRunGetsNothing) {
    ScriptedDialogs boxes;
    draw({{{2, 1}, 301}, {{3, 1}, 302}});
    write_source("bk-1-1.DGR", 301);
    write_source("bk-1-2.DGR", 302);
    auto mapping = open_mapping();
    auto batch = open_batch(*mapping);
    batch->start();
    // Made after the start and before any event is handled, so it falls within the run. An
    // exclusion of a file that plays no part in the search is enough to discard the whole result.
    mapping->model().excluded.insert("bk-1-0.DGR");
    ASSERT_TRUE(finish(*batch));
    EXPECT_EQ(batch->status().get(), "Mapping changed during the search; no assignments applied. Run again.");
    EXPECT_TRUE(mapping->model().entries.empty());
    EXPECT_TRUE(mapping->sequence_undo.empty());
    EXPECT_TRUE(batch->start_button()->isEnabled());
}

TEST_F(VisualBatch, AStoppedRunAppliesNothingAndCannotStartAgain) {
    ScriptedDialogs boxes;
    draw({{{2, 1}, 401}, {{3, 1}, 402}});
    write_source("bk-1-1.DGR", 401);
    write_source("bk-1-2.DGR", 402);
    auto mapping = open_mapping();
    auto batch = open_batch(*mapping);
    batch->start();
    // Running ends at once for the window, without waiting for the comparison to wind down.
    batch->stop();
    EXPECT_FALSE(batch->running());
    EXPECT_EQ(batch->status().get(),
              "Stopped. No assignments from this run were applied. Close and reopen to start again.");
    // Leaves time for late results to arrive; they must not reach the mapping.
    QTest::qWait(300);
    EXPECT_TRUE(mapping->model().entries.empty());
    EXPECT_FALSE(batch->start_button()->isEnabled());
    // The button is disabled, but a direct call has to be refused as well.
    batch->start();
    EXPECT_FALSE(batch->running());
}

TEST_F(VisualBatch, StartRefusalsLeaveTheWindowIdle) {
    draw({{{2, 1}, 501}, {{3, 1}, 0}});
    write_source("bk-1-1.DGR", 501);
    auto mapping = open_mapping();
    struct Case {
        const char *what;
        std::function<void(BatchPeer &, MappingPeer &)> set_up;
        QString error;
    };
    const Case cases[] = {
        {"a reversed range",
         [](BatchPeer &b, MappingPeer &) {
             b.page_range_->setChecked(true);
             // 5 to 3 lies within the six pages, so only the order of the two is wrong.
             b.first_->setValue(5);
             b.last_->setValue(3);
         },
         "Enter a valid page range"},
        {"every file assigned",
         [](BatchPeer &, MappingPeer &m) {
             // The frame (3, 1) is still unassigned, but no file is left to try on it.
             m.model().entries["bk-1-1.DGR"] = {2, 1};
         },
         "No unassigned diagrams or DGR candidates in this scope"},
        {"no frame in the range",
         [](BatchPeer &b, MappingPeer &) {
             b.page_range_->setChecked(true);
             // Pages 5 and 6 exist but have no diagram frames, so here the file is free and the
             // frames are lacking.
             b.first_->setValue(5);
             b.last_->setValue(6);
         },
         "No unassigned diagrams or DGR candidates in this scope"},
        {"a frame the placements lost", [this](BatchPeer &, MappingPeer &) { placements.removeLast(); },
         "Book diagrams changed; reopen Mapping"},
    };
    // The order matters: the last case removes a placement from the fixture for good, while the
    // clear() below undoes only assigned entries.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mapping->model().entries.clear();
        auto batch = open_batch(*mapping);
        c.set_up(*batch, *mapping);
        // New for each case, so that the count of one call covers this start alone.
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Find DGR matches");
        batch->start();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls().back().message, c.error);
        EXPECT_FALSE(batch->running());
        EXPECT_TRUE(batch->start_button()->isEnabled());
    }
}

TEST_F(VisualBatch, TheMappingWindowOpensItAndAWindowClosedMidRunIsSafe) {
    ScriptedDialogs boxes;
    draw({{{2, 1}, 601}, {{2, 2}, 602}});
    write_source("bk-1-1.DGR", 601);
    write_source("bk-1-2.DGR", 602);
    auto mapping = open_mapping();
    mapping->visual_match_batch();
    // The mapping window is the parent of the dialog it opens, which is how the test gets hold of
    // it and later sees that it is gone.
    auto *batch = mapping->findChild<VisualBatchDialog *>();
    ASSERT_TRUE(batch);
    EXPECT_TRUE(batch->isModal());
    batch->start_button()->click();
    EXPECT_TRUE(batch->running());
    // Closed in the middle of a run, so the results still under way lose the window they were
    // meant for.
    batch->close();
    QApplication::processEvents();
    // processEvents() does not reliably carry out deferred deletions outside a running event loop,
    // so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(mapping->findChild<VisualBatchDialog *>());
    // Gives anything still coming from the closed window time to arrive before the mapping is
    // checked.
    QTest::qWait(200);
    EXPECT_TRUE(mapping->model().entries.empty());
}

} // namespace
} // namespace eklo::book::editor
