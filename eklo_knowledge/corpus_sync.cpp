/*
 * Indexes rows of the problem, game and opening-tree tables in the knowledge database as external
 * references with checksummed snapshots, linked positions, concepts and relations.
 * ensure_corpus_sync registers missing corpora and queues a job at each stored cursor; sync_batch
 * reads the rows after a given id, writes them through CorpusWriter and ends in finish, which
 * raises the cursor and queues the next job. That cursor, the highest row id handled, ties the
 * steps together: it stands in the corpus row, the job payload and the dedupe key. Problems come
 * over the repository's own connection, games and trees over a second one that is closed before
 * the writes begin.
 */
#include "eklo_knowledge/corpus_sync.h"

#include "eklo_knowledge/checksums.h"
#include "eklo_knowledge/database.h"
#include "eklo_knowledge/json_values.h"
#include "eklo_knowledge/positions.h"
#include "eklo_knowledge/repository.h"

#include "eklo_book/db/connection_manager.h"
#include "eklo_core/errors.h"
#include "eklo_games_db/utils/game_record_converter.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTime>

#include <memory>

namespace eklo::knowledge {

namespace {

const QString GAME_TREES = QStringLiteral("game_trees");

// The three tree corpora share one source system, so node 7 of fuseki and node 7 of joseki are
// told apart by table name and entity type.
QString source_system(const CorpusSpec &spec) {
    return spec.key == QLatin1String("problems") || spec.key == QLatin1String("games") ? spec.key : GAME_TREES;
}

// "public.gogames" splits into "public" and "gogames"; a table_name without a dot would give an
// empty table name.
QString schema_of(const CorpusSpec &spec) { return spec.table_name.section(u'.', 0, 0); }
QString table_of(const CorpusSpec &spec) { return spec.table_name.section(u'.', 1); }

// Stored with the corpus row. The batches take their minimum from CorpusSpec and game_batch has
// its own list of checkpoints, so a change to the checkpoints has to be made in both places.
QJsonObject sync_policy(const CorpusSpec &spec) {
    QJsonArray checkpoints;
    if (spec.key == QLatin1String("games")) checkpoints = {10, 20, 40, "final"};
    return {{"batch_size", spec.batch_size}, {"minimum_games", spec.minimum_games}, {"game_checkpoints", checkpoints}};
}

// For games after id 500 this gives "corpus:games:after:500". ensure_corpus_sync and finish both
// build their keys here, so a request for the same corpus and cursor carries the same key from
// either of them.
QString dedupe_key(const QString &key, qint64 cursor) {
    return QStringLiteral("corpus:%1:after:%2").arg(key).arg(cursor);
}

// The columns of the table whose type is numeric: selected as their text, which the driver would
// round to a double.
QSet<QString> decimal_columns(book::Connection &connection, const QString &schema, const QString &table) {
    QSet<QString> out;
    // This connection interface binds values at %s, while the repository's run() takes question
    // marks. Schema and table are bound as values here because they are compared with text columns
    // of the catalogue.
    for (const book::Row &row :
         connection
             .execute(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = %s AND "
                                     "table_name = %s AND data_type = 'numeric'"),
                      {schema, table})
             .fetchall())
        out.insert(row[0].toString());
    return out;
}

// With rating in the set, alias p gives "p.rating::text"; other columns stay as they are. The cast
// leaves the column's place in the SELECT list alone, which matters because the batches read their
// rows by index.
QString column(const QSet<QString> &decimals, const QString &alias, const QString &name) {
    const QString expression = alias + u'.' + name;
    return decimals.contains(name) ? expression + QStringLiteral("::text") : expression;
}

// NULL, malformed text and a bare scalar such as 5 all end in the fallback, so callers get an
// object, an array or the value they passed in.
QJsonValue parsed_json(const QVariant &text, const QJsonValue &fallback) {
    if (text.isNull()) return fallback;
    const QJsonDocument document = QJsonDocument::fromJson(text.toString().toUtf8());
    if (document.isObject()) return document.object();
    if (document.isArray()) return document.array();
    return fallback;
}

// NULL and values that do not convert to int both come back empty, which leaves each caller to
// choose its own default, such as 19 for a board size or 0 for a handicap.
std::optional<int> optional_int(const QVariant &value) {
    if (value.isNull()) return std::nullopt;
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

} // namespace

// The last two numbers of an entry are the batch size and the least number of games a tree node
// needs. The list is a function-local static, so references to its entries stay valid while
// batches and writers hold them. A new key that is neither "problems" nor "games" is handled as a
// tree by source_system and sync_batch.
const QList<CorpusSpec> &CORPORA() {
    static const QList<CorpusSpec> corpora{
        {"problems", "Go Problems corpus", "problem_corpus", "local_postgresql", "eklo_db", "problems.problem",
         "problem", 200, 0},
        {"games", "Go Games corpus", "game_corpus", "local_postgresql_games", "eklo_games", "public.gogames", "game",
         100, 0},
        {"fuseki", "Fuseki tree corpus", "fuseki_corpus", "local_postgresql_games", "eklo_games", "public.fuseki",
         "fuseki_node", 300, 5},
        {"joseki", "Corner joseki tree corpus", "joseki_corpus", "local_postgresql_games", "eklo_games",
         "public.joseki", "joseki_node", 300, 10},
        {"joseki2", "Half-board joseki tree corpus", "joseki_corpus", "local_postgresql_games", "eklo_games",
         "public.joseki2", "half_board_joseki_node", 300, 10},
    };
    return corpora;
}

// Returns a reference into the static list, not a copy; an unknown key throws before any database
// work is done.
const CorpusSpec &corpus_spec(const QString &key) {
    for (const CorpusSpec &spec : CORPORA())
        if (spec.key == key) return spec;
    throw core::ValueError(QStringLiteral("Unknown corpus: %1").arg(key));
}

// Each run of characters outside a-z and 0-9 becomes one dash, and dashes at the ends are dropped:
// family "problem_type" with "Life & Death" gives "problem_type-life-death". Values that differ
// just in case or punctuation therefore share a slug, and so a concept.
QString corpus_concept_slug(const QString &family, const QString &value) {
    const QString folded = value.toCaseFolded();
    QString slug;
    bool dash = false;
    for (const QChar c : folded) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (plain) {
            slug += c;
            dash = false;
        } else if (!dash) {
            slug += u'-';
            dash = true;
        }
    }
    while (slug.startsWith(u'-')) slug.remove(0, 1);
    while (slug.endsWith(u'-')) slug.chop(1);
    // A value with no ASCII letter or digit, such as one written wholly in Chinese characters,
    // leaves nothing behind. The first 16 hex digits of its SHA-1 keep such values apart.
    if (slug.isEmpty())
        slug = QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    // The limit of 80 covers the value's part and not the family prefix; longer values that agree
    // in their first 80 slug characters get the same slug.
    return family + u'-' + slug.left(80);
}

