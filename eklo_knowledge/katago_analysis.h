#pragma once
// Engine analysis of corpus positions: a position's canonical SGF analysed once by KataGo's
// analysis engine under a named profile, stored in knowledge_core.position_analyses under
// (position, profile, network hash, rules, komi). The row is written only after the analysis
// succeeded, in one upsert that keeps the deeper analysis even when two workers store at once.
#include "eklo_knowledge/repository.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace eklo::knowledge {

struct KataGoKnowledgeProfile {
    QString name = QStringLiteral("strategic-v1");
    int visits = 500;
    double max_time_seconds = 30.0;
    QString rules = QStringLiteral("japanese");
    std::optional<double> komi; // none: the position's komi
    int pv_length = 16;
    bool include_policy = true;
    bool include_ownership = true;

    // ValueError "Analysis profile name is required", "KataGo limits must be positive".
    const KataGoKnowledgeProfile &validate() const;
};

inline constexpr const char *DEFAULT_SOLVER_SETTINGS = "solver_settings.json";
inline constexpr const char *DEFAULT_KATAGO_EXECUTABLE = "katago/katago";
inline constexpr const char *DEFAULT_KATAGO_ANALYSIS_CONFIG = "katago/analysis_example.cfg";

// {} when the file does not exist; ValueError "KataGo settings must be a JSON object: <path>" for
// anything but an object (the JSON error for text that is not JSON).
QJsonObject load_solver_settings(const QString &path = QString::fromLatin1(DEFAULT_SOLVER_SETTINGS));

class KataGoKnowledgeAnalyzer {
public:
    // Relative paths of the settings (and the defaults) are taken against `working_folder` (empty:
    // the current folder).
    KataGoKnowledgeAnalyzer(GoKnowledgeRepository &repository, QJsonObject settings = {},
                            KataGoKnowledgeProfile profile = {}, QString working_folder = {});

    // The analysis_id of the stored row. KeyError "Unknown position_id: <id>"; ValueError
    // "Position <id> has no canonical SGF"; FileNotFoundError "A KataGo model is required for
    // reproducible knowledge analysis"; RuntimeError "KataGo Analysis Engine did not start",
    // "KataGo returned no usable analysis".
    qint64 analyze_position(qint64 position_id);

    const KataGoKnowledgeProfile &profile() const { return profile_; }

private:
    QString setting(const char *key) const;
    QString resolve(const QString &path) const;

    GoKnowledgeRepository &repository_;
    QJsonObject settings_;
    KataGoKnowledgeProfile profile_;
    QString working_folder_;
};

} // namespace eklo::knowledge
