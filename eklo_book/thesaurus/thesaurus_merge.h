#pragma once
// One card out of several that name one concept: every form, note and definition version kept.
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QMap>

namespace eklo::book::thesaurus {

// The language's preferred terms and aliases of the cards in order, empty and repeated texts dropped.
QStringList merge_forms(const QList<ThesaurusEntry> &entries, const QString &language);

// ValueError "Select at least two cards." or "Choose a preferred form from the merged cards.".
ThesaurusEntry merged_entry(const QList<ThesaurusEntry> &entries, const QMap<QString, QString> &preferred = {});

// The merge window's review of the cards: per card its id, forms, note and definitions.
QString merge_preview(const QList<ThesaurusEntry> &entries);

} // namespace eklo::book::thesaurus