// The snapshots pass their column values through here before they are hashed, so a change in this
// conversion changes the stored checksums even where the source rows are the same.
QJsonValue normalize_sync_value(const QVariant &value) { return json_value(value, {}); }

QJsonObject CorpusBatchResult::to_json() const {
    return {{"processed", processed},
            {"last_external_id", last_external_id},
            {"positions", positions},
            {"position_errors", position_errors}};
}

namespace {

// The corpus-source row of a key: source id, status, cursor and sync policy.
struct CorpusRow {
    qint64 source_id = 0;
    QString status;
    // The highest row id handled so far; the next batch starts strictly above it, and 0 means that
    // nothing has been read.
    qint64 cursor = 0;
    QJsonObject policy;
};

// An empty result means the corpus is not registered yet. The policy is selected as text and
// parsed here; NULL or anything but a JSON object becomes an empty object.
std::optional<CorpusRow> corpus_row(GoKnowledgeRepository &repository, const QString &key) {
    const auto result = repository.connection().run(
        QStringLiteral("SELECT source_id, sync_status, last_external_id, "
                       "sync_policy::text FROM knowledge_sources.corpus_sources "
                       "WHERE corpus_key = ?"),
        {key});
    if (result.rows.isEmpty()) return std::nullopt;
    const auto &row = result.rows.first();
    return CorpusRow{row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toLongLong(),
                     parsed_json(row.value(3), QJsonObject()).toObject()};
}

// The status of the batch job already queued under a key, when there is one.
std::optional<QString> job_status(GoKnowledgeRepository &repository, const QString &key) {
    // Several jobs may carry the same key, and the one with the highest job_id decides.
    const auto result = repository.connection().run(
        QStringLiteral("SELECT status FROM knowledge_sources.processing_jobs WHERE dedupe_key = ? ORDER BY job_id "
                       "DESC LIMIT 1"),
        {key});
    if (result.rows.isEmpty()) return std::nullopt;
    return result.rows.first().value(0).toString();
}

// The caller passes the dedupe key because a restart adds a suffix to it. The cursor goes into the
// payload as "after_id", an exclusive lower bound.
void queue_batch(GoKnowledgeRepository &repository, const CorpusSpec &spec, qint64 source_id, qint64 cursor,
                 int batch_size, const QString &key) {
    JobFields job;
    job.source_id = source_id;
    job.priority = 45;
    job.payload = {{"corpus_key", spec.key}, {"after_id", cursor}, {"batch_size", batch_size}};
    job.dedupe_key = key;
    repository.enqueue_job(QStringLiteral("sync_corpus_batch"), job);
}

} // namespace

