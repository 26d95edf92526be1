// The geometry preflight over a small window on a virtual clock, its measurements stood in for:
// what is planned, measured, saved and reported, and a pause in the middle.
#include "eklo_book/editor/dgr/mapping/dgr_geometry_preflight.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace eklo::book::editor {
namespace {

// A placement of page `page` with a rectangle; `stored` its line ranges.
Placement record(int page, BoardView stored = {}) {
    // With the default view the placement has no line ranges, which makes the preflight measure
    // it. The position is 1 throughout, so a page number alone identifies a frame in these tests.
    Placement p;
    p.page = page;
    p.position = 1;
    p.box = {10, 10, 200, 200};
    p.stored = stored;
    return p;
}

// Plays both the window and its database for the preflight. The overrides log calls or fail for a
// chosen page, and the two function members set in the constructor replace the real measuring and
// storing. Measuring runs on the worker thread, so what it shares with the tests is held through
// shared pointers.
class PreflightWindow : public QObject, public GeometryPreflight {
public:
    QList<Placement> book; // the database
    std::vector<dgr::Slot> frames;
    int page_without_crop = 0, page_failing_save = 0;
    // pause() raises this count. Work begun under an older count is stale, and its result must be
    // discarded.
    int generation_count = 0;
    bool start_enabled = true, is_started = false;
    QString status;
    QStringList calls, errors;
    std::vector<std::pair<int, BoardView>> saved, stored;

    QObject *preflight_owner() override { return this; }
    std::vector<dgr::Slot> run_frames() override { return frames; }
    // Logs the page span asked for and returns the whole book, so the log is where a wrong span
    // would show.
    QList<Placement> load_placements(int first, int last) override {
        calls << QStringLiteral("load %1-%2").arg(first).arg(last);
        return book;
    }
    cv::Mat crop_for_item(const Placement &item) override {
        if (item.page == page_without_crop) throw core::ValueError(QStringLiteral("Empty PDF crop"));
        return cv::Mat(40, 40, CV_8UC3, cv::Scalar(item.page, 0, 0));
    }
    QString cache_file() override { return QStringLiteral("match_cache.sqlite"); }
    std::vector<double> diameters() override { return {0.9}; }
    // The refusal comes before any assignment, so a failed save leaves both the record and the
    // book as they were.
    void save_view(Placement &r, const BoardView &view) override {
        if (r.page == page_failing_save)
            throw core::ValueError(
                QStringLiteral("Page %1, diagram 1: placement or SGF changed after analysis; run analysis again")
                    .arg(r.page));
        r.stored = view;
        // The book has to change as well as the caller's record: the next preflight loads from it
        // and would otherwise measure the page again.
        for (Placement &p : book)
            if (p.page == r.page) p.stored = view;
        saved.emplace_back(r.page, view);
    }
    int generation() const override { return generation_count; }
    bool closing() const override { return false; }
    bool started() const override { return is_started; }
    void set_start_enabled(bool enabled) override { start_enabled = enabled; }
    void set_status(const QString &text) override { status = text; }
    void pause() override {
        calls << "pause";
        ++generation_count;
    }
    // Collects errors that escape the preflight and then pauses. Problems of single frames should
    // not arrive here, which the first test checks through an empty errors list.
    void guard_with_pause(const std::function<void()> &action) override {
        try {
            action();
        } catch (const core::Error &e) {
            errors << e.message();
            pause();
        }
    }
    void continue_after_preflight() override { calls << "continue"; }

    // Pages measured, in order (on the worker thread).
    std::shared_ptr<std::vector<int>> measured = std::make_shared<std::vector<int>>();
    // The worker appends to the list of measured pages, so each append takes this lock.
    std::shared_ptr<std::mutex> measured_lock = std::make_shared<std::mutex>();
    // The first measurement of this page waits for the gate, so a test can act while it is under way.
    std::shared_ptr<std::atomic<int>> gated_page = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();

