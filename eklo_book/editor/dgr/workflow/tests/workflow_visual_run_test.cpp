// The visual check of the workflow window over a small test window: one comparison at a time on a
// worker, results kept only for the file and assignment they were made for, Stop and a new check.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_match_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_checks.h"
#include "eklo_book/editor/dgr/workflow/tests/dgr_workflow_test_host.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace eklo::book::editor::dgr_workflows {
namespace {

// A comparison that waits, when asked, until the test lets it answer.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = true;
    // Atomic because the tests poll it without taking the mutex.
    std::atomic<int> waiting{0};
    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    // The gate stays open until close is called again, so later comparisons pass without stopping.
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
    void pass() {
        // Counted before the wait, so a test that sees a value above zero knows that the worker
        // has reached its comparison. The count also rises briefly when the gate is open.
        ++waiting;
        std::unique_lock lock(mutex);
        // The predicate lets an open gate through at once and sends a spurious wake-up back to
        // waiting.
        cv.wait(lock, [this] { return open; });
        --waiting;
    }
};

struct Check {
    QTemporaryDir dir;
    testing::TestWorkflowHost host;
    // Built on a reference to host, which therefore has to be declared before it.
    WorkflowVisualChecks checks{host};
    // Virtual time: it moves when a test advances it, independently of how long the worker takes.
    toolkit::VirtualScheduler clock;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // 84.99 and 90.0 lie on either side of the 85 limit. The 50 of c.dgr is not reached in these
    // tests, because its page has no placement to compare with.
    std::map<QString, double> scores{{"a.dgr", 84.99}, {"b.dgr", 90.0}, {"c.dgr", 50.0}};
    std::atomic<int> compared{0};
    std::vector<std::pair<int, int>> pages_read;

    Check() {
        for (const char *name : {"a.dgr", "b.dgr", "c.dgr"}) {
            QFile f(dir.filePath(name));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(name);
            WorkflowSource s;
            s.path = dir.filePath(name);
            host.range_sources.append(s);
        }
        host.map = {{"a.dgr", QVariantMap{{"page", 1}, {"position", 1}}},
                    {"b.dgr", QVariantMap{{"page", 1}, {"position", 2}}},
                    {"c.dgr", QVariantMap{{"page", 2}, {"position", 1}}}};
        host.fill();
        checks.visual_sources.placements = [this](int first, int last) {
            pages_read.emplace_back(first, last);
            QList<Placement> out;
            for (int position : {1, 2}) {
                Placement p;
                p.page = 1;
                p.position = position;
                // Position 1 gives the box (10, 10, 90, 90) and position 2 (10, 110, 90, 190).
                // Each side of 80 becomes 240 pixels at three times, the crop size that the
                // comparison expects.
                p.box = {10, 10 + 100 * (position - 1), 90, 90 + 100 * (position - 1)};
                out.append(p);
            }
            return out; // page 2 has no placement
        };
        checks.visual_sources.render_page = [](int) { return cv::Mat(900, 600, CV_8UC3, cv::Scalar(255, 255, 255)); };
        // The comparison function holds its own share of the gate, so the gate lives at least as
        // long as that function does.
        auto gate_copy = gate;
        checks.visual_sources.compare = [this, gate_copy](const cv::Mat &crop, const Placement &, const QString &path,
                                                          const std::vector<double> &) {
            EXPECT_EQ(crop.size(), cv::Size(240, 240));
            gate_copy->pass();
            // Counted after the gate, so a held comparison is not included until it has been let
            // go.
            ++compared;
            return AssignmentComparison{scores.at(QFileInfo(path).fileName()), 1, 1};
        };
    }
    ~Check() {
        // The gate is opened before the wait; a comparison still held there would keep the count
        // above zero and the loop would not end.
        gate->release();
        while (gate->waiting > 0) std::this_thread::yield();
    }
    // Runs the window's timers until the check ends.
    void run_to_end() {
        // There is no time limit, so a gate that a test has closed must be released before this is
        // called. Advancing runs the timers, and yielding gives the real worker thread a chance to
        // finish.
        while (checks.check_running()) {
            clock.advance(40);
            std::this_thread::yield();
        }
    }
    QList<VisualJob> all_jobs() const {
        QList<VisualJob> jobs;
        for (const WorkflowSource &s : host.range_sources)
            jobs.append({s.path, *mapping_entry(host.map, s.file_name())});
        return jobs;
    }
};