// Can be called again at any stage: registered corpora are not inserted twice, and completed ones
// are skipped unless restart_completed is set. A restart goes on from the stored cursor and does
// not return to id 0, so it picks up rows added above that id.
CorpusSyncCounts ensure_corpus_sync(GoKnowledgeRepository &repository, bool restart_completed) {
    CorpusSyncCounts counts;
    for (const CorpusSpec &spec : CORPORA()) {
        std::optional<CorpusRow> row = corpus_row(repository, spec.key);
        if (!row) {
            SourceFields fields;
            fields.workflow_status = QStringLiteral("selected");
            fields.trust_level = QStringLiteral("curated");
            fields.language = QStringLiteral("mul");
            fields.rights_status = QStringLiteral("internal");
            fields.metadata = {{"corpus_key", spec.key}, {"linked_not_copied", true}};
            const KnowledgeSource source = repository.register_source(spec.source_kind, spec.title, fields);
            // The source has to be registered first, since the corpus row refers to its source_id.
            repository.connection().run(
                QStringLiteral("INSERT INTO knowledge_sources.corpus_sources (source_id, corpus_key, "
                               "profile_name, database_name, schema_name, table_name, entity_type, "
                               "sync_policy) VALUES (?, ?, ?, ?, ?, ?, ?, ?::jsonb)"),
                {source.source_id, spec.key, spec.profile_name, spec.database_name, schema_of(spec), table_of(spec),
                 spec.entity_type, QString::fromUtf8(QJsonDocument(sync_policy(spec)).toJson(QJsonDocument::Compact))});
            ++counts.sources_added;
            // Mirrors the row just inserted so that the code below can go on without reading it
            // back. Status and cursor are not named in the INSERT and are set here to "pending"
            // and 0.
            row = CorpusRow{source.source_id, QStringLiteral("pending"), 0, sync_policy(spec)};
        }
        // Any status but "completed" falls through and asks for a job again; the key made from the
        // cursor marks it as the same batch.
        if (row->status == QLatin1String("completed") && !restart_completed) continue;
        QString key = dedupe_key(spec.key, row->cursor);
        // With the cursor at 460 after a short last batch, no job "after:460" exists yet and the
        // plain key is used. Once that job has ended, the next restart needs a new key,
        // "corpus:games:after:460:restart:1".
        if (restart_completed) {
            QJsonObject policy = row->policy;
            const std::optional<QString> previous = job_status(repository, key);
            // A batch job at this cursor that already ended would only be merged and never run again.
            if (previous && (*previous == QLatin1String("completed") || *previous == QLatin1String("failed"))) {
                // The counter lives in the stored policy, so it outlasts this call and a later
                // restart at the same cursor gets the next number. A policy without the entry
                // counts as 0.
                const int restarts = policy.value(QStringLiteral("restarts")).toInt() + 1;
                policy.insert(QStringLiteral("restarts"), restarts);
                key += QStringLiteral(":restart:%1").arg(restarts);
            }
            // Runs on a restart even when the key was left unchanged, so the status and error text
            // of the last run are cleared before the job is queued.
            repository.connection().run(
                QStringLiteral("UPDATE knowledge_sources.corpus_sources SET sync_status = 'pending', "
                               "error_message = '', sync_policy = ?::jsonb, updated_at = now() WHERE "
                               "corpus_key = ?"),
                {QString::fromUtf8(QJsonDocument(policy).toJson(QJsonDocument::Compact)), spec.key});
        }
        queue_batch(repository, spec, row->source_id, row->cursor, spec.batch_size, key);
        // Counts requests: a job that is merged into one already queued under its key is counted
        // as well.
        ++counts.batches_queued;
    }
    return counts;
}

// What one sync_batch call hands from step to step. The batch functions fill in result, and finish
// compares its processed count with batch_size to tell whether more rows may follow.
struct CorpusSynchronizer::Batch {
    const CorpusSpec &spec;
    qint64 after_id;
    int batch_size;
    CorpusBatchResult result;
};

namespace {

// The reference, concept, relation and position writes the three batches share.
class CorpusWriter {
public:
    // Holds references to both arguments, so the writer must not outlive the repository or the
    // spec.
    CorpusWriter(GoKnowledgeRepository &repository, const CorpusSpec &spec) : repository_(repository), spec_(spec) {}

    // The snapshot is stored as metadata and also hashed. The checksum is taken over JSON with
    // sorted keys, so the order in which a caller inserts its fields does not affect it.
    qint64 full_reference(const CorpusSpec &spec, const QString &id, const QJsonObject &snapshot) {
        ExternalRefFields fields;
        fields.database_name = spec.database_name;
        fields.schema_name = schema_of(spec);
        fields.table_name = table_of(spec);
        fields.content_checksum = snapshot_checksum(snapshot);
        fields.metadata = snapshot;
        return repository_.upsert_external_ref(source_system(spec), spec.entity_type, id, fields).external_ref_id;
    }

