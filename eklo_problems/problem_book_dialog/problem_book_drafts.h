#pragma once
// Named problem-book drafts as the unified problems editor keeps them in its settings map:
// "problem_book_drafts" (name -> ids), "problem_book_draft_ids" (the current draft) and
// "problem_book_draft_settings" (name -> the book dialog's options record).
#include "eklo_problems/problem_book_dialog/draft_settings.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace eklo::problems::problem_book {

inline const QString DRAFTS_KEY = QStringLiteral("problem_book_drafts");
inline const QString DRAFT_IDS_KEY = QStringLiteral("problem_book_draft_ids");
inline const QString DRAFT_SETTINGS_KEY = QStringLiteral("problem_book_draft_settings");
inline const QString CURRENT_DRAFT_NAME = QStringLiteral("Current Draft");

using Drafts = QMap<QString, QList<qint64>>;

// The groups in order; values that are no whole number above 0 are dropped, the first of each id wins.
QList<qint64> _merge_problem_ids(const QList<QVariantList> &groups);
QList<qint64> _merge_problem_ids(const QVariant &ids);
// Names trimmed, empty names dropped, each id list merged (a value that is no list is empty).
Drafts _normalize_problem_book_drafts(const QVariant &value);

// The drafts of a settings map; only the older current-draft list gives one "Current Draft".
Drafts read_problem_book_drafts(const QVariantMap &settings);
// Name (trimmed) -> options record (DraftSettings::from_json, its warnings logged); entries that
// are no map dropped.
QMap<QString, DraftSettings> read_problem_book_draft_settings(const QVariantMap &settings);

struct DraftAppend {
    Drafts drafts;
    int added = 0;
    int skipped = 0;
};
// core::KeyError naming the draft when there is none of that name.
DraftAppend _append_problem_ids_to_draft(const Drafts &drafts, const QString &name, const QVariantList &selected);

// The settings values that store the drafts (ids as numbers).
QVariant drafts_value(const Drafts &drafts);
QVariantList ids_value(const QList<qint64> &ids);

// The three keys written together when the book dialog saves the named draft; the other drafts'
// records are written back as stored.
QVariantMap saved_draft_values(const QVariantMap &settings, const QString &name, const QVariant &ids,
                               const DraftSettings &options);

} // namespace eklo::problems::problem_book