// Answers the next range question: the choice (0 all, 1 rest, 2 count), the count, then Start.
void answer_range(int choice, int count = 0, std::function<void(QDialog &)> look = {}) {
    // Has to be called before the check is requested: the question keeps the caller waiting in its
    // own event loop, and the queued answer runs inside it. The arguments are captured by value
    // because this function has returned by then.
    QTimer::singleShot(0, [=] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == "check_range_dialog" && d->isVisible()) {
                // Runs before a choice is made, so a test sees the question as it was opened.
                if (look) look(*d);
                d->findChildren<QRadioButton *>()[choice]->setChecked(true);
                // A count of 0 leaves the spin box alone, which lets look set a value of its own.
                if (count) d->findChild<QSpinBox *>()->setValue(count);
                for (QPushButton *b : d->findChildren<QPushButton *>())
                    if (b->text() == "Start check") b->click();
                // Still visible means that Start was refused; without the reject the question
                // would stay open and the test would hang.
                if (d->isVisible()) d->reject();
            }
    });
}

TEST(WorkflowVisualRun, ScoresEveryAssignedRowAndCountsTheOutcome) {
    Check c;
    QString text;
    answer_range(0, 0, [&](QDialog &d) {
        for (QLabel *l : d.findChildren<QLabel *>()) text += l->text() + "|";
        // The second choice runs from the selected row and is disabled while nothing is selected.
        EXPECT_FALSE(d.findChildren<QRadioButton *>()[1]->isEnabled());
    });
    c.checks.request_visual_check();
    EXPECT_EQ(text, "3 assigned rows in the current table.\nOrder is fixed when the check starts.|"
                    "Start: select an assigned row to enable ranges|");
    EXPECT_TRUE(c.checks.check_running());
    c.run_to_end();
    EXPECT_EQ(c.host.status_line.get(), "Visual check complete: 3 assignments; 1 below 85%; 1 could not be checked.");
    EXPECT_EQ(c.checks.visual_results["a.dgr"].value("score").toDouble(), 84.99);
    EXPECT_EQ(c.checks.visual_results["b.dgr"].value("score").toDouble(), 90.0);
    // c.dgr is assigned to page 2, where the placements have nothing, so it gets an error naming
    // the slot it looked for and counts as not checked.
    EXPECT_EQ(c.checks.visual_results["c.dgr"].value("error").toString(), "(slot, 2, 1)");
    EXPECT_EQ(review_candidates(c.host.range_sources, c.host.map, c.host.visual_result_map()),
              QStringList{c.host.range_sources[0].path});
    // Just a.dgr and b.dgr reach the comparison; c.dgr stops earlier for want of a placement.
    EXPECT_EQ(c.compared, 2);
    EXPECT_EQ(c.pages_read, (std::vector<std::pair<int, int>>{{1, 2}})); // once per check
}

TEST(WorkflowVisualRun, RangesFromTheSelectedRow) {
    Check c;
    // Table row ids are source indices, so "1" is b.dgr, and two rows from there are b.dgr and
    // c.dgr.
    c.host.table->selection_set({"1"});
    answer_range(2, 2);
    c.checks.request_visual_check();
    c.run_to_end();
    EXPECT_EQ(c.checks.visual_results.keys(), (QStringList{"b.dgr", "c.dgr"}));
    // Too many rows: the error box, and the question stays until cancelled.
    toolkit::testing::ScriptedDialogs boxes;
    boxes.expect(toolkit::testing::DialogCall::Error, "Check range");
    c.host.table->selection_set({"2"});
    answer_range(2, 0,
                 [](QDialog &d) { d.findChild<QSpinBox *>()->setMaximum(5), d.findChild<QSpinBox *>()->setValue(5); });
    c.checks.request_visual_check();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Only 1 assigned rows remain from the selection.");
    EXPECT_FALSE(c.checks.check_running());
}