    // Gives an id to relate to for a row whose own batch may not have run, such as a parent node
    // or an observed game. A reference that is already there keeps its metadata, so a full
    // snapshot is not replaced by the placeholder.
    qint64 minimal_reference(const CorpusSpec &spec, const QString &id) {
        // The order of these values has to match the placeholders of both the INSERT and the
        // SELECT below.
        const QVariantList key{source_system(spec), spec.database_name, schema_of(spec),
                               table_of(spec),      spec.entity_type,   id};
        const auto inserted = repository_.connection().run(
            QStringLiteral("INSERT INTO knowledge_core.external_refs (source_system, database_name, schema_name, "
                           "table_name, entity_type, external_id, external_sub_id, metadata) VALUES (?, ?, ?, ?, ?, "
                           "?, '', '{\"catalogue_placeholder\": true}'::jsonb) ON CONFLICT DO NOTHING RETURNING "
                           "external_ref_id"),
            key);
        // With ON CONFLICT DO NOTHING, PostgreSQL returns no row for a reference that already
        // exists, so its id has to be fetched by a second query.
        if (!inserted.rows.isEmpty()) return inserted.rows.first().value(0).toLongLong();
        return repository_.connection()
            .run(QStringLiteral("SELECT external_ref_id FROM knowledge_core.external_refs WHERE source_system = ? AND "
                                "database_name = ? AND schema_name = ? AND table_name = ? AND entity_type = ? AND "
                                "external_id = ? AND external_sub_id = ''"),
                 key)
            .rows.first()
            .value(0)
            .toLongLong();
    }

    // Blank values add no concept. The trimmed value stays the concept's name, while the slug made
    // from it decides which values fall together.
    void concept_link(qint64 ref, const QString &family, const QString &raw, const QJsonObject &aliases = {}) {
        const QString value = raw.trimmed();
        if (value.isEmpty()) return;
        ConceptFields fields;
        fields.concept_type = family;
        fields.aliases = aliases;
        fields.metadata = {{"managed_by", "corpus_sync"}};
        const qint64 concept_id = repository_.upsert_concept(corpus_concept_slug(family, value), value, fields);
        // A link that is already there is set back to relevance 1 and not added twice, so a batch
        // can be repeated.
        repository_.connection().run(
            QStringLiteral("INSERT INTO knowledge_core.external_ref_concepts (external_ref_id, concept_id, "
                           "relevance, assignment_method) VALUES (?, ?, 1, 'source_metadata') ON CONFLICT "
                           "(external_ref_id, concept_id) DO UPDATE SET relevance = 1"),
            {ref, concept_id});
    }

    // The direction counts: from is the parent node or the tree node, to is the child or the game.
    // A row related to itself is skipped, and repeating a relation replaces its metadata.
    void relation(qint64 from, qint64 to, const QString &type, const QJsonObject &metadata) {
        if (from == to) return;
        repository_.connection().run(
            QStringLiteral("INSERT INTO knowledge_core.external_ref_relations (from_external_ref_id, "
                           "to_external_ref_id, relation_type, metadata) VALUES (?, ?, ?, ?::jsonb) ON "
                           "CONFLICT (from_external_ref_id, to_external_ref_id, relation_type) DO UPDATE "
                           "SET metadata = EXCLUDED.metadata"),
            {from, to, type, sorted_compact_json(metadata)});
    }

    // False when the SGF gives no position; database failures pass on.
    bool position(qint64 ref, const QString &sgf, const QString &role, std::optional<int> move_limit,
                  std::optional<int> move_number) {
        // move_limit says how far the SGF is played and move_number is just stored on the link.
        // They differ at the end of a game, where the limit is empty and the number comes from the
        // game's row.
        CanonicalPosition position;
        try {
            position = canonical_position_from_sgf(sgf, {}, move_limit);
            position.identity.validate();
        } catch (const core::DatabaseError &) {
            // Handlers are tried in order, so this one has to stand before the std::exception
            // handler, which would turn a database failure into an ordinary false and let the
            // batch go on.
            throw;
        } catch (const std::exception &) {
            return false;
        }
        // The writes stand outside the try block, so a failure here ends the batch and is not
        // counted as a bad SGF. What belongs to this one source, its move number, symmetry and
        // move count, goes on the link and not on the position.
        const qint64 position_id = repository_.upsert_position(position.identity);
        PositionLinkFields link;
        link.move_number = move_number;
        link.source_orientation = position.symmetry;
        link.metadata = {{"move_count", position.move_count}};
        repository_.link_position_external_ref(position_id, ref, role, link);
        return true;
    }

