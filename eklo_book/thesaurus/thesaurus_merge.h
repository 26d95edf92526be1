#pragma once
// One card out of several that name one concept: every form, note and definition version kept.
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>

#include <optional>

namespace eklo::book::thesaurus {

// The language's preferred terms and aliases of the cards in order, empty and repeated texts dropped.
QStringList merge_forms(const QList<ThesaurusEntry> &entries, const QString &language);

// ValueError "Select at least two cards." or "Choose a preferred form from the merged cards.".
ThesaurusEntry merged_entry(const QList<ThesaurusEntry> &entries, const QMap<QString, QString> &preferred = {});

// The merge window's review of the cards: per card its id, forms, note and definitions.
QString merge_preview(const QList<ThesaurusEntry> &entries);

// The thesaurus file's bytes, or nothing when there is no file: what a later write compares with.
std::optional<QByteArray> thesaurus_snapshot(const QString &path);
// "<file>.before-merge-YYYYMMDD-HHMMSS-<microseconds>.bak" beside the thesaurus, in local time.
QString merge_backup_path(const QString &path, const QDateTime &local);

struct MergeWrite {
    QStringList conflicts; // forms of the merged card that other cards hold: nothing written
    bool changed = false;  // the file changed since the snapshot: nothing written
    bool saved = false;
};
// Replaces the cards at `originals` (indices into `entries`) by `merged`, placed at the end, and
// saves, after checking the other cards' forms and that the file is still the snapshot; the snapshot
// is kept as a backup first. A failed backup or save leaves `entries` as it was and is thrown.
MergeWrite write_merge(const QString &path, QList<ThesaurusEntry> &entries, const QList<qsizetype> &originals,
                       const ThesaurusEntry &merged, const std::optional<QByteArray> &snapshot,
                       const QDateTime &now = QDateTime::currentDateTime());

} // namespace eklo::book::thesaurus
