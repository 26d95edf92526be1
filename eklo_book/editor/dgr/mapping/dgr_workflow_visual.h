#pragma once
// Visual results of the workflow: a stored score holds only for the file state and the frame it
// was made for.
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"

#include <QHash>
#include <QString>
#include <optional>

namespace eklo::book::dgr {

inline constexpr double REVIEW_THRESHOLD = 85.0;

struct AssignmentKey {
    QString path;                   // resolved absolute path
    std::optional<qint64> mtime_ns; // empty when the file cannot be examined
    std::optional<qint64> size;
    int page = 0;
    int position = 0;
    bool operator==(const AssignmentKey &) const = default;
};

struct VisualResult {
    AssignmentKey key;
    std::optional<double> score;
    QString structure;
    QString detail;
    std::optional<QString> error;
};

// A mapping entry as the workflow sees it; page or position may be missing.
struct FrameEntry {
    std::optional<int> page;
    std::optional<int> position;
};

std::optional<AssignmentKey> assignment_key(const QString &path, const FrameEntry &entry);

// The result stored under the file's name when it was made for this file state and this entry.
std::optional<VisualResult> current_result(const QHash<QString, VisualResult> &results, const QString &path,
                                           const FrameEntry &entry);

} // namespace eklo::book::dgr
