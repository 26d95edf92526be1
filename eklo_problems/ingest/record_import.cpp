/*
 * Imports one source record per transaction: registers the source, stores the raw item, normalises
 * its tree, merges it into a stored problem of the same position or inserts a new one, then writes
 * origin, texts and review flag. import_record_once goes through store_staged, which sends the
 * first statements in one call and prepares meanwhile, or through store_prepared, which runs them
 * in turn; both end in store_item_problem. What a record learns waits in pending caches until its
 * transaction has ended. Cached trees count for one version of their row, so a statement changing
 * the row must pass the new version on or lose the tree.
 */
#include "eklo_problems/ingest/answer_tree_merge.h"
#include "eklo_problems/ingest/merged_canonical_text.h"
#include "eklo_problems/ingest/merged_metadata.h"
#include "eklo_problems/ingest/problem_id_lists.h"
#include "eklo_problems/ingest/problem_id_reads.h"
#include "eklo_problems/ingest/problem_normalization.h"
#include "eklo_problems/ingest/problem_row_version.h"
#include "eklo_problems/ingest/problem_texts.h"
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include "eklo_shared/sgf/sgf_writer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace eklo::problems {

namespace {

// Compact JSON for the `?::jsonb` parameters. An empty object gives "{}", and `metadata || '{}'`
// leaves stored metadata as it was, so callers need no special case for a record without any.
QString json_text(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An absent string becomes a null that still carries the type QString, so a parameter without a
// value keeps its kind. The statements lean on such nulls: `COALESCE(?, base_url)` keeps the
// stored value for an absent string, while a present one replaces it.
QVariant nullable(const std::optional<QString> &s) {
    return s ? QVariant(*s) : QVariant(QMetaType::fromType<QString>());
}

// Looking up a key that a QVariantMap lacks gives a variant without a type. It is turned here into
// a null of type int, so the bounding box columns get a typed null whether the value is missing or
// null.
QVariant nullable_int(const QVariant &v) { return v.isNull() ? QVariant(QMetaType::fromType<int>()) : v; }

QVariant nullable_text(const QVariant &v) { return v.isNull() ? QVariant(QMetaType::fromType<QString>()) : v; }

// A variant that holds no QJsonObject converts to an empty one, so a problem without initial
// markup is written as "{}" and not as NULL.
QVariant markup_text(const QVariant &markup) { return json_text(markup.value<QJsonObject>()); }

// The tree hash of a merged text whose hash was left for later: the text was found ASCII and holds
// no comment or name, as the merges that leave it write only such texts.
QString deferred_tree_hash(const QString &text) {
    // The hash is taken from the text alone, without building the tree again. An empty result
    // means the text broke the condition under which its hash was left out, and then no hash may
    // be made up for the row: the unique key on the tree rests on it.
    const std::optional<QString> hash = tree_hash_of_ascii_text(text);
    if (!hash) throw core::RuntimeError(QStringLiteral("a merged text left for its hash is not ASCII"));
    return *hash;
}

// What normalising a tree gives its problem row, in the column order the insert and the merge write it.
QVariantList normalized_fields(const QVariantMap &m) {
    // Eleven values, bound by position. Their order has to match both MERGE_SET, where they follow
    // the text parameter, and the insert, where they follow position_sha256; moving one here
    // without both statements would write it to another column without any error where the types
    // agree.
    return {m.value("tree_sha256"),
            m.value("transform_name"),
            m.value("color_normalized"),
            m.value("normalization_policy"),
            nullable_int(m.value("bbox_min_x")),
            nullable_int(m.value("bbox_min_y")),
            nullable_int(m.value("bbox_max_x")),
            nullable_int(m.value("bbox_max_y")),
            m.value("stone_count"),
            m.value("solution_variations_count"),
            markup_text(m.value("initial_markup"))};
}

// A macro and not a constant, because it is pasted between string literals at compile time. The
// statements that use it name the problem row `p`.
#define ROW_VERSION EKLO_PROBLEM_ROW_VERSION

// A record's texts as rows of jsonb_to_recordset, in their order.
QString texts_json(const QList<ProblemTextEntry> &texts) {
    // An absent field becomes JSON null, which jsonb_to_recordset reads back as SQL NULL. That
    // lets the COALESCE of the problem_text upsert tell a gap from a text.
    const auto field = [](const std::optional<QString> &s) { return s ? QJsonValue(*s) : QJsonValue(); };
    QJsonArray rows;
    // `ord` is the size of the array before the append, so it counts from 0: texts in "EN" and
    // "fr" become rows 0 with "en" and 1 with "fr". The statements sort by it, and the lower case
    // makes "EN" and "en" meet on the same (problem_id, language_code) key.
    for (const ProblemTextEntry &t : texts)
        rows.append(QJsonObject{{"ord", int(rows.size())},
                                {"language_code", t.language_code.toLower()},
                                {"title", field(t.title)},
                                {"question", field(t.question)},
                                {"hint", field(t.hint)},
                                {"explanation", field(t.explanation)}});
    // The same document is bound twice in the merge, once for the texts of the item and once for
    // those of the problem.
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

// The merge's update of the candidate. A merged tree equal to another problem's (a trashed one,
// say) would break the tree identity: that candidate is passed over like a refused merge, and the
// statement changes nothing. Another problem takes a tree of this position only under the
// position's lock, which this import holds.
#define MERGE_SET                                                                                                      \
    "UPDATE {problems}.problem p SET canonical_sgf = COALESCE(?::text, p.canonical_sgf), tree_sha256 = ?, "            \
    "transform_name = ?, color_normalized = ?, normalization_policy = ?, bbox_min_x = ?, bbox_min_y = ?, "             \
    "bbox_max_x = ?, bbox_max_y = ?, stone_count = ?, solution_variations_count = ?, initial_markup = ?::jsonb, "      \
    "canonical_version = 3, updated_at = now(), metadata = "
// Takes five parameters: the candidate's id, the board's width and height, the new tree hash, and
// the id again so that the row does not count as its own double. A merge that changes nothing of
// the tree still passes, since the equal hash it finds is its own.
#define MERGE_WHERE                                                                                                    \
    " WHERE problem_id = ? AND NOT EXISTS (SELECT 1 FROM {problems}.problem q WHERE q.board_width = ? AND "            \
    "q.board_height = ? AND q.tree_sha256 = ? AND q.problem_id <> ?)"
// For a merge whose caller gives no list of questioned languages: the review flag is left alone
// here and settled by a later statement. MERGE_SET ends in an open `metadata = `, so each
// statement built from it must supply that expression next.
const QString MERGE = QStringLiteral(MERGE_SET "p.metadata || '{\"answer_tree_merged\": true}'::jsonb" MERGE_WHERE
                                               " RETURNING " ROW_VERSION);
// Takes one parameter more than MERGE, the JSON array of questioned languages, bound between the
// normalised fields and the WHERE values.
const QString MERGE_WITH_FLAG = QStringLiteral(MERGE_SET EKLO_MERGED_METADATA_WITH_FLAG("?::jsonb") MERGE_WHERE
                                               " RETURNING " ROW_VERSION);
// With the record's origin and texts, written only when the update is.
const QString MERGE_WITH_ORIGIN = QStringLiteral(
    "WITH upd AS (" MERGE_SET EKLO_MERGED_METADATA_WITH_FLAG("?::jsonb") MERGE_WHERE
    " RETURNING p.problem_id, " ROW_VERSION
    " AS version), origin AS (INSERT INTO {problems}.problem_origin (problem_id, source_item_id, "
    "source_difficulty, metadata) SELECT upd.problem_id, ?, ?, ?::jsonb FROM upd ON CONFLICT (source_item_id) DO "
    "UPDATE SET problem_id = EXCLUDED.problem_id, source_difficulty = EXCLUDED.source_difficulty, "
    "metadata = EXCLUDED.metadata), item_text AS (INSERT INTO {problems}.problem_text_origin (problem_id, "
    "source_item_id, language_code, title, question, hint, explanation) SELECT upd.problem_id, ?, x.language_code, "
    "x.title, x.question, x.hint, x.explanation FROM upd, jsonb_to_recordset(?::jsonb) AS x (ord integer, "
    "language_code text, title text, question text, hint text, explanation text) ORDER BY x.ord ON CONFLICT "
    "(source_item_id, language_code) DO UPDATE SET problem_id = EXCLUDED.problem_id, title = EXCLUDED.title, "
    "question = EXCLUDED.question, hint = EXCLUDED.hint, explanation = EXCLUDED.explanation), "
    "problem_text AS (INSERT INTO {problems}.problem_text AS t (problem_id, language_code, title, question, hint, "
    "explanation) SELECT upd.problem_id, x.language_code, x.title, x.question, x.hint, x.explanation FROM upd, "
    "jsonb_to_recordset(?::jsonb) AS x (ord integer, language_code text, title text, question text, hint text, "
    "explanation text) ORDER BY x.ord ON CONFLICT (problem_id, language_code) DO UPDATE SET "
    "title = COALESCE(t.title, EXCLUDED.title), question = COALESCE(t.question, EXCLUDED.question), "
    "hint = COALESCE(t.hint, EXCLUDED.hint), explanation = COALESCE(t.explanation, EXCLUDED.explanation)) "
    "SELECT version FROM upd");
// The same, sent with the transaction's COMMIT: a merge that takes no row raises (merge_taken,
// sql/support_migration.sql), so that the record's transaction commits only with its merge.
const QString MERGE_WITH_ORIGIN_THEN_COMMIT = [] {
    // This tail is cut from the end of MERGE_WITH_ORIGIN and replaced, so the two must stay equal
    // to the letter. Q_ASSERT checks it in debug builds only; elsewhere a changed tail would be
    // cut at the wrong place. MERGE_WITH_ORIGIN must also stay defined above, as constants of one
    // source file are initialised in their order.
    const QString last = QStringLiteral("SELECT version FROM upd");
    Q_ASSERT(MERGE_WITH_ORIGIN.endsWith(last));
    // `(SELECT version FROM upd)` is a scalar subquery: when the update took no row it yields NULL
    // instead of an empty result, so merge_taken is called in either case and can raise.
    return MERGE_WITH_ORIGIN.chopped(last.size()) +
           QStringLiteral("SELECT {problems}.merge_taken((SELECT version FROM upd))");
}();
// store_merge looks for these words in the error's message to tell a refused merge from a real
// database failure. They must stay part of what merge_taken raises, or a refusal would end the
// import of the record.
const QString MERGE_REFUSED = QStringLiteral("the merge took no row");

} // namespace

// Gives the name of the active group whose range holds the rating, both ends included. Where
// ranges touch, say 0 to 10 and 10 to 20, rating 10 goes to the one with the lower min_rating.
// Answers are cached by rating, and stages_in_one_call relies on that: a cached rating needs no
// query.
QString UnifiedProblemsRepository::difficulty_group_for_rating(int rating) {
    if (const auto it = difficulty_groups_.find(rating); it != difficulty_groups_.end()) return it->second;
    const auto rows = conn_
                          ->run(sql(QStringLiteral(
                                    "SELECT name FROM {problems}.difficulty_classifier WHERE is_active "
                                    "AND min_rating <= ? AND ? <= max_rating ORDER BY min_rating LIMIT 1")),
                                {rating, rating})
                          .rows;
    // A rating outside the active ranges raises and is not cached, so it is looked up afresh the
    // next time.
    if (rows.isEmpty())
        throw core::ValueError(QStringLiteral("rating %1 is not covered by a difficulty group").arg(rating));
    return difficulty_groups_[rating] = rows.first().value(0).toString();
}

// Finds or creates the source with this code and brings it up to date, writing only when something
// differs. The cache is asked first, then the table, and the insert comes last. An empty base_url
// or language_code means "no statement about it" and leaves the stored one. A differing
// source_kind does not change a source that exists.
qint64 UnifiedProblemsRepository::ensure_source(const QString &code, const QString &name, const QString &source_kind,
                                                const std::optional<QString> &base_url,
                                                const std::optional<QString> &language_code,
                                                const QJsonObject &metadata) {
    CachedSource source;
    if (const CachedSource *cached = cached_source(code)) {
        source = *cached;
    } else {
        const auto rows = conn_
                              ->run(sql(QStringLiteral("SELECT source_id, name, base_url, language_code, "
                                                       "metadata::text, source_kind FROM {problems}.source "
                                                       "WHERE code = ?")),
                                    {code})
                              .rows;
        if (rows.isEmpty()) {
            // Another importer may insert the same code after the SELECT found nothing. The
            // conflict clause then merges into that row and returns its id, kind, address and
            // language, so the cache entry below describes the row as stored and not as asked for.
            const auto inserted = conn_->run(
                sql(QStringLiteral(
                    "INSERT INTO {problems}.source (code, name, source_kind, base_url, language_code, metadata) "
                    "VALUES (?, ?, ?, ?, ?, ?::jsonb) "
                    "ON CONFLICT (code) DO UPDATE SET name = EXCLUDED.name, "
                    "metadata = {problems}.source.metadata || EXCLUDED.metadata "
                    "RETURNING source_id, source_kind, base_url, language_code, metadata::text")),
                {code, name, source_kind, nullable(base_url), nullable(language_code), json_text(metadata)});
            const QVariantList &row = inserted.rows.first();
            // Put among the pending sources because the transaction may still be rolled back; an
            // id from a row that was undone must not outlive it in the cache.
            pending_sources_[code] = {row.value(0).toLongLong(),
                                      code,
                                      name,
                                      row.value(1).toString(),
                                      row.value(2).toString(),
                                      row.value(3).toString(),
                                      QJsonDocument::fromJson(row.value(4).toString().toUtf8()).object()};
            return row.value(0).toLongLong();
        }
        const QVariantList &row = rows.first();
        // The SELECT lists source_kind last, so it is read from column 5 here, while the INSERT
        // above returns it in column 1.
        source = {row.value(0).toLongLong(),
                  code,
                  row.value(1).toString(),
                  row.value(5).toString(),
                  row.value(2).toString(),
                  row.value(3).toString(),
                  QJsonDocument::fromJson(row.value(4).toString().toUtf8()).object()};
    }
    // The same merge that `metadata || ?` does in the database: top-level keys of the new object
    // win and the others stay. Stored {"a": 1, "b": 2} with {"b": 3} gives {"a": 1, "b": 3}; with
    // {"a": 1} it gives the stored object again, so no UPDATE is sent.
    QJsonObject merged = source.metadata;
    for (auto it = metadata.begin(); it != metadata.end(); ++it) merged.insert(it.key(), it.value());
    const bool changed = source.name != name || (base_url && source.base_url != *base_url) ||
                         (language_code && source.language_code != *language_code) || merged != source.metadata;
    if (changed) {
        conn_->run(sql(QStringLiteral("UPDATE {problems}.source SET name = ?, base_url = COALESCE(?, base_url), "
                                      "language_code = COALESCE(?, language_code), metadata = metadata || ?::jsonb, "
                                      "updated_at = now() WHERE source_id = ?")),
                   {name, nullable(base_url), nullable(language_code), json_text(metadata), source.id});
        // The copy follows the UPDATE field by field, so that the next record of this source
        // compares against what the row now holds.
        source.name = name;
        if (base_url) source.base_url = *base_url;
        if (language_code) source.language_code = *language_code;
        source.metadata = merged;
    }
    // Stored as pending even when nothing changed, so that a source read from the table need not
    // be read again for the next record.
    pending_sources_[code] = source;
    return source.id;
}

// Keeps the raw record with its error under the same (source_id, external_id) key a successful
// import uses, so a later success overwrites the rejection and the other way round. The stored
// hash does not make a second attempt count as unchanged, because unchanged_item asks for the
// status 'normalized'. The caller provides the transaction.
void UnifiedProblemsRepository::store_rejection(qint64 source_id, const SourceRecord &record, const QString &hash,
                                                const QString &error_code, const QString &error_detail) {
    conn_->run(
        sql(QStringLiteral(
            "INSERT INTO {staging}.source_item (source_id, external_id, parent_external_id, source_url, raw_sgf, "
            "raw_payload, payload_sha256, ingest_status, error_code, error_detail, processed_at) "
            "VALUES (?, ?, ?, ?, ?, ?::jsonb, ?, 'rejected', ?, ?, now()) "
            "ON CONFLICT (source_id, external_id) DO UPDATE SET raw_sgf = EXCLUDED.raw_sgf, "
            "raw_payload = EXCLUDED.raw_payload, payload_sha256 = EXCLUDED.payload_sha256, "
            "ingest_status = 'rejected', error_code = EXCLUDED.error_code, "
            "error_detail = EXCLUDED.error_detail, processed_at = now()")),
        {source_id, record.external_id, nullable(record.parent_external_id), nullable(record.source_url),
         record.raw_sgf, json_text(record.raw_payload), hash, error_code, error_detail});
}

// A record is unchanged when its hash equals the stored one, its last import succeeded and its
// item still has an origin. The join matters: an item whose origin is gone gives no row, and the
// record is imported again and gets a problem.
std::optional<UnifiedProblemsRepository::UnchangedItem>
UnifiedProblemsRepository::unchanged_item(qint64 source_id, const QString &external_id, const QString &hash) {
    const auto rows = conn_
                          ->run(sql(QStringLiteral(
                                    "SELECT o.problem_id, s.source_item_id FROM {staging}.source_item s "
                                    "JOIN {problems}.problem_origin o ON o.source_item_id = s.source_item_id "
                                    "WHERE s.source_id = ? AND s.external_id = ? AND s.payload_sha256 = ? "
                                    "AND s.ingest_status = 'normalized'")),
                                {source_id, external_id, hash})
                          .rows;
    if (rows.isEmpty()) return std::nullopt;
    return UnchangedItem{rows.first().value(0).toLongLong(), rows.first().value(1).toLongLong()};
}

// Nothing of the problem is touched; just the item's locations are brought in line with the
// record. The outcome says "not created, unchanged".
ImportOutcome UnifiedProblemsRepository::skip_unchanged(qint64 source_id, const SourceRecord &record,
                                                        const UnchangedItem &item) {
    sync_source_item_locations(item.source_item_id, source_id, record.external_id, record.parent_external_id,
                               record.source_url, record.raw_payload);
    return {item.problem_id, false, true};
}

// Runs the import and, after a lost session, once more on the new one. The second run stands
// outside the try, so its failure goes to the caller and there is no third attempt. A database
// error on a session that reopen_lost_session does not renew is thrown on at once.
ImportOutcome UnifiedProblemsRepository::import_record(const SourceRecord &record,
                                                       const std::optional<QString> &source_name,
                                                       const QString &source_kind, const QJsonObject &source_metadata,
                                                       bool force_reprocess) {
    try {
        return import_record_once(record, source_name, source_kind, source_metadata, force_reprocess);
    } catch (const core::DatabaseError &) {
        // Inside a caller's transaction the caller's work went with a lost session: its failure
        // is the caller's to handle.
        if (conn_->transaction_depth() > 0 || !reopen_lost_session()) throw;
    }
    return import_record_once(record, source_name, source_kind, source_metadata, force_reprocess);
}

// Imports the record in one transaction, and on failure stores a rejection in its place. There are
// three ways through: staged in one call, found unchanged, or stored statement by statement. The
// error is thrown on in any case, whether or not the rejection could be stored.
ImportOutcome UnifiedProblemsRepository::import_record_once(const SourceRecord &record,
                                                            const std::optional<QString> &source_name,
                                                            const QString &source_kind,
                                                            const QJsonObject &source_metadata, bool force_reprocess) {
    const QString name = source_name.value_or(record.source_code);
    // Taken once, before any work, so that the unchanged check, the stored item and a rejection
    // all carry the same hash.
    const QString hash = source_record_hash(record);
    // ensure_source runs again here because the failed transaction took its work along, possibly
    // including the source's own row; the id from the first call may no longer exist.
    const auto reject = [&](const QString &code, const QString &detail) {
        // A transaction of its own: what failed was rolled back whole, the record stays for inspection.
        book::Transaction transaction(*conn_);
        store_rejection(
            ensure_source(record.source_code, name, source_kind, std::nullopt, std::nullopt, source_metadata), record,
            hash, code, detail);
    };
    // Set once the rejection was committed together with the failed import, so that the outer
    // handler does not store it a second time.
    bool rejection_stored = false;
    try {
        ImportOutcome outcome = [&]() -> ImportOutcome {
            book::Transaction transaction(*conn_);
            const qint64 source_id = ensure_source(record.source_code, name, source_kind, std::nullopt, std::nullopt,
                                                   source_metadata);
            // Prepared before the check, the record's first statements can go in one call, sent
            // as soon as its position is known: the rest of it is prepared while the server runs
            // the call. One that cannot be prepared is checked first, as it may be stored
            // unchanged, and fails again where it is prepared after the check. After an unchanged
            // record the next one is likely unchanged too, and is checked before it is prepared.
            const bool expect_unchanged = last_record_unchanged_ && !force_reprocess;
            // Cleared before anything can fail; the two places that find the record unchanged set
            // it again. A failed or changed record thus makes the next one be prepared before its
            // check.
            last_record_unchanged_ = false;
            std::optional<PreparedRecord> prepared;
            bool staged = false;
            if (!expect_unchanged) {
                // Called by prepare_source_record as soon as the position is known, while the rest
                // of the record is still being normalised. When the one-call way is not open it
                // does nothing, and preparation goes on with `staged` false.
                const auto stage = [&](const NormalizedProblem &position) {
                    if (!stages_in_one_call(source_id, record)) return;
                    // Set before the send, so that an error thrown by the send itself is not
                    // swallowed below as a mere failure to prepare.
                    staged = true;
                    send_staged(source_id, record, hash, position, !force_reprocess);
                };
                try {
                    prepared = prepare_source_record(record, hash, nullptr, std::nullopt, stage);
                } catch (...) {
                    // What failed after the call went (the call itself, say) is the record's failure.
                    if (staged) throw;
                }
            }
            // `prepared` holds a value here: with `staged` set, any failure of the preparation was
            // thrown on above. The unchanged check is skipped because the call already made it on
            // the server.
            if (staged) return store_staged(source_id, record, *prepared);
            if (!force_reprocess) {
                if (const auto item = unchanged_item(source_id, record.external_id, hash)) {
                    last_record_unchanged_ = true;
                    return skip_unchanged(source_id, record, *item);
                }
            }
            try {
                // Still empty in two cases: the record was expected to be unchanged and was not,
                // or its first preparation failed. In the second case it fails here again, now
                // inside the handler that stores the rejection.
                if (!prepared) prepared = prepare_source_record(record, hash);
            } catch (const core::Error &e) {
                store_rejection(source_id, record, hash, QString::fromLatin1(e.kind()), e.message());
                // Committed by hand, since leaving the scope by an exception would roll the
                // rejection back. The pending caches are kept before the throw for the same
                // reason: the outer handler drops what is still pending.
                transaction.commit();
                keep_pending_caches();
                rejection_stored = true;
                throw;
            }
            return store_prepared(source_id, *prepared);
        }();
        // Runs after the lambda has returned, when its transaction object is gone. Kept earlier,
        // the caches could describe rows whose commit then fails.
        keep_pending_caches();
        return outcome;
    } catch (const core::Error &e) {
        // Comes before the rejection is stored: its ensure_source must not find a source that was
        // cached by the failed transaction.
        drop_pending_caches();
        if (!rejection_stored) {
            if (conn_->in_transaction()) conn_->rollback();
            try {
                reject(QString::fromLatin1(e.kind()), e.message());
                keep_pending_caches();
            } catch (const core::Error &) {
                // The record's own failure is the one to report.
                drop_pending_caches();
            }
        }
        throw;
    }
}

// Chooses the texts to store. A catalogue's own texts win; with extraction switched off and no
// such texts the list is empty; otherwise they are read from the comments of the normalised tree.
// An empty list is a normal result that store_item_problem handles apart.
QList<ProblemTextEntry> UnifiedProblemsRepository::stored_texts(const PreparedRecord &prepared) {
    const SourceRecord &record = prepared.source;
    if (!record.catalog_texts.isEmpty() || !record.extract_sgf_text) return record.catalog_texts;
    std::optional<QString> fallback;
    // The first key with a non-empty string wins: {"title": "", "diagram_name": "Dia 3"} gives
    // "Dia 3". Values of another JSON type are passed over.
    for (const char *key : {"title", "diagram_name"}) {
        const QJsonValue v = record.raw_payload.value(QLatin1String(key));
        if (v.isString() && !v.toString().isEmpty()) {
            fallback = v.toString();
            break;
        }
    }
    return extract_problem_texts(prepared.normalized.sgf, record.language_code, fallback);
}

// Builds the values for the problem's row. It may run a query for the difficulty group, so
// store_staged, which calls it while a sent call waits for its answer, depends on
// stages_in_one_call having found the rating in the cache.
QVariantMap UnifiedProblemsRepository::problem_row(const PreparedRecord &prepared,
                                                   const std::optional<bool> &has_question) {
    // A problem this record inserts holds only these texts, so its flag goes in with the row; the
    // flag of an existing problem depends on its stored texts and is set after them.
    QJsonObject metadata{{"normalization_warnings", QJsonArray::fromStringList(prepared.normalized.warnings)}};
    // Compares an optional with false: the flag is set when the answer is known to be "no
    // question", and not when there is no answer. store_item_problem settles that last case with a
    // statement of its own.
    if (has_question == false) metadata.insert("question_needs_review", true);
    QVariantMap values = prepared.problem_values();
    const std::optional<int> &rating = prepared.source.rating;
    values.insert("difficulty_group",
                  rating ? QVariant(difficulty_group_for_rating(*rating)) : QVariant(QMetaType::fromType<QString>()));
    values.insert("metadata", json_text(metadata));
    return values;
}

// Leaves the item with just the locations of this record. For a new item there is nothing to
// remove, and both statements are saved.
void UnifiedProblemsRepository::replace_item_locations(qint64 source_id, qint64 item_id, bool new_item,
                                                       const SourceRecord &record) {
    if (!new_item) {
        // Locations still waiting may belong to this very item. Written first, they fall under the
        // DELETE; left waiting, they would be written after it and bring old locations back.
        write_deferred_locations();
        conn_->run(sql(QStringLiteral("DELETE FROM {staging}.source_item_location WHERE source_item_id = ?")),
                   {item_id});
    }
    sync_source_item_locations(item_id, source_id, record.external_id, record.parent_external_id, record.source_url,
                               record.raw_payload);
}

// Has to be asked before the record's own origin is written, as the answer would be false from
// then on.
bool UnifiedProblemsRepository::has_no_origin(qint64 problem_id) {
    return conn_->run(sql(QStringLiteral("SELECT " EKLO_PROBLEM_HAS_NO_ORIGIN("?"))), {problem_id})
        .rows.first()
        .value(0)
        .toBool();
}

// The way with separate statements: stores the item, its locations and attachments, then hands
// over to store_item_problem without candidates, which makes upsert_canonical_problem fetch and
// lock them itself. Runs inside the transaction import_record_once opened.
ImportOutcome UnifiedProblemsRepository::store_prepared(qint64 source_id, const PreparedRecord &prepared) {
    const SourceRecord &record = prepared.source;
    // The conflict clause also clears error_code and error_detail, so an item once rejected bears
    // no trace of it after a successful import. `xmax = 0` holds for a row just inserted and not
    // for one the conflict clause updated.
    const QVariantList item =
        conn_
            ->run(sql(QStringLiteral(
                      "INSERT INTO {staging}.source_item (source_id, external_id, parent_external_id, source_url, "
                      "raw_sgf, raw_payload, payload_sha256, ingest_status, processed_at) "
                      "VALUES (?, ?, ?, ?, ?, ?::jsonb, ?, 'normalized', now()) "
                      "ON CONFLICT (source_id, external_id) DO UPDATE SET "
                      "parent_external_id = EXCLUDED.parent_external_id, source_url = EXCLUDED.source_url, "
                      "raw_sgf = EXCLUDED.raw_sgf, raw_payload = EXCLUDED.raw_payload, "
                      "payload_sha256 = EXCLUDED.payload_sha256, ingest_status = 'normalized', error_code = NULL, "
                      "error_detail = NULL, processed_at = now() RETURNING source_item_id, (xmax = 0)")),
                  {source_id, record.external_id, nullable(record.parent_external_id), nullable(record.source_url),
                   record.raw_sgf, json_text(record.raw_payload), prepared.payload_sha256})
            .rows.first();
    const qint64 item_id = item.value(0).toLongLong();
    // A row this statement inserted has no locations or attachments yet.
    const bool new_item = item.value(1).toBool();
    replace_item_locations(source_id, item_id, new_item, record);
    if (!record.attachments.isEmpty()) {
        if (!new_item)
            conn_->run(sql(QStringLiteral("DELETE FROM {staging}.source_attachment WHERE source_item_id = ?")),
                       {item_id});
        for (const SourceAttachment &a : record.attachments) {
            conn_->run(
                sql(QStringLiteral("INSERT INTO {staging}.source_attachment (source_item_id, filename, media_type, "
                                   "content, content_sha256) VALUES (?, ?, ?, ?, ?)")),
                {item_id, a.filename, a.media_type, a.content, sha256_hex(a.content)});
        }
    }

    const QList<ProblemTextEntry> texts = stored_texts(prepared);
    return store_item_problem(prepared, item_id, texts, problem_row(prepared, stored_question(texts)), nullptr);
}

// Tells whether the record's first statements can go in one call. Between send_staged and the
// receive no other statement may use the connection, so whatever would need one rules it out: an
// unknown source, a difficulty group not cached yet, locations (of this record or waiting) and
// attachments.
bool UnifiedProblemsRepository::stages_in_one_call(qint64 source_id, const SourceRecord &record) {
    const CachedSource *source = cached_source(source_id);
    return stage_in_one_call_ && source && !source_has_locations(source->code, source->kind) &&
           record.attachments.isEmpty() && deferred_locations_.isEmpty() &&
           (!record.rating || difficulty_groups_.contains(*record.rating));
}

// Sends the call and returns without waiting; store_staged must fetch the answer. Just the board,
// the side to move, the stone count and the position hash are used of `position`, as the rest of
// it is not ready when the stage callback runs.
void UnifiedProblemsRepository::send_staged(qint64 source_id, const SourceRecord &record, const QString &hash,
                                            const NormalizedProblem &position, bool check_unchanged) {
    // The column order is a contract with store_staged: the first three describe the item, and the
    // eleven after them are the columns of merge_candidates in the same order.
    conn_->send(sql(QStringLiteral("SELECT unchanged_problem_id, item_id, new_item, candidate_id, stored_sgf, "
                                   "candidate_region, candidate_rating, candidate_rating_uncertain, candidate_type, "
                                   "candidate_goal, candidate_position, candidate_variations, without_origin, "
                                   "row_version FROM {problems}.stage_record(?, ?, ?, ?, ?, ?, ?, ?::jsonb, ?, ?, "
                                   "?, ?, ?, ?, ?, ?::jsonb)")),
                {check_unchanged, source_id, record.external_id, hash, nullable(record.parent_external_id),
                 nullable(record.source_url), record.raw_sgf, json_text(record.raw_payload), hash,
                 position.stone_count > 0,
                 position_key(position.board_width, position.board_height, position.to_play, position.position_hash),
                 position.board_width, position.board_height, position.position_hash, position.to_play,
                 json_text(cached_tree_versions())});
}

// Second half of the staged way: does the local work first, then takes the answer and goes on from
// it. If the record proves unchanged, the prepared work is thrown away. `original` is the record
// as the caller gave it, and serves the unchanged case.
ImportOutcome UnifiedProblemsRepository::store_staged(qint64 source_id, const SourceRecord &original,
                                                      const PreparedRecord &prepared) {
    // Made ready while the server runs the call.
    const QList<ProblemTextEntry> texts = stored_texts(prepared);
    const QVariantMap values = problem_row(prepared, stored_question(texts));
    const bool with_candidates = prepared.normalized.stone_count > 0;
    // The tree a merge takes from, should the call give candidates; one that cannot be read is read
    // again where the merge reads it, and fails there as before.
    std::unique_ptr<shared::SGFNode> added;
    if (with_candidates) {
        try {
            added = read_answer_tree(prepared.normalized.sgf);
        } catch (...) {
        }
    }
    // The first row describes the item. It is taken off the list, so what remains are the merge
    // candidates, possibly none.
    QList<QVariantList> rows = conn_->receive().rows;
    const QVariantList item = rows.takeFirst();
    if (!item.value(0).isNull()) {
        last_record_unchanged_ = true;
        return skip_unchanged(source_id, original, {item.value(0).toLongLong(), item.value(1).toLongLong()});
    }
    // The candidates as merge_candidates gives them.
    for (QVariantList &candidate : rows) candidate.remove(0, 3);
    // In the record's own transaction (no caller's around it), the statement that writes the last of
    // the record (a merge with its origin and texts, else the origin's or texts' last) commits it in
    // the same round trip.
    return store_item_problem(prepared, item.value(1).toLongLong(), texts, values, with_candidates ? &rows : nullptr,
                              std::move(added), conn_->transaction_depth() == 1);
}

// Writes the problem and what hangs on it: row first, as its id is needed, then origin and texts,
// then the review flag, which reads the texts. A merge may do all of it in one statement, and then
// nothing is left here. With commit_with_last the final statement also commits, so no statement
// may follow it.
ImportOutcome UnifiedProblemsRepository::store_item_problem(
    const PreparedRecord &prepared, qint64 item_id, const QList<ProblemTextEntry> &texts, const QVariantMap &values,
    const QList<QVariantList> *candidates, std::unique_ptr<shared::SGFNode> added, bool commit_with_last) {
    const SourceRecord &record = prepared.source;
    const std::optional<bool> has_question = stored_question(texts);
    std::optional<bool> without_origin;
    // Carries the wishes into the merge and its result back: store_merge sets `written` when the
    // review flag went in with the row. Where the texts do not fit one statement, the merge writes
    // the flag alone and the rest is done below.
    MergeWrites writes{
        questioned_languages(texts), texts_fit_one_statement(texts), item_id, &record, &texts, false, commit_with_last};
    const auto [problem_id, inserted] = upsert_canonical_problem(values, &without_origin, &writes, candidates,
                                                                 std::move(added));
    // A problem this statement inserted has no origin yet; an existing one may have none either.
    const bool created = inserted || without_origin.value_or(false) || (!without_origin && has_no_origin(problem_id));
    // A merge wrote the origin, the texts and the review flag in the statement of the problem's row.
    if (writes.written && writes.with_origin) return {problem_id, created, false};
    // The origin and the texts touch tables of their own, so each text and the origin with the
    // first one go in one statement.
    static const QString ORIGIN = QStringLiteral(
        "INSERT INTO {problems}.problem_origin (problem_id, source_item_id, source_difficulty, "
        "metadata) VALUES (?, ?, ?, ?::jsonb) ON CONFLICT (source_item_id) DO UPDATE SET "
        "problem_id = EXCLUDED.problem_id, source_difficulty = EXCLUDED.source_difficulty, "
        "metadata = EXCLUDED.metadata");
    static const QString ITEM_TEXT = QStringLiteral(
        "INSERT INTO {problems}.problem_text_origin (problem_id, source_item_id, language_code, title, "
        "question, hint, explanation) VALUES (?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (source_item_id, language_code) DO UPDATE SET "
        "problem_id = EXCLUDED.problem_id, title = EXCLUDED.title, question = EXCLUDED.question, "
        "hint = EXCLUDED.hint, explanation = EXCLUDED.explanation");
    // The stored text wins field by field, and a record just fills gaps: a stored title "A" with
    // no hint, met by title "B" and hint "C", becomes "A" with "C". What this record itself said
    // is kept whole in problem_text_origin, where a new import overwrites.
    static const QString PROBLEM_TEXT = QStringLiteral(
        "INSERT INTO {problems}.problem_text AS t (problem_id, language_code, title, question, hint, "
        "explanation) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (problem_id, language_code) DO UPDATE SET "
        "title = COALESCE(t.title, EXCLUDED.title), question = COALESCE(t.question, "
        "EXCLUDED.question), hint = COALESCE(t.hint, EXCLUDED.hint), "
        "explanation = COALESCE(t.explanation, EXCLUDED.explanation)");
    // The flag is all it changes of the row: it returns the row's version before and after.
    static const QString QUESTION_REVIEW = QStringLiteral(
        "old AS (SELECT " ROW_VERSION " AS version FROM {problems}.problem p WHERE p.problem_id = ?) "
        "UPDATE {problems}.problem p SET metadata = CASE WHEN " EKLO_PROBLEM_HAS_QUESTION(
            "?") " "
                 "THEN metadata - 'question_needs_review' "
                 "ELSE metadata || '{\"question_needs_review\": true}'::jsonb END WHERE p.problem_id = ? "
                 "RETURNING p.problem_id, (SELECT version FROM old), " ROW_VERSION);
    // Needed unless a merge wrote the flag already, or the row is new and its flag went in with
    // problem_row. An inserted row for which stored_question had no answer still needs it.
    const bool review_question = !writes.written && (!inserted || !has_question);
    const QVariantList origin{problem_id, item_id, nullable(record.difficulty), json_text(record.raw_payload)};
    // The id three times: for `old`, for the question test and for the UPDATE.
    const QVariantList reviewed{problem_id, problem_id, problem_id};
    // The record's last statement commits it in the same round trip, where it may.
    const auto run = [&](const QString &statement, const QVariantList &params, bool last) {
        return last && commit_with_last ? conn_->run_then_commit(sql(statement), params).rows
                                        : conn_->run(sql(statement), params).rows;
    };
    // Without texts of this record the flag reads texts this statement leaves alone: one statement.
    if (texts.isEmpty()) {
        if (review_question)
            follow_kept_trees(run(QStringLiteral("WITH origin AS (") + ORIGIN + QStringLiteral("), ") + QUESTION_REVIEW,
                                  origin + reviewed, true));
        else run(ORIGIN, origin, true);
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const ProblemTextEntry &t = texts[i];
        const QString language = t.language_code.toLower();
        const QVariantList fields{nullable(t.title), nullable(t.question), nullable(t.hint), nullable(t.explanation)};
        // Thirteen values: seven for the item's text, then six for the problem's. The first text
        // is preceded by the four of the origin, making seventeen. They are bound by position, in
        // the order the statements are joined.
        const QVariantList params = QVariantList{problem_id, item_id, language} + fields +
                                    QVariantList{problem_id, language} + fields;
        // With a review still to come, the last text is not the last statement and must not
        // commit.
        const bool last = i == texts.size() - 1 && !review_question;
        if (i == 0)
            run(QStringLiteral("WITH origin AS (") + ORIGIN + QStringLiteral("), item_text AS (") + ITEM_TEXT +
                    QStringLiteral(") ") + PROBLEM_TEXT,
                origin + params, last);
        else run(QStringLiteral("WITH item_text AS (") + ITEM_TEXT + QStringLiteral(") ") + PROBLEM_TEXT, params, last);
    }
    // A statement of its own after the texts: the parts of one statement all read the tables as
    // they were at its start, so the flag would be decided without the texts just added.
    if (review_question && !texts.isEmpty())
        follow_kept_trees(run(QStringLiteral("WITH ") + QUESTION_REVIEW, reviewed, true));
    return {problem_id, created, false};
}

// Removes the tree from its cache and hands it over. A merge alters the tree in place, so it may
// not stay cached under the old version if the merge fails halfway; a lost entry just costs
// reading the text again. Pending entries are newer and go first. With no entry the result has a
// null tree, which next_merge passes over.
UnifiedProblemsRepository::CachedTree UnifiedProblemsRepository::take_cached_tree(qint64 problem_id) {
    for (auto *cache : {&pending_trees_, &tree_cache_}) {
        if (auto found = cache->find(problem_id); found != cache->end()) {
            CachedTree taken = std::move(found->second);
            cache->erase(found);
            return taken;
        }
    }
    return {};
}

// Puts a tree under the version of the row it stands for, replacing an earlier pending one. `text`
// must be the tree's own text, since next_merge extends or compares it later. The number counts up
// with each kept tree, so a higher one was used later.
void UnifiedProblemsRepository::keep_tree(qint64 problem_id, const QString &row_version,
                                          std::unique_ptr<shared::SGFNode> tree, const QString &text,
                                          std::unique_ptr<VariationCount> variations,
                                          std::optional<PreparedRecord> prepared) {
    pending_trees_.insert_or_assign(problem_id, CachedTree{row_version, std::move(tree), ++tree_uses_, text,
                                                           std::move(variations), std::move(prepared)});
}

// Each row holds a problem's id and its version before and after a statement that left the tree as
// cached. A tree cached under the earlier version moves on to the new one. One cached under
// another version stands for an older row and stays as it is, so its version will not match.
void UnifiedProblemsRepository::follow_kept_trees(const QList<QVariantList> &versions) {
    for (const QVariantList &v : versions) {
        const qint64 problem_id = v.value(0).toLongLong();
        for (auto *cache : {&pending_trees_, &tree_cache_}) {
            const auto found = cache->find(problem_id);
            if (found == cache->end()) continue;
            if (found->second.row_version == v.value(1).toString()) {
                // Moved out and put back through keep_tree, not altered in place, so that an entry
                // of the lasting cache becomes pending: the new version holds only if the
                // transaction does.
                CachedTree kept = std::move(found->second);
                cache->erase(found);
                keep_tree(problem_id, v.value(2).toString(), std::move(kept.tree), kept.text,
                          std::move(kept.variations), std::move(kept.prepared));
            }
            // The pending entry, if there is one, decides alone; an older one of the same problem
            // in the lasting cache is not looked at.
            break;
        }
    }
}

// Writes all waiting texts in one UPDATE, with the hashes that waited too. Runs at the group's end
// or when insert_canonical_problem needs the hashes in the table. The kept trees follow to the new
// row versions, or this write would make them all out of date.
void UnifiedProblemsRepository::write_deferred_texts() {
    if (deferred_texts_.empty()) return;
    // The texts as rows of plain parameters: as one JSON document they would be escaped for it
    // here, then parsed and built into a document by the server before each was read out again.
    QStringList rows;
    QVariantList params;
    QList<qint64> ids;
    for (const auto &[problem_id, deferred] : deferred_texts_) {
        rows << QStringLiteral("(?::bigint, ?::text, ?::character(64))");
        // A null hash means the row has the right one already, and the COALESCE in the statement
        // keeps it.
        params << problem_id << deferred.text
               << (deferred.hash_waits ? QVariant(deferred_tree_hash(deferred.text))
                                       : QVariant(QMetaType::fromType<QString>()));
        ids.append(problem_id);
    }
    deferred_texts_.clear();
    // The array of ids goes in twice, for `old` and for the UPDATE, after the three values of each
    // row: two waiting texts make eight parameters.
    params << id_array(ids) << id_array(ids);
    follow_kept_trees(
        conn_
            ->run(sql(QStringLiteral("WITH r (problem_id, canonical_sgf, tree_sha256) AS (VALUES %1), old AS (SELECT "
                                     "p.problem_id, " ROW_VERSION
                                     " AS version FROM {problems}.problem p WHERE p.problem_id = ANY "
                                     "(?::bigint[])) UPDATE {problems}.problem p SET canonical_sgf = r.canonical_sgf, "
                                     "tree_sha256 = COALESCE(r.tree_sha256, p.tree_sha256) "
                                     "FROM r JOIN old USING (problem_id) WHERE p.problem_id = ANY (?::bigint[]) AND "
                                     "p.problem_id = r.problem_id RETURNING p.problem_id, old.version, " ROW_VERSION)
                          .arg(rows.join(u", "))),
                  params)
            .rows);
}

// Tells the server which trees need not be sent. The pending cache is read last, so its newer
// version replaces one from the lasting cache under the same id, in line with take_cached_tree,
// which also prefers the pending entry.
QJsonObject UnifiedProblemsRepository::cached_tree_versions() const {
    QJsonObject cached;
    for (const auto *cache : {&tree_cache_, &pending_trees_})
        for (const auto &[id, entry] : *cache) cached.insert(QString::number(id), entry.row_version);
    return cached;
}

// Sets up the walk over the candidates. `merge` keeps a pointer to `values`, which must outlive
// it, and takes the candidates as its own. An empty list reads no tree, and next_merge then
// returns false at once.
void UnifiedProblemsRepository::start_merges(PendingMerge &merge, const QVariantMap &values,
                                             QList<QVariantList> candidates, std::unique_ptr<shared::SGFNode> added) {
    merge.values = &values;
    // Column 8 is candidate_variations: the richest tree is tried first, and equal ones keep the
    // order they came in. Counts 3, 7, 7 are tried as second, third, first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const QVariantList &a, const QVariantList &b) {
        return a.value(8).toInt() > b.value(8).toInt();
    });
    merge.candidates = std::move(candidates);
    // Read once: a merge copies what it takes from it.
    if (!merge.candidates.isEmpty())
        merge.added = added ? std::move(added) : read_answer_tree(values.value("canonical_sgf").toString());
}

