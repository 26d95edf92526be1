/*
 * Ties a stored visual score to the file state and frame it was made for: current_result builds a
 * fresh key through assignment_key and hands the score back only when path, time, size, page and
 * position all still agree.
 */
#include "eklo_book/editor/dgr/mapping/dgr_workflow_visual.h"

#include <QFileInfo>

namespace eklo::book::dgr {

std::optional<AssignmentKey> assignment_key(const QString &path, const FrameEntry &entry) {
    if (!entry.page || !entry.position) return std::nullopt;
    const QFileInfo info(path);
    AssignmentKey key;
    // canonicalFilePath is empty for a file that does not exist, so the plain absolute path stands
    // in.
    const QString resolved = info.canonicalFilePath();
    key.path = resolved.isEmpty() ? info.absoluteFilePath() : resolved;
    if (const auto status = file_status(path)) {
        key.mtime_ns = status->mtime_ns;
        key.size = status->size;
    }
    key.page = *entry.page;
    key.position = *entry.position;
    return key;
}

std::optional<VisualResult> current_result(const QHash<QString, VisualResult> &results, const QString &path,
                                           const FrameEntry &entry) {
    const auto it = results.constFind(QFileInfo(path).fileName());
    if (it == results.constEnd()) return std::nullopt;
    const auto key = assignment_key(path, entry);
    if (!key || !(*key == it->key)) return std::nullopt;
    return *it;
}

} // namespace eklo::book::dgr
