#pragma once
// The automatic type and goal detection run, window-free: the worker's loop over the candidates
// (batches of 250 after the last id, each written and committed at once), its counters, and the
// queue of events through which it reports to the window.
#include "eklo_problems/ingest/unified_problems_repository.h"
#include "eklo_solver/engine/catalog_classifier.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace eklo::problems {

struct DetectionCounts {
    int processed = 0, total = 0, changed = 0;
    int kill = 0, live = 0, semeai = 0, tesuji = 0, errors = 0;
    bool operator==(const DetectionCounts &) const = default;
};

struct DetectionEvent {
    enum class Kind { Progress, Done, Error };
    Kind kind = Kind::Progress;
    DetectionCounts counts;
    bool cancelled = false;
    QString message; // Error
};

// Events from the worker to the window; the window takes them all at once.
class DetectionEvents {
public:
    void push(DetectionEvent event);
    std::deque<DetectionEvent> take_all();

private:
    std::mutex mutex_;
    std::deque<DetectionEvent> events_;
};

struct DetectionRunOptions {
    QList<qint64> problem_ids; // empty: every candidate
    int total = 0;
    bool tesuji_fallback = false;
    bool overwrite_assigned = false;
    // GNU Go's reading as a second opinion on positions without answers: off, since it costs
    // about half a second a problem (the rules alone take well under a millisecond).
    bool engine_second_opinion = false;
};

// One classification of a candidate row; the run's own is the catalogue classifier with its solver.
using CandidateClassifier =
    std::function<solver::CatalogDetection(const QVariantMap &row, const solver::CatalogOptions &)>;

// The detection write of one classifier result: the metadata names the algorithm, the classifier
// version, the confidence, the targets (1-based), the target colour, the reason, the side to play
// and, where the answers and the structure disagree, why.
AutoTypeDetection detection_write(qint64 problem_id, const solver::CatalogDetection &d, bool overwrite,
                                  const QString &question);
QString detection_algorithm(const solver::CatalogDetection &d);

// The worker's body: opens its own repository (and, without `classify`, its own solver), runs the
// batches until none is left or `cancel` is set (checked before each batch and each candidate),
// and posts a progress event per batch, then a done event, or an error event for a failure outside
// the per-candidate step. The repository is closed on every way out.
void run_type_detection(const book::PostgresParams &conn_params, const UnifiedProblemsSchemas &schemas,
                        const DetectionRunOptions &options, const std::atomic<bool> &cancel, DetectionEvents &events,
                        CandidateClassifier classify = {});

// "Analyzed {processed}/{total}; updated {changed} (Semeai …); errors {errors}" and the final line.
QString detection_progress_text(const DetectionCounts &c);
QString detection_done_text(const DetectionCounts &c, bool cancelled);
// "Analyze {total} problem(s)?…", counts with "," between thousands.
QString detection_confirmation_text(int total, bool overwrite);

} // namespace eklo::problems