// Advances to the next candidate that takes the record's tree and fills `merge` with all
// store_merge needs; false when none is left. Nothing is written here. A candidate passed over
// after its tree was altered loses its cached tree, as that no longer stands for the stored text.
// `alone` lets the hash wait along with the text where texts are deferred.
bool UnifiedProblemsRepository::next_merge(PendingMerge &merge, bool alone) {
    const bool leave_hash = alone && defer_texts_;
    merge.candidate = nullptr;
    merge.tree.reset();
    merge.variations.reset();
    merge.prepared.reset();
    while (merge.added && merge.next < merge.candidates.size()) { // without a tree, every merge would refuse it
        // `next` moves on before anything can skip the candidate, so each one is tried at most
        // once, also when the caller comes back after a refused update. `merge.candidate` later
        // points into this list, which must not change until then.
        const QVariantList &c = merge.candidates[merge.next++];
        const qint64 candidate_id = c.value(0).toLongLong();
        // A text waiting for the group's end is the row's text; the stored one is older.
        const auto deferred = deferred_texts_.find(candidate_id);
        // No stored text in the row means the cached version was the current one, so the tree is
        // taken from the cache. That tree already includes a text still waiting.
        CachedTree taken = c.value(1).isNull() ? take_cached_tree(candidate_id)
                           : deferred != deferred_texts_.end()
                               ? CachedTree{{}, read_answer_tree(deferred->second.text), 0, deferred->second.text, {},
                                            {}}
                               : CachedTree{{}, read_answer_tree(c.value(1).toString()), 0, c.value(1).toString(), {},
                                            {}};
        std::unique_ptr<shared::SGFNode> tree = std::move(taken.tree);
        if (!tree) continue;
        AnswerTreeMergeReport report;
        try {
            report = merge_answer_tree_into(*tree, *merge.added);
        } catch (const core::ValueError &) {
            // Refused before anything of the tree changed: it still stands for the stored text.
            keep_tree(candidate_id, c.value(10).toString(), std::move(tree), taken.text, std::move(taken.variations),
                      std::move(taken.prepared));
            continue;
        }
        // The count kept with the tree takes what the merge added; a tree read from its text, or
        // one whose moves changed, is counted whole.
        std::unique_ptr<VariationCount> variations = std::move(taken.variations);
        // `branches` holds pointers into the tree just merged, so it has to be used while that
        // tree stands.
        if (variations && !report.moves_changed) {
            for (const AnswerTreeMergeReport::Branch &branch : report.branches)
                variations->add_branch(*branch.parent, *branch.child, branch.parent_was_leaf);
        } else {
            variations = std::make_unique<VariationCount>(*tree);
        }
        // Where the merge can be shown to leave what normalising decides as it was, the kept text is
        // brought up to date where the tree changed instead of written and normalised whole.
        std::optional<PreparedRecord> merged;
        // Works only from a tree cached with its prepared record, as it needs the earlier text and
        // normalisation. Trees read from text here have none and take the long way.
        const std::optional<ExtendedCanonicalText> extended = taken.prepared
                                                                  ? extended_canonical_text(*tree, report, taken.text,
                                                                                            taken.prepared->normalized,
                                                                                            leave_hash)
                                                                  : std::nullopt;
        if (extended) {
            merged = std::move(taken.prepared);
            NormalizedProblem &n = merged->normalized;
            n.tree_hash = extended->tree_hash;
            n.sgf = merged->source.raw_sgf = extended->text;
            n.sgf_layout = extended->layout;
            // The shortcut changes hash, text, layout and count, and leaves the rest of the
            // earlier normalisation, such as bounding box and position hash, as it was.
            n.solution_variations_count = variations->value();
        }
        const QString merged_sgf = extended ? extended->text : shared::write_sgf(*tree);
        if (!extended) {
            try {
                // Normalised as a record of its own, with the candidate's region, rating, type and
                // goal, so the stored problem keeps its attributes and does not take on those of
                // the record being imported. Texts are not extracted: the merge writes them from
                // the record itself.
                SourceRecord again;
                again.source_code = QStringLiteral("position_merge");
                again.external_id = c.value(0).toString();
                again.raw_sgf = merged_sgf;
                again.region_kind = c.value(2).toString();
                if (!c.value(3).isNull()) again.rating = c.value(3).toInt();
                again.rating_uncertain = c.value(4).toBool();
                if (!c.value(5).isNull()) again.problem_type = c.value(5).toString();
                if (!c.value(6).isNull()) again.problem_goal = c.value(6).toString();
                again.extract_sgf_text = false;
                // No record hash: the merge stores none.
                merged = prepare_source_record(again, QString(), tree.get(), variations->value());
            } catch (const core::ValueError &) {
                continue;
            }
        }
        // The merged tree must still have the position it was found by, since lock and candidates
        // were chosen for that position. Otherwise the merge is dropped and the next candidate
        // tried.
        if (merged->normalized.position_hash != c.value(7).toString()) continue;
        // Taken before a missing hash is filled in below, which is why that step has to put the
        // hash into this map as well.
        merge.merged = merged->problem_values();
        // The tree stands for the stored text only when normalising changed nothing of it. A
        // text the merge left as it was (the record held nothing new) is not stored again.
        merge.keep = merged->normalized.sgf == merged_sgf;
        // Kept with the tree: one copy of the text.
        if (merge.keep) merged->normalized.sgf = merged->source.raw_sgf = merged_sgf;
        merge.text = merge.merged.value("canonical_sgf").toString();
        // A text brought up to date differs from the one before exactly when the merge changed the tree.
        merge.changed = extended ? report.changed() : merge.text != taken.text;
        // A text may wait only when the tree is kept, because the tree then stands for the same
        // text the group's end will write. An unchanged text has nothing to wait for.
        merge.defer_text = defer_texts_ && merge.keep && merge.changed;
        // A hash left to the group's end goes with the text; one the kept tree still waits for
        // (its text unchanged) is taken now.
        NormalizedProblem &n = merged->normalized;
        merge.defer_hash = leave_hash && merge.defer_text && n.tree_hash.isEmpty();
        if (n.tree_hash.isEmpty() && !merge.defer_hash) {
            n.tree_hash = deferred_tree_hash(n.sgf);
            merge.merged.insert(QStringLiteral("tree_sha256"), n.tree_hash);
        }
        merge.candidate = &c;
        merge.tree = std::move(tree);
        merge.variations = std::move(variations);
        merge.prepared = std::move(merged);
        return true;
    }
    return false;
}