    const CorpusSpec &spec() const { return spec_; }

private:
    GoKnowledgeRepository &repository_;
    const CorpusSpec &spec_;
};

QString game_sgf(const QVariant &record, const games::RecordGameInfo &info) {
    return games::GameRecordConverter::game_record_to_sgf(record.toString(), info);
}

} // namespace

CorpusSynchronizer::CorpusSynchronizer(GoKnowledgeRepository &repository,
                                       std::function<book::ConnectionPtr()> open_games)
    : repository_(repository), open_games_(std::move(open_games)) {}

book::ConnectionPtr CorpusSynchronizer::games_connection() {
    // A connection opener passed to the constructor takes the place of the configured database.
    if (open_games_) return open_games_();
    auto manager = std::make_shared<book::ConnectionManager>(load_games_database_config());
    book::ConnectionPtr connection = manager->connect();
    // The manager is a local shared pointer; handing it to the connection keeps it alive after
    // this function returns, until the connection is closed.
    connection->keep_owner_until_closed(manager);
    return connection;
}

// Needs an open transaction on the repository's connection: the advisory lock lasts until the
// transaction ends, and without one it would be released as soon as its own statement finished.
CorpusBatchResult CorpusSynchronizer::sync_batch(const QString &corpus_key, qint64 after_id, int batch_size) {
    const CorpusSpec &spec = corpus_spec(corpus_key);
    // Batches of one corpus run one after another, whichever worker takes them.
    repository_.connection().run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"),
                                 {QStringLiteral("eklo_knowledge.corpus_sync:") + spec.key});
    // A size of 0 would read no rows, and finish would then find 0 < 0 false and queue the same
    // cursor again without end; at least 1 rules that out.
    Batch batch{spec, after_id, std::max(1, batch_size), {}};
    // Starting from after_id means that a batch without rows leaves the cursor where it was.
    batch.result.last_external_id = after_id;
    if (spec.key == QLatin1String("problems")) problem_batch(batch);
    else if (spec.key == QLatin1String("games")) game_batch(batch);
    else tree_batch(batch);
    finish(batch);
    return batch.result;
}

// The row layout is fixed by position: 0 is the id, 1 the SGF, 2 to 14 the snapshot columns, 15
// the texts and 16 the tags. Adding a column shifts the indexes used below.
void CorpusSynchronizer::problem_batch(Batch &batch) {
    book::Connection &c = repository_.connection();
    const QSet<QString> decimals = decimal_columns(c, QStringLiteral("problems"), QStringLiteral("problem"));
    QStringList columns;
    for (const char *name :
         {"problem_id", "canonical_sgf", "position_sha256", "tree_sha256", "region_kind", "board_width", "board_height",
          "to_play", "problem_type", "problem_goal", "difficulty_group", "rating", "rating_uncertain", "quality_status",
          "solution_variations_count"})
        columns << column(decimals, QStringLiteral("p"), QString::fromLatin1(name));
    // Texts and tags are gathered in subqueries, so each problem stays one row and LIMIT counts
    // problems. An aggregate over no rows is NULL, hence the COALESCE. Tags are ordered by code
    // because array order enters the checksum.
    const auto rows =
        repository_.connection()
            .run(QStringLiteral(
                     "SELECT %1, COALESCE((SELECT jsonb_object_agg(t.language_code, jsonb_build_object('title', "
                     "t.title, 'question', t.question, 'hint', t.hint, 'explanation', t.explanation)) FROM "
                     "problems.problem_text t WHERE t.problem_id = p.problem_id), '{}'::jsonb)::text, "
                     "COALESCE((SELECT jsonb_agg(jsonb_build_object('code', g.code, 'name', g.name) ORDER BY g.code) "
                     "FROM problems.problem_tag pt JOIN problems.tag g ON g.tag_id = pt.tag_id WHERE pt.problem_id = "
                     "p.problem_id), '[]'::jsonb)::text FROM problems.problem p WHERE p.problem_id > ? AND "
                     "p.deleted_at IS NULL ORDER BY p.problem_id LIMIT ?")
                     .arg(columns.join(QStringLiteral(", "))),
                 {batch.after_id, batch.batch_size})
            .rows;
    CorpusWriter writer(repository_, batch.spec);
    // Must list the same columns in the same order as the SELECT from its third column on, since
    // the loop below pairs name i with column i + 2.
    static const QStringList snapshot_names{"position_sha256",
                                            "tree_sha256",
                                            "region_kind",
                                            "board_width",
                                            "board_height",
                                            "to_play",
                                            "problem_type",
                                            "problem_goal",
                                            "difficulty_group",
                                            "rating",
                                            "rating_uncertain",
                                            "quality_status",
                                            "solution_variations_count"};
    for (const auto &row : rows) {
        const qint64 id = row.value(0).toLongLong();
        QJsonObject snapshot;
        for (int i = 0; i < snapshot_names.size(); ++i)
            snapshot.insert(snapshot_names[i], normalize_sync_value(row.value(i + 2)));
        snapshot.insert(QStringLiteral("texts"), parsed_json(row.value(15), QJsonObject()));
        const QJsonArray tags = parsed_json(row.value(16), QJsonArray()).toArray();
        snapshot.insert(QStringLiteral("tags"), tags);
        const qint64 ref = writer.full_reference(batch.spec, QString::number(id), snapshot);
        const QString sgf = row.value(1).toString();
        // Limit 0 stops before the first move and gives the starting position.
        if (writer.position(ref, sgf, QStringLiteral("problem_initial"), 0, 0)) ++batch.result.positions;
        else ++batch.result.position_errors;
        // A failure here is not counted, so an SGF that cannot be read adds one error per problem
        // and not two.
        if (writer.position(ref, sgf, QStringLiteral("problem_solution_final"), std::nullopt, std::nullopt))
            ++batch.result.positions;
        writer.concept_link(ref, QStringLiteral("problem_type"), row.value(8).toString());
        writer.concept_link(ref, QStringLiteral("problem_goal"), row.value(9).toString());
        writer.concept_link(ref, QStringLiteral("difficulty"), row.value(10).toString());
        // The tag's code becomes the concept's value; its name is passed on as aliases when it is
        // a JSON object and is left out otherwise.
        for (const QJsonValue &tag : tags) {
            const QJsonObject object = tag.toObject();
            const QJsonValue names = object.value(QStringLiteral("name"));
            writer.concept_link(ref, QStringLiteral("problem_tag"), object.value(QStringLiteral("code")).toString(),
                                names.isObject() ? names.toObject() : QJsonObject());
        }
        ++batch.result.processed;
        // Rows arrive in ascending id order, so after the loop this holds the highest id of the
        // batch.
        batch.result.last_external_id = id;
    }
}

