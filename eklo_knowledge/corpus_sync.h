#pragma once
// The corpus linked to five outside corpora (the unified problem database, the games database, the
// fuseki tree and two joseki trees) without copying them: one reference per row with a snapshot and
// its checksum, canonical positions at chosen moves, classification concepts and tree and game
// relations, in resumable batches ordered by the outside table's id. Never commits: each batch is
// one transaction of its caller.
#include "eklo_book/db/connection.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace eklo::knowledge {

class GoKnowledgeRepository;

struct CorpusSpec {
    QString key;
    QString title;
    QString source_kind;
    QString profile_name;
    QString database_name;
    QString table_name; // schema and table joined by a dot
    QString entity_type;
    int batch_size = 100;
    int minimum_games = 0;
};

const QList<CorpusSpec> &CORPORA();
// The corpus description (CorpusSpec) of a key; ValueError "Unknown corpus: <key>".
const CorpusSpec &corpus_spec(const QString &key);

// The family, "-" and the first 80 characters of the value's slug: case-folded, runs outside a-z
// and 0-9 made "-", trimmed of "-"; the first 16 hex digits of the value's SHA-1 when nothing is left.
QString corpus_concept_slug(const QString &family, const QString &value);
// Null, text, numbers and booleans as they are; dates and date-times as ISO 8601 (a "T" between
// date and time); maps and lists recursively; anything else as its text.
QJsonValue normalize_sync_value(const QVariant &value);

struct CorpusSyncCounts {
    int sources_added = 0;
    int batches_queued = 0;
};

// Registers every corpus missing from the corpus-source table and queues its next batch (completed
// corpora only with `restart_completed`, which sets every corpus pending again). A restart whose
// batch job at the cursor has already ended queues under a key naming the restart, counted in the
// corpus's sync policy, so that the restarted batch runs.
CorpusSyncCounts ensure_corpus_sync(GoKnowledgeRepository &repository, bool restart_completed = false);

struct CorpusBatchResult {
    int processed = 0;
    qint64 last_external_id = 0;
    int positions = 0;
    int position_errors = 0;
    QJsonObject to_json() const;
};

class CorpusSynchronizer {
public:
    // `open_games` gives a connection to the games database (the games profile of the corpus's
    // database choice when empty); it is closed after each selection.
    explicit CorpusSynchronizer(GoKnowledgeRepository &repository,
                                std::function<book::ConnectionPtr()> open_games = {});

    // One batch of the corpus after `after_id`, under a lock that keeps two batches of one corpus
    // from running at once; queues the next batch when this one came back full.
    CorpusBatchResult sync_batch(const QString &corpus_key, qint64 after_id, int batch_size);

private:
    struct Batch;
    void problem_batch(Batch &batch);
    void game_batch(Batch &batch);
    void tree_batch(Batch &batch);
    void finish(Batch &batch);
    book::ConnectionPtr games_connection();

    GoKnowledgeRepository &repository_;
    std::function<book::ConnectionPtr()> open_games_;
};

} // namespace eklo::knowledge
