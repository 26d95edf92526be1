/*
 * Works through the planned frames as a chain of short timer steps, so the window stays
 * responsive. preflight_geometry() makes the plan, measure_step() starts a worker for one frame,
 * poll_measurement() waits for its answer and take_measurement() stores it or notes an issue
 * before the next frame begins. Only the measuring runs on the worker thread; its answer returns
 * through a queue. The steps carry the generation they started with and end the preflight once
 * that has changed or the window is closing. After the last frame the run either pauses with the
 * collected issues or continues.
 */
#include "eklo_book/editor/dgr/mapping/dgr_geometry_preflight.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace eklo::book::editor {

namespace {

// A placement without a position reads as "#0", matching the 0 used for it in the slot keys.
QString frame_text(const Placement &item) {
    return QStringLiteral("p%1 / #%2").arg(item.page).arg(item.position.value_or(0));
}

// A value that is not a number, such as null, means the end is not set.
BoardView::End end_of(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    return int(value.toDouble());
}

} // namespace

// The worker holds its own copies of its inputs and does not call the virtual hooks, which are
// already gone when this base destructor waits for it.
GeometryPreflight::~GeometryPreflight() { preflight_worker.waitForFinished(); }

void GeometryPreflight::schedule(int msec, std::function<void()> fn) {
    timer_ = toolkit::scheduler().after(preflight_owner(), msec, std::move(fn));
}

void GeometryPreflight::issue(const Placement &item, const QString &message) {
    geometry_issues << frame_text(item) + QStringLiteral(": ") + message;
}

void GeometryPreflight::end_preflight() {
    geometry_preparing = false;
    set_start_enabled(!started());
}

void GeometryPreflight::preflight_geometry() {
    if (geometry_preparing) return;
    geometry_preparing = true;
    geometry_ready = false;
    geometry_issues.clear();
    set_start_enabled(false);
    guard_with_pause([this] {
        try {
            const std::vector<dgr::Slot> frames = run_frames();
            placements.clear();
            if (!frames.empty()) {
                // Only the lowest and highest page matter here: frames on pages 3, 5 and 4 load
                // the placements of pages 3 to 5.
                const auto [low, high] = std::minmax_element(
                    frames.begin(), frames.end(),
                    [](const dgr::Slot &a, const dgr::Slot &b) { return a.first < b.first; });
                for (const Placement &p : load_placements(low->first, high->first))
                    placements.emplace(dgr::Slot{p.page, p.position.value_or(0)}, p);
            }
            const dgr::GeometryPlan plan = dgr::pending_geometry(placements, frames);
            plan_ = plan.measure;
            geometry_issues = plan.issues;
        } catch (...) {
            // Resets the state before the error reaches guard_with_pause(), so a failed plan does
            // not block the next preflight.
            end_preflight();
            throw;
        }
    });
    // The guard swallows the exception, so a cleared flag is the sign that planning failed and
    // there is nothing to measure.
    if (!geometry_preparing) return;
    measure_step(generation(), 0);
}

// Called first in each timer step, whose timer has just fired, so the stored id is dropped.
bool GeometryPreflight::preflight_stale(int generation_taken) {
    timer_ = 0;
    if (!closing() && generation() == generation_taken) return false;
    end_preflight();
    return true;
}

void GeometryPreflight::measure_step(int generation_taken, std::size_t index) {
    if (preflight_stale(generation_taken)) return;
    guard_with_pause([&] {
        try {
            if (index >= plan_.size()) {
                end_preflight();
                if (!geometry_issues.isEmpty()) {
                    set_status(dgr::geometry_review_text(geometry_issues));
                    pause();
                } else {
                    geometry_ready = true;
                    continue_after_preflight();
                }
                return;
            }
            const Placement &item = plan_[index];
            set_status(QStringLiteral("Geometry check: %1/%2 missing ranges — %3.")
                           .arg(index + 1)
                           .arg(plan_.size())
                           .arg(frame_text(item)));
            // A crop that fails costs only this frame: it becomes an issue and the next frame is
            // scheduled. Errors outside this block end the whole preflight.
            try {
                crop_ = crop_for_item(item);
            } catch (const std::exception &e) {
                issue(item, QString::fromUtf8(e.what()));
                schedule(1, [this, generation_taken, index] { measure_step(generation_taken, index + 1); });
                return;
            }
            // Each frame gets a new queue, shared with its worker, so a late answer from an
            // earlier worker cannot be taken for this frame's.
            queue_ = std::make_shared<core::ResultQueue<Answer>>();
            preflight_worker = QtConcurrent::run([crop = crop_, item, diameters = diameters(), database = cache_file(),
                                                  steps = grid_steps(), prepare = prepare_frame, queue = queue_] {
                try {
                    queue->push(prepare(crop, item, diameters, database, steps));
                } catch (const std::exception &e) {
                    queue->push(QString::fromUtf8(e.what()));
                }
            });
            poll_measurement(generation_taken, index);
        } catch (...) {
            end_preflight();
            throw;
        }
    });
}

void GeometryPreflight::poll_measurement(int generation_taken, std::size_t index) {
    if (preflight_stale(generation_taken)) return;
    std::vector<Answer> answers = queue_->drain();
    // No answer yet: look again in 40 ms instead of blocking the window on the future.
    if (answers.empty()) {
        schedule(40, [this, generation_taken, index] { poll_measurement(generation_taken, index); });
        return;
    }
    take_measurement(index, std::move(answers.front()));
    schedule(1, [this, generation_taken, index] { measure_step(generation_taken, index + 1); });
}

void GeometryPreflight::take_measurement(std::size_t index, Answer answer) {
    const Placement planned = plan_[index];
    if (const QString *failure = std::get_if<QString>(&answer)) {
        issue(planned, *failure);
        return;
    }
    const dgr::FastFrame &prepared = std::get<dgr::FastFrame>(answer);
    // A missing "auto_safe" member reads as false, so the frame is reported and nothing is saved
    // for it.
    if (!prepared.data.value(QStringLiteral("auto_safe")).toBool()) {
        issue(planned, QStringLiteral("Automatic geometry is uncertain"));
        return;
    }
    try {
        const QJsonArray v = prepared.data.value(QStringLiteral("view")).toArray();
        const BoardView view(end_of(v.at(0)), end_of(v.at(1)), end_of(v.at(2)), end_of(v.at(3)), v.at(4).toBool());
        Placement &record = placements.at({planned.page, planned.position.value_or(0)});
        // The view is saved first because store_frame() must receive the record with its new view.
        // crop_ still belongs to this frame, as the next step is scheduled only after this method
        // returns.
        save_view(record, view);
        store_frame(crop_, record, diameters(), cache_file(), prepared, grid_steps());
    } catch (const std::exception &e) {
        issue(planned, QString::fromUtf8(e.what()));
    }
}

} // namespace eklo::book::editor