void CorpusSynchronizer::game_batch(Batch &batch) {
    // Declared outside the block so that the fetched rows outlive the games connection, which is
    // not held open during the slower position work.
    QList<book::Row> rows;
    {
        book::ConnectionPtr games = games_connection();
        try {
            const QSet<QString> decimals = decimal_columns(*games, QStringLiteral("public"), QStringLiteral("gogames"));
            QStringList columns;
            // These are columns 0 to 10; the player names follow as 11 and 12 and the ratings as
            // 13 and 14.
            for (const char *name : {"game_id", "game_record", "board_size", "komi", "result", "game_date", "num_moves",
                                     "rules", "handicap", "black_rank", "white_rank"})
                columns << column(decimals, QStringLiteral("g"), QString::fromLatin1(name));
            // arg() fills the numbered places and leaves each %s for the bound values. The left
            // joins keep games whose player is not found, with a NULL name.
            rows = games
                       ->execute(QStringLiteral("SELECT %1, b.player_name, w.player_name, %2, %3 FROM public.gogames g "
                                                "LEFT JOIN public.players b ON b.player_id = g.black_player_id LEFT "
                                                "JOIN public.players w ON w.player_id = g.white_player_id WHERE "
                                                "g.game_id > %s ORDER BY g.game_id LIMIT %s")
                                     .arg(columns.join(QStringLiteral(", ")),
                                          column(decimals, QStringLiteral("g"), QStringLiteral("black_rating")),
                                          column(decimals, QStringLiteral("g"), QStringLiteral("white_rating"))),
                                 {batch.after_id, batch.batch_size})
                       .fetchall();
        } catch (...) {
            // Closes the connection on the error path too, then passes the same exception on.
            games->close();
            throw;
        }
        games->close();
    }
    CorpusWriter writer(repository_, batch.spec);
    for (const book::Row &row : rows) {
        const qint64 id = row[0].toLongLong();
        const QString record = row[1].isNull() ? QString() : row[1].toString();
        // The move record enters the snapshot as its hash alone, so a changed record still changes
        // the checksum while the text stays in the games table.
        const QJsonObject snapshot{
            {"black_player", normalize_sync_value(row[11])}, {"white_player", normalize_sync_value(row[12])},
            {"black_rank", normalize_sync_value(row[9])},    {"white_rank", normalize_sync_value(row[10])},
            {"black_rating", normalize_sync_value(row[13])}, {"white_rating", normalize_sync_value(row[14])},
            {"game_date", normalize_sync_value(row[5])},     {"result", normalize_sync_value(row[4])},
            {"num_moves", normalize_sync_value(row[6])},     {"board_size", normalize_sync_value(row[2])},
            {"komi", normalize_sync_value(row[3])},          {"rules", normalize_sync_value(row[7])},
            {"handicap", normalize_sync_value(row[8])},      {"game_record_sha256", text_sha256(record)}};
        const qint64 ref = writer.full_reference(batch.spec, QString::number(id), snapshot);
        const int handicap = optional_int(row[8]).value_or(0);
        // Games with a handicap or without a record still get their reference and count as
        // processed, but no positions.
        if (!record.isEmpty() && handicap <= 0) {
            games::RecordGameInfo info;
            info.black_player = row[11].toString();
            info.white_player = row[12].toString();
            info.result = row[4].toString();
            info.komi = row[3].isNull() ? 0.0 : row[3].toDouble();
            info.board_size = optional_int(row[2]).value_or(19);
            // Uses the same conversion as the snapshot, so the date in the SGF and the one in the
            // metadata read alike.
            info.game_date = row[5].isNull() ? QString() : normalize_sync_value(row[5]).toString();
            info.handicap = handicap;
            const QString sgf = game_sgf(record, info);
            const int moves = optional_int(row[6]).value_or(0);
            // A game of 25 moves gives the positions after moves 10 and 20, skips 40, and gets its
            // final position below: three in all. A missing num_moves counts as 0 and leaves just
            // the final one.
            for (int checkpoint : {10, 20, 40}) {
                if (checkpoint > moves) continue;
                if (writer.position(ref, sgf, QStringLiteral("game_position"), checkpoint, checkpoint))
                    ++batch.result.positions;
                else ++batch.result.position_errors;
            }
            if (writer.position(ref, sgf, QStringLiteral("game_position"), std::nullopt, moves))
                ++batch.result.positions;
            else ++batch.result.position_errors;
        }
        ++batch.result.processed;
        batch.result.last_external_id = id;
    }
}