    PreflightWindow() {
        // Page 2 is not safe, page 7 cannot be measured; the others measure columns 2-10, rows 3-11.
        prepare_frame = [measured = measured, lock = measured_lock, gated_page = gated_page,
                         gate = gate](const cv::Mat &crop, const Placement &item, const std::vector<double> &,
                                      const QString &, const dgr::GridSteps &) {
            // The exchange succeeds for the gated page alone and sets the gate back to 0, so a
            // second measurement of that page does not wait. On failure it overwrites its first
            // argument, which is why a copy of the page number is passed.
            if (int page = item.page; gated_page->compare_exchange_strong(page, 0)) gate->acquire();
            {
                // The lock is taken after the wait at the gate, so a held measurement does not
                // block the list.
                std::lock_guard guard(*lock);
                measured->push_back(item.page);
            }
            if (crop.empty()) throw core::ValueError(QStringLiteral("no crop"));
            if (item.page == 7) throw core::ValueError(QStringLiteral("Board geometry not found"));
            dgr::FastFrame f;
            // Page 2 does return ranges but marks them as unsafe, which is a different case from
            // page 7, where measuring throws.
            f.data.insert("auto_safe", item.page != 2);
            f.data.insert("view", QJsonArray{2, 10, 3, 11, false});
            return f;
        };
        // Notes the ranges that the record holds at this moment, not those in the frame. A frame
        // stored before its record was saved would show up with empty ranges.
        store_frame = [this](const cv::Mat &, const Placement &item, const std::vector<double> &, const QString &,
                             const dgr::FastFrame &,
                             const dgr::GridSteps &) { stored.emplace_back(item.page, item.stored); };
    }
    // A failed assertion must not leave the worker waiting for the gate while the window waits for it.
    ~PreflightWindow() override { gate->release(); }

