#pragma once
// The page-cycle scheme of task and answer pages: its presets and its validation. Walking a cycle
// over the frames of a page range is not available yet: `map_frames` maps nothing and says so, and
// its callers fall back to the frames' printed captions.
#include "eklo_book/editor/dgr/planning/book_targets.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace eklo::book::editor::page_cycle_scheme {

inline const QString MAPPING_UNAVAILABLE = QStringLiteral(
    "Page-cycle mapping is not available yet; frames are matched by their captions.");

// "53": one mixed page; "1": a 2 × 1 task page, then answers by counts [2, 2]; any other name
// ("26"): a 3 × 3 task page, then three answer pages of 3 rows of 2 to 3 variants.
QJsonObject preset(const QString &name = QStringLiteral("26"));

// The scheme itself, or ValueError with the scheme's own (Russian) message.
QJsonObject validate(const QJsonObject &scheme);

struct CycleMapping {
    QList<BookTarget> frames; // with "task", "n_var", "role", "task_link_id" in `extra`
    QStringList warnings;
};
// ValueError "Неверный диапазон страниц." for a bad range; otherwise no frames and the warning
// MAPPING_UNAVAILABLE.
CycleMapping map_frames(const QJsonObject &scheme, int first, int last, const QMap<int, QList<BookTarget>> &frames,
                        const QMap<int, QString> &page_texts = {});

// Where the task and answer caption lines of a page and its frames pair one to one, the k-th
// caption describes the k-th frame in position order: sets "profile_type_id" ("task" or "answer"),
// "profile_number" and "profile_source" "analyze" (frames set by hand keep theirs). Captions are
// read as task and answer captions; the profile is not consulted yet. A warning per page whose
// counts differ.
QStringList analyze_frame_profiles(QList<BookTarget> &records, const QMap<int, QString> &page_texts,
                                   const QJsonObject &profile = {});

} // namespace eklo::book::editor::page_cycle_scheme