// Brings the caches in line after the row was updated: the waiting texts, then the tree under its
// new version. The result's false says that no row was inserted.
std::pair<qint64, bool> UnifiedProblemsRepository::merge_stored(PendingMerge &merge, const QString &row_version,
                                                                std::optional<bool> *without_origin) {
    const qint64 candidate_id = merge.candidate->value(0).toLongLong();
    // Three cases. A deferred text replaces the one waiting. A text just written to the row makes
    // a waiting one out of date, and leaving it would let the group's end overwrite the newer
    // text. With the text unchanged, a waiting one is still right and must still be written, but
    // its hash is in the row now.
    if (merge.defer_text) deferred_texts_[candidate_id] = {merge.text, merge.defer_hash};
    else if (merge.changed) deferred_texts_.erase(candidate_id);
    // Any other merge wrote the hash of the row's tree.
    else if (const auto deferred = deferred_texts_.find(candidate_id); deferred != deferred_texts_.end())
        deferred->second.hash_waits = false;
    if (merge.keep)
        keep_tree(candidate_id, row_version, std::move(merge.tree), merge.text, std::move(merge.variations),
                  std::move(merge.prepared));
    // Read under the row's lock, which every origin of the problem waits for.
    if (without_origin) *without_origin = merge.candidate->value(9).toBool();
    return {candidate_id, false};
}

