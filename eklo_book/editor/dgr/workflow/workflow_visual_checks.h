#pragma once
// The visual checks of the workflow window without the window: which saved scores still hold for
// a file's content and assignment, the scores sidecar of a mapping file, the poor assignments, the
// sort of the sources by a column, the range of one check and the one scoring call of a DGR file
// against its frame crop.
#include "eklo_book/data/placements.h"
#include "eklo_book/editor/dgr/mapping/dgr_workflow_visual.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"

#include <opencv2/core.hpp>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace eklo::book::editor::dgr_workflows {

// The assignment entry of a file in the mapping (nothing for a name without one).
std::optional<dgr::FrameEntry> mapping_entry(const SourceMapping &mapping, const QString &name);

struct SavedScore {
    int page = 0;
    int position = 0;
    double score = 0;
};
// File name -> saved score and its entry; file name -> content digest.
struct SavedScores {
    QMap<QString, SavedScore> records;
    QMap<QString, QString> hashes;
};

// The saved scores that still apply: a bare file name whose current entry is the saved one and whose
// content has the saved digest; each keyed for its file as it is now.
QHash<QString, dgr::VisualResult> saved_visual_results(const QString &folder, const SourceMapping &mapping,
                                                       const SavedScores &saved,
                                                       const std::optional<QMap<QString, QString>> &source_paths = {});

// "{mapping file}.scores.json": `records` and `hashes` of every source with a current score,
// written through a temporary file of its own (".scores.<unique>.tmp") and put in place.
void write_scores_sidecar(const QString &mapping_file, const QList<WorkflowSource> &sources,
                          const SourceMapping &mapping, const QHash<QString, dgr::VisualResult> &results);
// The sidecar's scores; errors for a file that cannot be read or holds no object.
SavedScores read_scores_sidecar(const QString &mapping_file);
QString scores_sidecar_path(const QString &mapping_file);

// The paths of the sources whose current score is below the threshold, in source order.
QStringList review_candidates(const QList<WorkflowSource> &sources, const SourceMapping &mapping,
                              const QHash<QString, dgr::VisualResult> &results,
                              double threshold = dgr::REVIEW_THRESHOLD);

// Display order for "source", "target", "group" or "similarity"; sources without a key last, in
// source order, also when descending.
QList<int> sorted_source_indices(const QList<WorkflowSource> &sources, const SourceMapping &mapping,
                                 const QHash<QString, dgr::VisualResult> &results, const QString &column,
                                 bool descending = false);

struct VisualJob {
    QString path;
    dgr::FrameEntry entry;
};
// "all", "rest" (from the selected name) or "count" (that many from it). ValueError "Select an
// assigned DGR row first.", "Enter a positive number of assigned rows.", "Only {n} assigned rows
// remain from the selection.".
QList<VisualJob> check_range(const QList<VisualJob> &jobs, const QString &mode,
                             const std::optional<QString> &selected = std::nullopt,
                             const std::optional<int> &count = std::nullopt);

struct AssignmentComparison {
    double score = 0;
    double structure = 0;
    double detail = 0;
};
// One DGR file against one frame crop: the crop prepared with the placement and diameters, the
// file's visible cells for its ranges, and their comparison. Failures reach the caller.
AssignmentComparison compare_assignment(const cv::Mat &crop, const Placement &item, const QString &path,
                                        const std::vector<double> &diameters);

// The frame crop of a placement from its page rendered at 3.0: "No saved diagram rectangle",
// "Empty diagram crop".
cv::Mat frame_crop(const cv::Mat &page_image, const Placement &item);

} // namespace eklo::book::editor::dgr_workflows
