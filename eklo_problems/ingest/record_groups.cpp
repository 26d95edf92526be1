/*
 * Imports records of one source as a group inside one transaction and falls back to storing them
 * one at a time when the group fails. The group looks up unchanged items in one query, then walks
 * the records in order, gathering those that can be batched into a run for store_prepared_run. A
 * record that has to be handled alone first makes the waiting run be stored, so the effects on the
 * database follow the records' order. Deferred texts and locations are written last, just before
 * the commit.
 */
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <set>
#include <vector>

namespace eklo::problems {

// Keys the result by external id and the payload hash stored in the database, not the hash passed
// in. An item stored with hash A and now arriving with hash B is returned under (id, A), so the
// caller's lookup of (id, B) misses and the record is processed. Items with no origin or another
// status than normalized are not returned.
std::map<std::pair<QString, QString>, UnifiedProblemsRepository::UnchangedItem>
UnifiedProblemsRepository::unchanged_items(qint64 source_id, const QList<std::pair<QString, QString>> &ids) {
    QJsonArray external_ids;
    for (const auto &id : ids) external_ids << id.first;
    // One probe of the unique key per external id, whatever the planner knows of the tables.
    const auto rows =
        conn_
            ->run(sql(QStringLiteral(
                      "SELECT wanted.external_id, i.payload_sha256, i.problem_id, i.source_item_id "
                      "FROM jsonb_array_elements_text(?::jsonb) AS wanted (external_id) CROSS JOIN LATERAL ("
                      "SELECT s.payload_sha256, o.problem_id, s.source_item_id FROM {staging}.source_item s "
                      "JOIN {problems}.problem_origin o ON o.source_item_id = s.source_item_id "
                      "WHERE s.source_id = ? AND s.external_id = wanted.external_id "
                      "AND s.ingest_status = 'normalized' LIMIT 1) AS i")),
                  {QString::fromUtf8(QJsonDocument(external_ids).toJson(QJsonDocument::Compact)), source_id})
            .rows;
    std::map<std::pair<QString, QString>, UnchangedItem> found;
    for (const QVariantList &row : rows)
        found.emplace(std::pair{row.value(0).toString(), row.value(1).toString()},
                      UnchangedItem{row.value(2).toLongLong(), row.value(3).toLongLong()});
    return found;
}

// Measures the problem table on the first call and then on every GROUPS_PER_SIZE_CHECK-th one; a
// negative planned_problem_bytes_ means no size was taken yet.
void UnifiedProblemsRepository::replan_when_problems_grew() {
    if (planned_problem_bytes_ >= 0 && ++groups_since_size_check_ < GROUPS_PER_SIZE_CHECK) return;
    groups_since_size_check_ = 0;
    const qint64 bytes = conn_->run(sql(QStringLiteral("SELECT pg_relation_size('{problems}.problem'::regclass)")))
                             .rows.first()
                             .value(0)
                             .toLongLong();
    // Any plan reads a table of a few pages whole: the doubling counts from there.
    constexpr qint64 FEW_PAGES = 64 * 8192;
    // The baseline moves only together with a replan, so slow growth over many checks still adds
    // up. From 3 MiB the next replan comes at 6 MiB; from 100 KiB it comes at 1 MiB, twice the
    // floor of 524288 bytes.
    if (planned_problem_bytes_ < 0) {
        planned_problem_bytes_ = bytes;
    } else if (bytes >= 2 * std::max(planned_problem_bytes_, FEW_PAGES)) {
        conn_->replan_statements();
        planned_problem_bytes_ = bytes;
    }
}

// Needs at least one record, all of one source code, since the first record's code is used for
// all. Returns one result per record in input order. Only an error in preparing a record becomes
// that record's result; an error in storing leaves the function and undoes the whole group.
QList<RecordImportResult> UnifiedProblemsRepository::import_group(const QList<SourceRecord> &records,
                                                                  const QString &source_name,
                                                                  const QString &source_kind,
                                                                  const QJsonObject &source_metadata,
                                                                  bool force_reprocess) {
    const QString code = records.first().source_code;
    QList<RecordImportResult> results;
    book::Transaction group(*conn_);
    replan_when_problems_grew();
    // The destructor also runs when an exception leaves the group, so neither the deferring flags
    // nor half-collected entries reach the next import.
    struct Deferring {
        UnifiedProblemsRepository &repo;
        explicit Deferring(UnifiedProblemsRepository &r) : repo(r) { repo.defer_locations_ = repo.defer_texts_ = true; }
        ~Deferring() {
            repo.defer_locations_ = repo.defer_texts_ = false;
            repo.deferred_texts_.clear();
            repo.deferred_locations_.clear();
            repo.deferred_location_index_.clear();
        }
    } deferring(*this);
    const qint64 source_id = ensure_source(code, source_name, source_kind, std::nullopt, std::nullopt, source_metadata);
    QList<std::pair<QString, QString>> ids;
    for (const SourceRecord &record : records) ids.append({record.external_id, source_record_hash(record)});
    std::map<std::pair<QString, QString>, UnchangedItem> unchanged;
    if (!force_reprocess) unchanged = unchanged_items(source_id, ids);
    // A record whose external id came earlier in the group meets what that one stored. New records
    // of distinct positions wait in a run that is stored together before any other record is.
    std::set<QString> earlier;
    // The run's positions, and whether a record of the position brought texts.
    std::map<QString, bool> run_keys;
    // Sized once and never grown: the run keeps pointers to these elements until it is stored.
    std::vector<PreparedRecord> prepared(std::size_t(records.size()));
    QList<BatchedRecord> run;
    QList<qsizetype> run_at;
    // Fills the placeholders the run's records left in results. With an empty run it does nothing,
    // so it can be called before any record handled alone.
    const auto store_run = [&] {
        const QList<ImportOutcome> outcomes = store_prepared_run(source_id, run);
        for (qsizetype k = 0; k < run_at.size(); ++k) results[run_at[k]] = {outcomes[k], {}};
        run.clear();
        run_at.clear();
        run_keys.clear();
    };
    for (qsizetype i = 0; i < records.size(); ++i) {
        const SourceRecord &record = records[i];
        const QString &hash = ids[i].second;
        const bool repeated = !earlier.insert(record.external_id).second;
        // One run must not hold an external id twice, as its staged items are matched back by that
        // id.
        if (repeated) store_run();
        if (!force_reprocess) {
            std::optional<UnchangedItem> item;
            // The map was read before this group wrote anything, so a repeated id is looked up
            // again.
            if (repeated) item = unchanged_item(source_id, record.external_id, hash);
            else if (const auto it = unchanged.find(ids[i]); it != unchanged.end()) item = it->second;
            if (item) {
                store_run();
                results.append({skip_unchanged(source_id, record, *item), {}});
                continue;
            }
        }
        PreparedRecord &ready = prepared[std::size_t(i)];
        try {
            ready = prepare_source_record(record, hash);
        } catch (const core::Error &e) {
            store_run();
            store_rejection(source_id, record, hash, QString::fromLatin1(e.kind()), e.message());
            results.append({std::nullopt, std::current_exception()});
            continue;
        }
        QList<ProblemTextEntry> texts = stored_texts(ready);
        const std::optional<QString> key = batch_key(ready, texts);
        if (!key) {
            store_run();
            results.append({store_prepared(source_id, ready), {}});
            continue;
        }
        // A position the run holds already starts the next run, where its record meets what the run
        // stored, unless neither it nor the run's records of the position bring texts: then it
        // stays in the run and is merged after them (see store_prepared_run).
        if (const auto held = run_keys.find(*key); held != run_keys.end() && (held->second || !texts.isEmpty()))
            store_run();
        // Read before texts is moved into the run below.
        const std::optional<bool> has_question = stored_question(texts);
        // Stays true once a record of the position brought texts. Two records without texts share
        // a run; a third with texts starts a new one, and a fourth without texts starts another
        // because the third's entry is true.
        run_keys[*key] = run_keys[*key] || !texts.isEmpty();
        // The index of the placeholder appended next, which store_run overwrites.
        run_at << results.size();
        results.append({std::nullopt, {}});
        run.append({&ready, std::move(texts), problem_row(ready, has_question)});
    }
    store_run();
    // Follows the last run, which may still defer entries, and precedes the commit so that they
    // stand or fall with the group.
    write_deferred_texts();
    write_deferred_locations();
    group.commit();
    return results;
}

// Tries the group first and repeats all records singly if anything in it throws, so one bad record
// costs only its own result.
QList<RecordImportResult> UnifiedProblemsRepository::import_records(const QList<SourceRecord> &records,
                                                                    const std::optional<QString> &source_name,
                                                                    const QString &source_kind,
                                                                    const QJsonObject &source_metadata,
                                                                    bool force_reprocess) {
    const auto one_by_one = [&] {
        QList<RecordImportResult> results;
        for (const SourceRecord &record : records) {
            try {
                results.append({import_record(record, source_name, source_kind, source_metadata, force_reprocess), {}});
            } catch (const core::ConnectionError &) {
                // Leaves the whole import; the results gathered so far are not returned.
                throw; // no record after it could be stored either
            } catch (const std::exception &) {
                results.append({std::nullopt, std::current_exception()});
            }
        }
        return results;
    };
    // False for an empty list, which therefore never reaches import_group and its use of the first
    // record.
    bool one_source = !records.isEmpty();
    for (const SourceRecord &record : records)
        one_source = one_source && record.source_code == records.first().source_code;
    // Inside a caller's transaction a record's failure could not be undone alone.
    if (!one_source || records.size() < 2 || conn_->in_transaction() || conn_->transaction_depth() > 0)
        return one_by_one();
    try {
        QList<RecordImportResult> results = import_group(records, source_name.value_or(records.first().source_code),
                                                         source_kind, source_metadata, force_reprocess);
        // Reached only once the group has committed; a group that threw drops its pending caches
        // instead.
        keep_pending_caches();
        return results;
    } catch (...) {
        drop_pending_caches();
        try {
            if (conn_->in_transaction()) conn_->rollback();
        } catch (const core::Error &) {
            // A lost session: the records go one by one on a new one.
        }
    }
    return one_by_one();
}

} // namespace eklo::problems
