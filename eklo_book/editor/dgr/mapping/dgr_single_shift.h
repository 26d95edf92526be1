#pragma once
// Repair of a sequence that one DGR file too many or too few has put off by one frame: the first
// poorly matching assignment, the two confirming shifts, the proposal, and the reversible file
// moves of a run under "_sequence_review" (a backup of the tail and a manifest).
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_book/editor/dgr/mapping/dgr_workflow_visual.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace eklo::book::dgr {

// File name -> {"page", "position"}; metadata keys begin with an underscore.
using WorkflowMapping = QVariantMap;

struct RepairContext {
    QStringList tail; // paths from the first poor match on, in frame order
    std::vector<editor::BookTarget> frames;
    WorkflowMapping mapping;
    QString first;
};

using ConfirmationPair = std::pair<QString, editor::BookTarget>;
struct ConfirmationPairs {
    std::vector<ConfirmationPair> extra;
    std::vector<ConfirmationPair> missing;
};

struct RepairScores {
    std::vector<std::optional<double>> extra;
    std::vector<std::optional<double>> missing;
};

struct RepairRow {
    QString name;
    QVariant before; // the old entry, or invalid
    QVariant after;  // {"page", "position"}, or invalid
    QString action;
};

struct RepairChange {
    QString kind;
    WorkflowMapping mapping;
    std::vector<RepairRow> rows;
    QString excluded;
};

inline constexpr double REPAIR_THRESHOLD = 85.0;

// `sources` are the workflow's source paths, `targets` the frames of the analysed range,
// `results` the stored visual results by file name. ValueError with the reason otherwise.
RepairContext repair_context(const QStringList &sources, const std::vector<editor::BookTarget> &targets,
                             const WorkflowMapping &mapping, const QHash<QString, VisualResult> &results);
ConfirmationPairs confirmation_pairs(const RepairContext &context);
// "extra", "missing", or nothing unless exactly one kind is confirmed by all three scores.
std::optional<QString> choose_repair(const RepairScores &scores);
RepairChange proposal(const RepairContext &context, const QString &kind);

// A new run folder in state "prepared" holding copies of the tail.
QString snapshot(const QString &folder, const RepairContext &context, const QJsonObject &profile);
void save_manifest(const QString &run, const QJsonObject &manifest);
// Each checks everything before the one file move and reverses it when the manifest cannot be written.
QJsonObject apply_files(const QString &folder, const QString &run, const RepairChange &change,
                        const WorkflowMapping &current_mapping);
QJsonObject undo_files(const QString &folder, const QString &run, const WorkflowMapping &current_mapping);

} // namespace eklo::book::dgr
