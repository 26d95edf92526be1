#pragma once
// KataGo's analysis engine as a child process ("<executable> analysis -model M -config C"): one
// JSON query line out, JSON answer lines back, the answer of a query picked by its id (other
// lines, partial results and noise are passed over).
#include "eklo_solver/core/position.h"

#include "eklo_core/concurrency/streaming_child_process.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace eklo::solver::engine {

struct KataGoConfig {
    QString executable;
    QString model;
    QString config;
    int visits = 500;
    double max_time_seconds = 30.0;
    QString working_folder; // relative paths are taken against it; empty: the current folder
};

struct KataGoMove {
    int move[2] = {0, 0}; // the engine point: 1-based column from the left, row from the top; 0, 0 for a pass
    int order = 0;
    int visits = 0;
    double winrate = 0.0;
    double score_lead = 0.0;
    double prior = 0.0;
    QStringList pv; // vertices as the engine wrote them
};

struct KataGoAnalysis {
    QJsonObject raw; // the engine's answer; empty when none came
    int root_visits = 0;
    double winrate = 0.0;
    double score_lead = 0.0;
    QString limit_reason; // "visits" when the requested visits were reached, else "time"
    QList<KataGoMove> moves;
};

class KataGoAnalysisEngine {
public:
    explicit KataGoAnalysisEngine(KataGoConfig config);
    ~KataGoAnalysisEngine();
    KataGoAnalysisEngine(const KataGoAnalysisEngine &) = delete;
    KataGoAnalysisEngine &operator=(const KataGoAnalysisEngine &) = delete;

    // True when the engine runs; false (the reason logged) when a file is missing or the program
    // cannot be started or ends at once.
    bool start();
    // One analysis. An answer that never comes (the engine ends, falls silent past the time limit
    // and `answer_grace`, or answers the query with an error) gives an analysis with an empty raw
    // answer and the reason logged. RuntimeError "KataGo Analysis Engine is not running" before a
    // start; ValueError for a board wider than 25 lines.
    KataGoAnalysis analyze(const Position &position, int visits, bool include_policy, bool include_ownership,
                           std::optional<double> komi, const QString &rules, int analysis_pv_len);
    // Ends the engine (its input closed, then its process group stopped). Safe to call again.
    void stop();
    bool is_running();

    std::chrono::milliseconds answer_grace{10'000};

private:
    QString resolve(const QString &path) const;

    KataGoConfig config_;
    core::StreamingChildProcess process_;
    int counter_ = 0;
};

// The network file found in the working folder (empty: the current one), or empty.
QString auto_find_model(const QString &working_folder = {});

// The answer line of an analysis read into its fields (the raw answer kept whole).
KataGoAnalysis read_analysis_answer(const QJsonObject &answer, int board_size, int requested_visits);

} // namespace eklo::solver::engine