// Merges the problem into a stored one of the same position, or else inserts it; the bool of the
// result tells which. Given candidates were locked and fetched by the staged call; without them
// they are fetched here. without_origin stays empty after an insert, which tells the caller that
// the question was not answered.
std::pair<qint64, bool> UnifiedProblemsRepository::upsert_canonical_problem(const QVariantMap &values,
                                                                            std::optional<bool> *without_origin,
                                                                            MergeWrites *writes,
                                                                            const QList<QVariantList> *candidates,
                                                                            std::unique_ptr<shared::SGFNode> added) {
    if (candidates) {
        PendingMerge merge;
        start_merges(merge, values, *candidates, std::move(added));
        if (const auto merged = store_merge(merge, without_origin, writes)) return *merged;
    } else if (values.value("stone_count").toInt() > 0) {
        // The key names board, side to move and position, so importers of the same position wait
        // for each other. Without that lock two of them could both find no candidate and insert
        // two problems.
        const QString key = position_key(values);
        // The position's lock, then its candidates locked in ascending id (see support_migration.sql).
        PendingMerge merge;
        start_merges(
            merge, values,
            conn_
                ->run(sql(QStringLiteral("SELECT candidate_id, stored_sgf, candidate_region, "
                                         "candidate_rating, candidate_rating_uncertain, candidate_type, "
                                         "candidate_goal, candidate_position, candidate_variations, "
                                         "without_origin, row_version FROM "
                                         "{problems}.merge_candidates(?, ?, ?, ?, ?, ?::jsonb)")),
                      {key, values.value("board_width"), values.value("board_height"), values.value("position_sha256"),
                       values.value("to_play"), json_text(cached_tree_versions())})
                .rows);
        if (const auto merged = store_merge(merge, without_origin, writes)) return *merged;
    }
    // Reached without stones, without candidates, or when every candidate was passed over.
    return insert_canonical_problem(values);
}