void CorpusSynchronizer::tree_batch(Batch &batch) {
    const QString table = table_of(batch.spec);
    const bool fuseki = batch.spec.key == QLatin1String("fuseki");
    // For joseki2 this gives "joseki2ingames", joined on move_id; the fuseki table is joined on
    // fuseki_id.
    const QString occurrences = fuseki ? QStringLiteral("fusekiingames") : table + QStringLiteral("ingames");
    const QString node_column = fuseki ? QStringLiteral("fuseki_id") : QStringLiteral("move_id");
    QList<book::Row> rows;
    // Filled in when the query finds no rows; it stays empty for a table without any nodes.
    std::optional<qint64> highest;
    {
        book::ConnectionPtr games = games_connection();
        try {
            const QSet<QString> decimals = decimal_columns(*games, QStringLiteral("public"), table);
            // The fuseki query puts five NULLs in place of these columns, so indexes 6 to 10 and
            // those after them mean the same for each tree.
            const QString joseki_columns = fuseki
                                               ? QStringLiteral("NULL, NULL, NULL, NULL, NULL")
                                               : QStringLiteral("%1, %2, n.possible_tenuki, n.shicho_breaker, n.isbook")
                                                     .arg(column(decimals, QStringLiteral("n"),
                                                                 QStringLiteral("move_quality")),
                                                          column(decimals, QStringLiteral("n"),
                                                                 QStringLiteral("position_eval")));
            // The lateral join takes at most one game per node, so a node remains one row however
            // often it was played, and nodes without a game stay in. With no ORDER BY inside it,
            // which game is taken is not fixed.
            rows = games
                       ->execute(
                           QStringLiteral(
                               "SELECT n.move_id, n.parent_id, n.move_coord, n.position_hash, n.n_games, n.n_win, "
                               "%1, o.game_id, o.n_move, g.game_record, g.board_size, %2 FROM public.%3 n LEFT "
                               "JOIN LATERAL (SELECT x.game_id, %4 AS n_move FROM public.%5 x WHERE x.%6 = "
                               "n.move_id LIMIT 1) o ON true LEFT JOIN public.gogames g ON g.game_id = "
                               "o.game_id WHERE n.move_id > %s AND COALESCE(n.n_games, 0) >= %s ORDER BY "
                               "n.move_id LIMIT %s")
                               .arg(joseki_columns, QStringLiteral("g.komi::float8"), table,
                                    fuseki ? QStringLiteral("NULL::integer") : QStringLiteral("x.n_move"), occurrences,
                                    node_column),
                           {batch.after_id, batch.spec.minimum_games, batch.batch_size})
                       .fetchall();
            // Nodes above the cursor may exist and still fall below the minimum number of games.
            // With fuseki's minimum of 5, a cursor at 900 and nodes up to 1000 that have 3 games
            // each, the cursor moves to 1000 and later batches do not scan them again.
            if (rows.isEmpty()) {
                const auto top = games->execute(QStringLiteral("SELECT max(move_id) FROM public.%1").arg(table))
                                     .fetchone();
                if (top && !(*top)[0].isNull()) highest = (*top)[0].toLongLong();
            }
        } catch (...) {
            games->close();
            throw;
        }
        games->close();
    }
    if (rows.isEmpty()) {
        if (highest) batch.result.last_external_id = std::max(batch.after_id, *highest);
        return;
    }
    CorpusWriter writer(repository_, batch.spec);
    const CorpusSpec &games_spec = corpus_spec(QStringLiteral("games"));
    for (const book::Row &row : rows) {
        const qint64 id = row[0].toLongLong();
        const std::optional<int> n_games = optional_int(row[4]);
        // 6 wins in 8 games give 0.75. Without a positive game count or a win count the rate is
        // null, which also avoids dividing by zero.
        const QJsonValue win_rate = n_games && *n_games > 0 && !row[5].isNull()
                                        ? QJsonValue(row[5].toDouble() / double(*n_games))
                                        : QJsonValue(QJsonValue::Null);
        const QJsonObject snapshot{
            {"parent_id", normalize_sync_value(row[1])},       {"move_coord", normalize_sync_value(row[2])},
            {"position_hash", normalize_sync_value(row[3])},   {"n_games", normalize_sync_value(row[4])},
            {"n_win", normalize_sync_value(row[5])},           {"black_win_rate", win_rate},
            {"move_quality", normalize_sync_value(row[6])},    {"position_eval", normalize_sync_value(row[7])},
            {"possible_tenuki", normalize_sync_value(row[8])}, {"shicho_breaker", normalize_sync_value(row[9])},
            {"isbook", normalize_sync_value(row[10])}};
        const qint64 ref = writer.full_reference(batch.spec, QString::number(id), snapshot);
        const qint64 parent = row[1].toLongLong();
        // A NULL parent reads as 0, so root nodes get no relation. The parent may lie below the
        // minimum number of games and have no snapshot of its own, hence the minimal reference.
        if (parent > 0)
            writer.relation(writer.minimal_reference(batch.spec, QString::number(parent)), ref,
                            QStringLiteral("tree_child"), {{"move_coord", normalize_sync_value(row[2])}});
        if (!row[11].isNull()) {
            // Built with the games spec so that it names the game as the games corpus does,
            // whether or not that game has been indexed yet.
            const qint64 game = writer.minimal_reference(games_spec, row[11].toString());
            writer.relation(ref, game, QStringLiteral("observed_in_game"),
                            {{"move_number", normalize_sync_value(row[12])}});
            const std::optional<int> move = optional_int(row[12]);
            // The fuseki query selects NULL as the move number, so its nodes get the relation to
            // the game but no position from it.
            if (!row[13].isNull() && !row[13].toString().isEmpty() && move) {
                games::RecordGameInfo info;
                info.komi = row[15].isNull() ? 0.0 : row[15].toDouble();
                info.board_size = optional_int(row[14]).value_or(19);
                if (writer.position(ref, game_sgf(row[13], info), QStringLiteral("tree_occurrence"), *move, *move))
                    ++batch.result.positions;
                else ++batch.result.position_errors;
            }
        }
        ++batch.result.processed;
        batch.result.last_external_id = id;
    }
}

