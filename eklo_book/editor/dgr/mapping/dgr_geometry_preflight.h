#pragma once
// The geometry preflight of an automatic linking run: before the first frame is searched, every
// frame of the range is planned; the frames without line ranges are measured one after another
// in a worker thread and the trusted measurements saved to the book; anything left over pauses
// the run with its issues. The automatic sequence window derives from `GeometryPreflight` and
// provides the hooks below.
#include "eklo_book/editor/dgr/mapping/dgr_fast_geometry.h"
#include "eklo_book/editor/dgr/mapping/dgr_fast_index.h"
#include "eklo_core/concurrency/result_queue.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QFuture>
#include <QObject>
#include <QStringList>

#include <opencv2/core.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace eklo::book::editor {

class GeometryPreflight {
public:
    virtual ~GeometryPreflight();

    // Plans the run's frames again and measures what lacks line ranges; nothing while one runs.
    void preflight_geometry();

    bool geometry_ready = false;               // passed for the loaded run
    bool geometry_preparing = false;           // under way
    QStringList geometry_issues;               // "p{page} / #{position}: {message}", in the order found
    std::map<dgr::Slot, Placement> placements; // the book's records by slot, reloaded by each preflight

    // The measurement (on the worker thread) and the storing of a measured frame under the key of
    // its saved record (on the window thread); replaceable so tests can stand in for them.
    using Prepare = std::function<dgr::FastFrame(const cv::Mat &, const Placement &, const std::vector<double> &,
                                                 const QString &, const dgr::GridSteps &)>;
    using Store = std::function<void(const cv::Mat &, const Placement &, const std::vector<double> &, const QString &,
                                     const dgr::FastFrame &, const dgr::GridSteps &)>;
    Prepare prepare_frame = [](const cv::Mat &crop, const Placement &item, const std::vector<double> &diameters,
                               const QString &database, const dgr::GridSteps &steps) {
        return dgr::prepare_fast(crop, item, diameters, database, steps);
    };
    Store store_frame = [](const cv::Mat &crop, const Placement &item, const std::vector<double> &diameters,
                           const QString &database, const dgr::FastFrame &prepared, const dgr::GridSteps &steps) {
        dgr::store_prepared(crop, item, diameters, database, prepared, steps);
    };

    // What the window provides.
    virtual QObject *preflight_owner() = 0; // owns the preflight's timers
    virtual std::vector<dgr::Slot> run_frames() = 0;
    // The book's placements of pages first..last (read without schema preparation).
    virtual QList<Placement> load_placements(int first, int last) = 0;
    virtual cv::Mat crop_for_item(const Placement &item) = 0;
    virtual QString cache_file() = 0; // "match_cache.sqlite" of the run
    virtual std::vector<double> diameters() = 0;
    virtual dgr::GridSteps grid_steps() { return {}; }
    // Saves the view as the placement's visible ranges; the record's stored view becomes it.
    virtual void save_view(Placement &record, const BoardView &view) = 0;
    virtual int generation() const = 0;
    virtual bool closing() const = 0;
    virtual bool started() const = 0;
    virtual void set_start_enabled(bool enabled) = 0;
    virtual void set_status(const QString &text) = 0;
    virtual void pause() = 0;
    // Runs an action, shows its failure in a message box and pauses.
    virtual void guard_with_pause(const std::function<void()> &action) = 0;
    // Continues the run, or starts it when it is not started yet.
    virtual void continue_after_preflight() = 0;

    // The worker of the frame being measured (tests wait on it).
    QFuture<void> preflight_worker;

private:
    using Answer = std::variant<dgr::FastFrame, QString>;
    void measure_step(int generation, std::size_t index);
    void poll_measurement(int generation, std::size_t index);
    void take_measurement(std::size_t index, Answer answer);
    bool preflight_stale(int generation);
    void end_preflight();
    void issue(const Placement &item, const QString &message);
    void schedule(int msec, std::function<void()> fn);

    std::vector<Placement> plan_;
    cv::Mat crop_;
    std::shared_ptr<core::ResultQueue<Answer>> queue_;
    toolkit::TimerId timer_ = 0;
};

} // namespace eklo::book::editor