// Tries the candidates in turn until an update takes its row. An empty result means that none did
// and that the caller should insert.
std::optional<std::pair<qint64, bool>>
UnifiedProblemsRepository::store_merge(PendingMerge &merge, std::optional<bool> *without_origin, MergeWrites *writes) {
    while (next_merge(merge)) {
        const QVariantList &c = *merge.candidate;
        const QVariantMap &m = merge.merged;
        // The origin can go along only when the flag does, as the statement with the origin is
        // built on the one with the flag.
        const bool with_flag = writes && writes->questioned_languages;
        const bool with_origin = with_flag && writes->with_origin;
        // NULL leaves the stored text to the COALESCE: for a text that did not change and for one
        // that waits for the group's end. Parameters are added from here in the order of the
        // statement: text, eleven normalised fields, languages, five values of the WHERE, then six
        // for origin and texts.
        QVariantList params{merge.changed && !merge.defer_text ? QVariant(merge.text)
                                                               : QVariant(QMetaType::fromType<QString>())};
        params << normalized_fields(m);
        if (with_flag)
            params << QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(*writes->questioned_languages))
                                            .toJson(QJsonDocument::Compact));
        params << c.value(0) << m.value("board_width") << m.value("board_height") << m.value("tree_sha256")
               << c.value(0);
        if (with_origin) {
            const SourceRecord &r = *writes->record;
            params << writes->item_id << nullable(r.difficulty) << json_text(r.raw_payload) << writes->item_id
                   << texts_json(*writes->texts) << texts_json(*writes->texts);
        }
        QList<QVariantList> updated;
        if (with_origin && writes->commit) {
            // The statement writes all that is left of the record: its transaction's COMMIT goes with it.
            try {
                updated = conn_->run_then_commit(sql(MERGE_WITH_ORIGIN_THEN_COMMIT), params).rows;
            } catch (const core::DatabaseError &e) {
                // A refused merge left the transaction as it was before the update.
                if (!e.message().contains(MERGE_REFUSED)) throw;
                // On to the next candidate within the same transaction, which is still open
                // because the refused statement did not commit it.
                continue;
            }
        } else {
            updated = conn_->run(sql(with_origin ? MERGE_WITH_ORIGIN
                                     : with_flag ? MERGE_WITH_FLAG
                                                 : MERGE),
                                 params)
                          .rows;
        }
        // Another problem already holds the merged tree. The altered tree in `merge` is discarded
        // by the next call of next_merge, and is not cached.
        if (updated.isEmpty()) continue;
        if (with_flag) writes->written = true;
        return merge_stored(merge, updated.first().value(0).toString(), without_origin);
    }
    return std::nullopt;
}