TEST(WorkflowVisualRun, TheReviewOpensTheMatchWindowWithThePoorAssignments) {
    Check c;
    answer_range(0);
    c.checks.request_visual_check();
    c.run_to_end();
    c.checks.fill_visual_match_viewer = [](AutoSequenceViewer &viewer) {
        viewer.match.book_id = 7;
        viewer.match.page_count = 2;
        viewer.match.render_page_bgr = [](int) { return cv::Mat(900, 600, CV_8UC3, cv::Scalar(255, 255, 255)); };
        viewer.match.placements = [](int) { return QList<Placement>{}; };
    };
    c.checks.open_visual_review(1); // b.dgr scored 90: put first, then the poor a.dgr
    auto *window = c.host.findChild<DgrVisualMatchDialog *>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->candidates(), (QStringList{c.host.range_sources[1].path, c.host.range_sources[0].path}));
    // The menu is offered on the poor row only.
    QMenu *menu = c.checks.visual_context_menu("0", &c.host);
    ASSERT_NE(menu, nullptr);
    delete menu;
    EXPECT_EQ(c.checks.visual_context_menu("1", &c.host), nullptr);
    // A row that has lost its assignment cannot be reviewed, even though it was checked earlier.
    c.host.map.remove("b.dgr");
    EXPECT_THROW(c.checks.open_visual_review(1), core::ValueError);
}

TEST(WorkflowVisualRun, AFileReassignedDuringItsComparisonGetsNoResult) {
    Check c;
    // Closed before the check starts, so the worker cannot get through before the assignment is
    // changed.
    c.gate->close();
    c.checks.check_visual_assignments(c.all_jobs().mid(0, 1));
    while (c.gate->waiting == 0) std::this_thread::yield();
    // The held comparison was made for position 1 while the entry now says position 2, so its
    // score no longer belongs to the row and is dropped.
    c.host.map["a.dgr"] = QVariantMap{{"page", 1}, {"position", 2}};
    c.gate->release();
    c.run_to_end();
    EXPECT_FALSE(c.checks.visual_results.contains("a.dgr"));
    EXPECT_FALSE(c.host.visual_result_map().contains("a.dgr"));
}

TEST(WorkflowVisualRun, ALateResultOfAStoppedCheckIsNeverStored) {
    Check c;
    c.gate->close();
    c.checks.check_visual_assignments(c.all_jobs().mid(1, 1)); // b.dgr, held
    while (c.gate->waiting == 0) std::this_thread::yield();
    // Stopping does not wait for the held comparison: the check counts as ended while the worker
    // is still at the gate.
    c.checks.stop_visual_checks();
    EXPECT_FALSE(c.checks.check_running());
    // Changed while the worker is held, because it reads the scores after passing the gate.
    c.scores["a.dgr"] = 70;
    c.gate->release();
    while (c.compared < 1) std::this_thread::yield();
    c.checks.check_visual_assignments(c.all_jobs().mid(0, 1)); // a.dgr
    c.run_to_end();
    // Extra virtual time after the new check gives the late result of b.dgr a further chance to
    // arrive before its absence is tested.
    c.clock.advance(200);
    EXPECT_FALSE(c.checks.visual_results.contains("b.dgr"));
    EXPECT_EQ(c.checks.visual_results["a.dgr"].value("score").toDouble(), 70.0);
}

TEST(WorkflowVisualRun, NothingAssignedIsRefused) {
    Check c;
    c.host.map.clear();
    // The table is filled again so that it shows the emptied mapping. No answer is queued, since
    // the error box comes instead of the range question.
    c.host.fill();
    toolkit::testing::ScriptedDialogs boxes;
    boxes.expect(toolkit::testing::DialogCall::Error, "DGR workflow");
    c.checks.request_visual_check();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "No assigned DGR rows in the current table.");
    EXPECT_FALSE(c.checks.check_running());
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