    // Runs the preflight's timers, waiting on each measurement, until it is no longer under way.
    void run_out(toolkit::VirtualScheduler &clock) {
        // The limit of 100 rounds turns a preflight that does not end into a failed assertion
        // instead of a hanging test.
        for (int i = 0; i < 100 && geometry_preparing; ++i) {
            // The worker runs in real time and the timers on the virtual clock. Waiting first
            // means that the result is ready when the clock moves on and the timer looks for it.
            preflight_worker.waitForFinished();
            clock.advance(40);
        }
        // A failed ASSERT leaves just this helper; the calling test goes on with its own checks.
        ASSERT_FALSE(geometry_preparing);
    }
};

const BoardView whole(1, 19, 1, 19);
// Must stay equal to the view that the constructor's prepare_frame returns.
const BoardView measured_view(2, 10, 3, 11);

TEST(GeometryPreflight, MeasuresMissingRangesSavesTheSafeOnesAndPausesWithEveryIssue) {
    toolkit::VirtualScheduler clock;
    PreflightWindow w;
    // 1 usable; 2 unsafe; 3 refused by the database; 4 saved; 5 no crop; 6 no placement; 7 not measured;
    // 8 a single column.
    w.book = {
        record(1, whole), record(2), record(3), record(4), record(5), record(7), record(8, BoardView(4, 4, 1, 19))};
    // Eight frames face seven records: page 6 is asked for but has none.
    for (int page = 1; page <= 8; ++page) w.frames.push_back({page, 1});
    w.page_failing_save = 3;
    w.page_without_crop = 5;
    w.preflight_geometry();
    EXPECT_TRUE(w.geometry_preparing);
    EXPECT_FALSE(w.start_enabled) << "Start is disabled while it runs";
    // Without this guard the placements would be loaded twice, which the count of "load 1-8" below
    // would show.
    w.preflight_geometry(); // a second call while one runs does nothing
    w.run_out(clock);

    EXPECT_EQ(w.calls.first(), "load 1-8");
    EXPECT_EQ(w.calls.count(QStringLiteral("load 1-8")), 1);
    // Pages 6 and 8 already failed in the plan, page 1 needs nothing and page 5 has no crop. Page
    // 3 is measured, because its save fails only afterwards.
    EXPECT_EQ(*w.measured, (std::vector<int>{2, 3, 4, 7})) << "usable frames and failed crops are not measured";
    // The plan's issues come first, for pages 6 and 8, followed by those found while measuring in
    // page order. One bad frame does not stop the others.
    EXPECT_EQ(w.geometry_issues,
              (QStringList{"p6 / #1: No database placement",
                           "p8 / #1: At least two grid lines are required in each direction",
                           "p2 / #1: Automatic geometry is uncertain",
                           "p3 / #1: Page 3, diagram 1: placement or SGF changed after analysis; run analysis again",
                           "p5 / #1: Empty PDF crop", "p7 / #1: Board geometry not found"}));
    // Page 2 was uncertain and page 3 refused, so page 4 is the one save that succeeds.
    ASSERT_EQ(w.saved.size(), 1u);
    EXPECT_EQ(w.saved[0].first, 4);
    EXPECT_EQ(w.saved[0].second, measured_view);
    ASSERT_EQ(w.stored.size(), 1u) << "the prepared frame is stored under the saved record";
    // Equal pairs mean the same page and the same ranges, so the record already held the saved
    // view when its frame was stored.
    EXPECT_EQ(w.stored[0], w.saved[0]);
    EXPECT_EQ(w.placements.at({3, 1}).stored, BoardView()) << "a refused save keeps the old ranges";
    EXPECT_EQ(w.status, dgr::geometry_review_text(w.geometry_issues));
    EXPECT_TRUE(w.status.endsWith("Open Board Geometry, then click Start.")) << w.status.toStdString();
    // Open issues end in a pause and not in "continue", so the run does not go on with frames that
    // need review.
    EXPECT_EQ(w.calls.last(), "pause");
    EXPECT_FALSE(w.calls.contains("continue"));
    EXPECT_FALSE(w.geometry_ready);
    EXPECT_TRUE(w.start_enabled) << "a run not yet started can be started again";
    EXPECT_TRUE(w.errors.isEmpty());
}

TEST(GeometryPreflight, SoundRangesPassAtOnceWithoutMeasuring) {
    toolkit::VirtualScheduler clock;
    PreflightWindow w;
    w.book = {record(3, whole), record(5, BoardView(1, 9, 1, 9))};
    w.frames = {{3, 1}, {5, 1}};
    w.is_started = true;
    // With nothing to measure, the preflight finishes inside this call, so the clock is not
    // advanced before the checks.
    w.preflight_geometry();
    EXPECT_FALSE(w.geometry_preparing);
    EXPECT_TRUE(w.geometry_ready);
    // The span runs from the first to the last page of the frames, 3 to 5, although page 4 is not
    // among them.
    EXPECT_EQ(w.calls, (QStringList{"load 3-5", "continue"}));
    EXPECT_TRUE(w.measured->empty());
    EXPECT_FALSE(w.start_enabled) << "Start stays disabled in a started run";
}

TEST(GeometryPreflight, APauseEndsItAndTheNextPreflightPlansAgain) {
    toolkit::VirtualScheduler clock;
    PreflightWindow w;
    w.book = {record(1), record(3)};
    w.frames = {{1, 1}, {3, 1}};
    *w.gated_page = 3;
    w.preflight_geometry();
    // Page 1 has to be finished on the worker before the clock moves, or the next step would find
    // no result to save.
    w.preflight_worker.waitForFinished();
    clock.advance(40); // page 1 measured and saved
    clock.advance(1);  // page 3 handed to the worker, which waits at the gate
    ASSERT_EQ(w.saved.size(), 1u);
    // Comes while page 3 is held at the gate, so its measurement belongs to the old generation
    // when it ends.
    w.pause();
    // The gate has to open before run_out(), which waits for the worker and would otherwise block
    // for good.
    w.gate->release();
    w.run_out(clock);
    EXPECT_EQ(w.saved.size(), 1u) << "a stale measurement changes nothing";
    EXPECT_FALSE(w.geometry_ready);
    EXPECT_FALSE(w.calls.contains("continue"));
    // An abandoned preflight must hand the Start button back, or the user could not begin again.
    EXPECT_TRUE(w.start_enabled);

    w.preflight_geometry();
    w.run_out(clock);
    // Page 3 appears twice: once for the measurement that went stale and once for the new plan.
    // Page 1 appears once, because its saved ranges came back with the reloaded book.
    EXPECT_EQ(*w.measured, (std::vector<int>{1, 3, 3})) << "the range saved before the pause is not measured again";
    EXPECT_TRUE(w.geometry_ready) << w.geometry_issues.join("; ").toStdString();
    EXPECT_EQ(w.calls.last(), "continue");
    // Index 1 is page 3, whose ranges reach the book in the second preflight.
    EXPECT_EQ(w.book[1].stored, measured_view);
}

} // namespace
} // namespace eklo::book::editor