// Inserts the problem, or on a tree that is stored already updates that row. Needs `values` with a
// finished tree hash, as the key is board size and hash. The bool of the result is true for a new
// row and false for one the conflict clause updated.
std::pair<qint64, bool> UnifiedProblemsRepository::insert_canonical_problem(const QVariantMap &values) {
    // The insert meets the stored trees on their key: each with the hash of its tree.
    if (std::any_of(deferred_texts_.begin(), deferred_texts_.end(),
                    [](const auto &deferred) { return deferred.second.hash_waits; }))
        write_deferred_texts();
    const QVariant rating = values.value("rating").isNull() ? QVariant(QMetaType::fromType<int>())
                                                            : values.value("rating");
    const QVariant group = values.value("difficulty_group");
    const QVariant type = values.value("problem_type"), goal = values.value("problem_goal");
    // One statement, so two importers of one stone-less tree meet on the unique key, not in a race.
    // A problem needs a rating: one without it starts undefined (0, "Unknown").
    const QVariantList row =
        conn_
            ->run(
                sql(QStringLiteral(
                    "INSERT INTO {problems}.problem AS p (region_kind, board_width, board_height, to_play, "
                    "canonical_sgf, "
                    "position_sha256, tree_sha256, transform_name, color_normalized, normalization_policy, bbox_min_x, "
                    "bbox_min_y, bbox_max_x, bbox_max_y, stone_count, solution_variations_count, initial_markup, "
                    "rating, "
                    "rating_uncertain, difficulty_group, problem_type, problem_goal, metadata) VALUES (?, ?, ?, ?, ?, "
                    "?, "
                    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?::jsonb, COALESCE(?::smallint, 0), ?, COALESCE(?::text, "
                    "'Unknown'), "
                    "?, ?, ?::jsonb) ON CONFLICT (board_width, board_height, tree_sha256) DO UPDATE SET "
                    "rating = COALESCE(?::smallint, p.rating), difficulty_group = COALESCE(?::text, "
                    "p.difficulty_group), "
                    "rating_uncertain = EXCLUDED.rating_uncertain, "
                    "solution_variations_count = EXCLUDED.solution_variations_count, "
                    "problem_type = COALESCE(EXCLUDED.problem_type, p.problem_type), "
                    "problem_goal = COALESCE(EXCLUDED.problem_goal, p.problem_goal), deleted_at = NULL, "
                    "deletion_batch_id = NULL, updated_at = now() RETURNING problem_id, (xmax = 0)")),
                QVariantList{values.value("region_kind"), values.value("board_width"), values.value("board_height"),
                             values.value("to_play"), values.value("canonical_sgf"), values.value("position_sha256")}
                    << normalized_fields(values)
                    << QVariantList{rating, values.value("rating_uncertain"), nullable_text(group), nullable_text(type),
                                    nullable_text(goal), values.value("metadata"), rating, nullable_text(group)})
            .rows.first();
    // `deleted_at` and the batch were cleared on a conflict, so importing a tree again brings a
    // trashed problem back under its old id, with the bool false.
    return {row.value(0).toLongLong(), row.value(1).toBool()};
}

} // namespace eklo::problems