void CorpusSynchronizer::finish(Batch &batch) {
    // With a size of 300, 300 rows mean that more may follow and 299 mean the end. A table of
    // exactly 600 matching rows takes a third, empty batch to be marked completed.
    const bool complete = batch.result.processed < batch.batch_size;
    // The counts are added to, while GREATEST keeps the cursor from moving back when a batch with
    // an earlier after_id runs again.
    const auto updated = repository_.connection().run(
        QStringLiteral("UPDATE knowledge_sources.corpus_sources SET indexed_count = indexed_count + ?, "
                       "position_count = position_count + ?, last_external_id = GREATEST(last_external_id, ?), "
                       "sync_status = ?, error_message = '', last_synced_at = now(), updated_at = now() WHERE "
                       "corpus_key = ? RETURNING source_id"),
        {batch.result.processed, batch.result.positions, batch.result.last_external_id,
         complete ? QStringLiteral("completed") : QStringLiteral("running"), batch.spec.key});
    std::optional<qint64> source_id;
    if (!updated.rows.isEmpty()) {
        source_id = updated.rows.first().value(0).toLongLong();
        repository_.set_source_status(*source_id,
                                      complete ? QStringLiteral("structured") : QStringLiteral("importing"));
    }
    if (complete) return;
    // A missing corpus row is accepted on the last batch, but a following job needs the source id,
    // so here it is an error.
    if (!source_id) throw core::KeyError(QStringLiteral("Corpus source not registered: %1").arg(batch.spec.key));
    // Payload and key use the same last id, so the next batch starts right after this one, and it
    // keeps this batch's size instead of the one in the spec.
    queue_batch(repository_, batch.spec, *source_id, batch.result.last_external_id, batch.batch_size,
                dedupe_key(batch.spec.key, batch.result.last_external_id));
}

} // namespace eklo::knowledge
