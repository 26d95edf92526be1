#pragma once
// The six-language thesaurus mirrored into the corpus: each card a concept of type "go_term" with
// its terms, the file the terminology file of one thesaurus source, each card linked to its concept
// with a checksum, and cards gone from the file retired. And the other way: the multilingual
// equivalents of a search word.
#include "eklo_book/db/connection.h"
#include "eklo_knowledge/repository.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace eklo::book::thesaurus {
struct ThesaurusEntry;
}

namespace eklo::knowledge {

namespace thesaurus_sync {
inline constexpr const char *SOURCE_KEY = "six_language_go_thesaurus";
inline constexpr const char *SOURCE_TITLE = "Six-language Go thesaurus";
} // namespace thesaurus_sync
inline constexpr const char *THESAURUS_SYNC_THREAD = "GoThesaurusSync";
inline constexpr const char *THESAURUS_SYNC_FAILED = "Could not synchronize Go thesaurus with Knowledge database";

struct ThesaurusSyncResult {
    qint64 source_id = 0;
    int entries = 0;  // cards synced
    int retired = 0;  // concepts retired
    QString checksum; // SHA-256 of the file
};

// The thesaurus file the book editor saves.
QString default_thesaurus_path();

// The card's checksum: SHA-256 of the compact JSON of "terms" (non-empty), "aliases" (alias terms of
// all six languages), "note" and "definitions", in that order, languages in thesaurus order,
// non-ASCII written as UTF-8.
QByteArray thesaurus_entry_checksum_json(const book::thesaurus::ThesaurusEntry &entry);

// In the repository's transaction (never committed here), under an advisory lock so that two
// syncs at once, from any process, run one after the other. FileNotFoundError for a missing file,
// ValueError for one that is not thesaurus JSON.
ThesaurusSyncResult sync_thesaurus(GoKnowledgeRepository &repository, const QString &path = default_thesaurus_path());

// On the knowledge database: schema, sync, commit; rolled back on any failure, which is passed on.
ThesaurusSyncResult sync_default_thesaurus(const QString &path = default_thesaurus_path());

// Returns at once; a background thread "GoThesaurusSync" runs sync_default_thesaurus. Saves made
// while a sync runs are coalesced: one more sync follows, of the latest path. A failure is logged
// with THESAURUS_SYNC_FAILED and goes no further.
void schedule_default_thesaurus_sync(const QString &path = default_thesaurus_path());
// Until no scheduled sync runs or waits (tests, and a program that wants its last save mirrored).
void wait_for_thesaurus_syncs();

// The query, then the distinct terms (in term order, at most `limit`) of at most 12 concepts having
// a term that contains the query literally, ignoring case; each term once by its case-folded form.
QStringList expanded_search_terms(book::Connection &connection, const QString &query, int limit = 80);

} // namespace eklo::knowledge
