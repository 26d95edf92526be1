/*
 * Moves problems into a trash, lists, restores and purges them there, and deletes source items
 * missing from a given list. Being in the trash is a state of the problem row, held in deleted_at
 * and deletion_batch_id; each move also writes a batch row and one snapshot item per problem.
 * Trashing by id, deleting one problem and cleaning up orphans all go through move_to_trash. The
 * methods share the connection conn_, and those that change rows do so in one transaction, so a
 * failure undoes the whole operation.
 */
#include "eklo_problems/ingest/problem_id_lists.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace eklo::problems {

namespace {

// The catalogue and geometry columns a revision keeps, in their stored order.
constexpr const char *REVISION_COLUMNS[] = {
    "region_kind",      "board_width",          "board_height",      "to_play",
    "position_sha256",  "tree_sha256",          "canonical_version", "transform_name",
    "color_normalized", "normalization_policy", "bbox_min_x",        "bbox_min_y",
    "bbox_max_x",       "bbox_max_y",           "stone_count",       "solution_variations_count",
    "initial_markup",   "problem_type",         "problem_goal",      "difficulty_group",
    "rating",           "rating_uncertain",     "quality_status",    "metadata",
};

} // namespace

// Returns an SQL expression, not a statement: the query it is put into must alias the problem
// table as p. The expression contains no "?", so it does not shift the parameters of that query.
// jsonb_agg gives NULL over no rows, hence the COALESCE to an empty array, and the ORDER BY
// clauses make equal texts and tags give equal arrays.
QString UnifiedProblemsRepository::revision_snapshot_sql() const {
    QStringList pairs;
    // A column becomes a key and its value, as in 'rating', p.rating. PostgreSQL allows 100
    // arguments in a call; the 24 columns with texts and tag_codes use 52, and a new column adds
    // two.
    for (const char *column : REVISION_COLUMNS) pairs << QStringLiteral("'%1', p.%1").arg(QLatin1String(column));
    return sql(QStringLiteral(
                   "jsonb_build_object(%1, "
                   "'texts', COALESCE((SELECT jsonb_agg(jsonb_build_object('language_code', t.language_code, "
                   "'title', t.title, 'question', t.question, 'hint', t.hint, 'explanation', t.explanation) "
                   "ORDER BY t.language_code) FROM {problems}.problem_text t WHERE t.problem_id = p.problem_id), "
                   "'[]'::jsonb), "
                   "'tag_codes', COALESCE((SELECT jsonb_agg(g.code ORDER BY g.code) FROM {problems}.problem_tag pt "
                   "JOIN {problems}.tag g ON g.tag_id = pt.tag_id WHERE pt.problem_id = p.problem_id), '[]'::jsonb))")
                   .arg(pairs.join(QStringLiteral(", "))));
}

// Reads trashed problems as well, since deleted_at is not tested, and throws KeyError when there
// is no such row. It neither commits nor rolls back; that stays with the caller.
QJsonObject UnifiedProblemsRepository::revision_snapshot(qint64 problem_id) {
    const auto rows = conn_
                          ->run(QStringLiteral("SELECT (%1)::text FROM %2 p WHERE p.problem_id = ?")
                                    .arg(revision_snapshot_sql(),
                                         book::qualified_table(schemas_.problems, QStringLiteral("problem"))),
                                {problem_id})
                          .rows;
    if (rows.isEmpty()) throw core::KeyError(QStringLiteral("problem #%1 was not found").arg(problem_id));
    return QJsonDocument::fromJson(rows.first().value(0).toString().toUtf8()).object();
}

std::pair<qint64, int> UnifiedProblemsRepository::trash_problems(const QList<qint64> &problem_ids,
                                                                 const QString &reason) {
    // move_to_trash compares the number of rows with the number of ids, so a repeated id would
    // look like a missing problem: 5, 5 locks one row for two ids.
    return move_to_trash(distinct_ascending(problem_ids), reason, false);
}

// Returns the batch id and the number of problems moved, or zeros, with no batch written, when
// there is nothing to move. The ids must be distinct. With orphans_only, ids that are no longer
// active or have gained an origin are passed over; without it, one id that is not active fails the
// whole call with KeyError and nothing moves.
std::pair<qint64, int> UnifiedProblemsRepository::move_to_trash(const QList<qint64> &ids, const QString &reason,
                                                                bool orphans_only) {
    if (ids.isEmpty()) return {0, 0};
    try {
        book::Transaction transaction(*conn_);
        // Locks the rows until the transaction ends, so the snapshots and the update below work on
        // the same active problems. Locking in id order makes two calls with overlapping ids wait
        // for each other instead of deadlocking.
        const auto locked = conn_
                                ->run(sql(QStringLiteral("SELECT problem_id FROM {problems}.problem "
                                                         "WHERE problem_id = ANY (?::bigint[]) AND deleted_at IS NULL "
                                                         "ORDER BY problem_id FOR UPDATE")),
                                      {id_array(ids)})
                                .rows;
        QList<qint64> moving;
        if (orphans_only) {
            // Under the row locks, and in a statement of its own so that it sees origins committed
            // while it waited: a problem an import linked meanwhile keeps its place.
            const auto still = conn_
                                   ->run(sql(QStringLiteral(
                                             "SELECT p.problem_id FROM {problems}.problem p WHERE p.problem_id = ANY "
                                             "(?::bigint[]) AND p.deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM "
                                             "{problems}.problem_origin o WHERE o.problem_id = p.problem_id) "
                                             "ORDER BY p.problem_id")),
                                         {id_array(ids)})
                                   .rows;
            for (const QVariantList &row : still) moving << row.value(0).toLongLong();
            if (moving.isEmpty()) {
                // Ends the transaction and frees the row locks without leaving an empty batch.
                transaction.rollback();
                return {0, 0};
            }
        } else {
            // For ids 3, 7, 9 with 7 already in the trash, two rows are locked and the error names
            // 7.
            if (locked.size() != ids.size()) {
                QSet<qint64> found;
                for (const QVariantList &row : locked) found.insert(row.value(0).toLongLong());
                QList<qint64> missing;
                for (const qint64 id : ids) {
                    if (!found.contains(id)) missing << id;
                }
                throw core::KeyError(QStringLiteral("active problems not found: ") + joined_ids(missing));
            }
            moving = ids;
        }
        const QString array = id_array(moving);
        QJsonArray listed;
        for (const qint64 id : moving) listed.append(id);
        // The two counts can differ for orphans: of 5 requested, one linked in the meantime gives
        // 5 and 4. The metadata lists the ids actually moved.
        const qint64 batch_id =
            conn_
                ->run(sql(QStringLiteral("INSERT INTO {problems}.deletion_batch (requested_count, affected_count, "
                                         "reason, metadata) VALUES (?, ?, ?, ?::jsonb) RETURNING deletion_batch_id")),
                      {int(ids.size()), int(moving.size()), reason,
                       QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("problem_ids"), listed}})
                                             .toJson(QJsonDocument::Compact))})
                .rows.first()
                .value(0)
                .toLongLong();
        // Writes one item per moved problem under the batch id just returned. The SGF is added to
        // the snapshot here because the revision columns do not include it.
        conn_->run(sql(QStringLiteral("INSERT INTO {problems}.deletion_item (deletion_batch_id, problem_id, snapshot) "
                                      "SELECT ?, p.problem_id, %1 || jsonb_build_object('canonical_sgf', "
                                      "p.canonical_sgf) FROM {problems}.problem p "
                                      "WHERE p.problem_id = ANY (?::bigint[])"))
                       .arg(revision_snapshot_sql()),
                   {batch_id, array});
        const qint64 moved = conn_
                                 ->run(
                                     sql(QStringLiteral("UPDATE {problems}.problem SET deleted_at = now(), "
                                                        "updated_at = now(), deletion_batch_id = ? "
                                                        "WHERE problem_id = ANY (?::bigint[]) AND deleted_at IS NULL")),
                                     {batch_id, array})
                                 .rows_affected;
        // The rows were locked while active, so the counts should agree. If they do not, the
        // exception also undoes the batch and its items.
        if (moved != moving.size())
            throw core::RuntimeError(QStringLiteral("Trash operation affected an unexpected number of rows"));
        transaction.commit();
        return {batch_id, int(moving.size())};
    } catch (...) {
        // PostgreSQL refuses further statements in a failed transaction, so the shared connection
        // is rolled back before the error goes on to the caller.
        conn_->rollback();
        throw;
    }
}

// Puts the problem in the trash; the row itself stays until a purge. False means there is no
// active problem with this id, which includes one already trashed. Other errors pass through.
bool UnifiedProblemsRepository::delete_problem(qint64 problem_id) {
    try {
        return trash_problems({problem_id}).second == 1;
    } catch (const core::KeyError &) {
        return false;
    }
}

// Newest deletions come first. Problems of one batch share the same now(), so among them the
// higher id comes first. The sources read like "Name #12; Other", without the number where a
// source item has no external id, and are empty for a problem without origins.
QList<QVariantMap> UnifiedProblemsRepository::list_trashed_problems() {
    // The sources of all trashed problems are aggregated in one grouped pass rather than once per
    // row. The planner's cost for a trash of 10^5 rows lies above the JIT thresholds, and compiling
    // the query took longer than running it. Statistics taken before a large trash (the server's
    // own analysis lags behind) count almost no trashed rows, and a nested loop then ran the whole
    // grouped pass again for every trashed problem: minutes for 10^5 of them instead of a second.
    try {
        // SET LOCAL holds until the transaction ends, so both settings and the query that needs
        // them must run in the same one, and the settings do not reach later work on the
        // connection.
        conn_->run(QStringLiteral("SET LOCAL jit = off"));
        conn_->run(QStringLiteral("SET LOCAL enable_nestloop = off"));
    } catch (...) {
        conn_->rollback();
        throw;
    }
    // The deletion time comes as UTC text: the driver turns a timestamp into local time, and the C
    // library looks the zone file up again for each value (a third of the time at 10^5 rows).
    QList<QVariantMap> rows = read_rows(
        QStringLiteral("WITH src AS (SELECT o.problem_id, string_agg(CASE WHEN si.external_id IS NULL THEN s.name "
                       "ELSE s.name || ' #' || si.external_id END, '; ' ORDER BY s.name, si.external_id) AS sources "
                       "FROM {problems}.problem_origin o JOIN {problems}.problem t ON t.problem_id = o.problem_id "
                       "AND t.deleted_at IS NOT NULL JOIN {staging}.source_item si ON si.source_item_id = "
                       "o.source_item_id JOIN {problems}.source s ON s.source_id = si.source_id GROUP BY o.problem_id) "
                       "SELECT p.problem_id, p.region_kind, p.problem_type, p.difficulty_group, p.rating, "
                       "to_char(p.deleted_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS deleted_at, "
                       "p.deletion_batch_id, COALESCE(src.sources, '') AS sources "
                       "FROM {problems}.problem p LEFT JOIN src ON src.problem_id = p.problem_id "
                       "WHERE p.deleted_at IS NOT NULL ORDER BY p.deleted_at DESC, p.problem_id DESC"),
        {});
    const QString deleted_at = QStringLiteral("deleted_at");
    for (QVariantMap &row : rows) {
        const auto at = row.find(deleted_at);
        // Turns the text back into a QDateTime; the trailing "Z" makes it UTC. The text has
        // milliseconds, while the query sorts by the full stored time, so rows that show equal
        // times may still differ in order.
        if (at != row.end()) *at = QDateTime::fromString(at->toString(), Qt::ISODateWithMs);
    }
    return rows;
}

// Ids that are not in the trash are passed over without an error, unlike in trash_problems:
// restoring 3 and 7 when just 7 is trashed returns 1. The batch link is cleared on the problem,
// but the batch and its snapshot items stay as a record of the move.
int UnifiedProblemsRepository::restore_trashed_problems(const QList<qint64> &problem_ids) {
    const QList<qint64> ids = distinct_ascending(problem_ids);
    if (ids.isEmpty()) return 0;
    try {
        book::Transaction transaction(*conn_);
        const qint64 restored = conn_
                                    ->run(sql(QStringLiteral(
                                              "UPDATE {problems}.problem SET deleted_at = NULL, deletion_batch_id = "
                                              "NULL, updated_at = now() WHERE problem_id = ANY (?::bigint[]) AND "
                                              "deleted_at IS NOT NULL")),
                                          {id_array(ids)})
                                    .rows_affected;
        transaction.commit();
        return int(restored);
    } catch (...) {
        conn_->rollback();
        throw;
    }
}

// Removes trashed problems for good and returns how many. An absent list means the whole trash,
// whereas an empty list means nothing. Ids of active problems are ignored.
int UnifiedProblemsRepository::purge_trashed_problems(const std::optional<QList<qint64>> &problem_ids) {
    QList<qint64> ids;
    if (problem_ids) {
        ids = distinct_ascending(*problem_ids);
        // Must test the list that was given: treating an empty selection like an absent one would
        // purge the whole trash.
        if (ids.isEmpty()) return 0;
    }
    try {
        book::Transaction transaction(*conn_);
        QString statement = QStringLiteral("SELECT problem_id FROM {problems}.problem WHERE deleted_at IS NOT NULL");
        QVariantList params;
        if (problem_ids) {
            statement += QStringLiteral(" AND problem_id = ANY (?::bigint[])");
            params << id_array(ids);
        }
        // Fixes the set to be purged and locks it. A restore running at the same time has to wait
        // for these locks, so it cannot bring back a row between here and the delete.
        const auto locked = conn_->run(sql(statement + QStringLiteral(" ORDER BY problem_id FOR UPDATE")), params).rows;
        QList<qint64> purged;
        purged.reserve(locked.size());
        for (const QVariantList &row : locked) purged << row.value(0).toLongLong();
        if (purged.isEmpty()) {
            transaction.rollback();
            return 0;
        }
        const QString array = id_array(purged);
        // Stamps all items of these problems not yet marked, including those from earlier moves
        // that were restored, since a restore leaves its items in place.
        conn_->run(sql(QStringLiteral("UPDATE {problems}.deletion_item SET purged_at = now() "
                                      "WHERE problem_id = ANY (?::bigint[]) AND purged_at IS NULL")),
                   {array});
        // Deletes by id without testing deleted_at again; the lock taken above is what guarantees
        // that these rows are still in the trash.
        conn_->run(sql(QStringLiteral("DELETE FROM {problems}.problem WHERE problem_id = ANY (?::bigint[])")), {array});
        transaction.commit();
        return int(purged.size());
    } catch (...) {
        conn_->rollback();
        throw;
    }
}

// Trashes the active problems that have no origin and returns how many moved. The search here
// takes no locks and just picks candidates; move_to_trash checks them again under lock, so the
// result can be smaller than the list found.
int UnifiedProblemsRepository::cleanup_orphan_problems() {
    QList<qint64> orphans;
    try {
        const auto rows = conn_
                              ->run(sql(QStringLiteral(
                                  "SELECT p.problem_id FROM {problems}.problem p WHERE p.deleted_at IS NULL "
                                  "AND NOT EXISTS (SELECT 1 FROM {problems}.problem_origin o "
                                  "WHERE o.problem_id = p.problem_id) ORDER BY p.problem_id")))
                              .rows;
        // Ends the read before move_to_trash opens its own transaction on the same connection.
        conn_->rollback();
        orphans.reserve(rows.size());
        for (const QVariantList &row : rows) orphans << row.value(0).toLongLong();
    } catch (...) {
        conn_->rollback();
        throw;
    }
    return move_to_trash(orphans, QStringLiteral("orphan_cleanup"), true).second;
}

// Deletes the source's items whose external id is not in the list, together with their origins,
// and returns the number of items. The list must therefore be complete: an empty one removes all
// items of the source. An unknown source code returns 0. Problems that lose their last origin stay
// active here; cleanup_orphan_problems is what finds them.
int UnifiedProblemsRepository::prune_source_items(const QString &source_code, const QStringList &seen_external_ids) {
    // As one JSON array the ids take a single parameter, however many there are.
    QJsonArray seen;
    for (const QString &id : seen_external_ids) seen.append(id);
    try {
        book::Transaction transaction(*conn_);
        const auto source = conn_
                                ->run(sql(QStringLiteral("SELECT source_id FROM {problems}.source WHERE code = ?")),
                                      {source_code})
                                .rows;
        if (source.isEmpty()) {
            transaction.rollback();
            return 0;
        }
        // The set is fixed once, so the origins and the items deleted next are the same items.
        conn_->run(QStringLiteral("CREATE TEMPORARY TABLE eklo_pruned_items (source_item_id BIGINT) ON COMMIT DROP"));
        // With stored items a, b, c and seen ids a, c, the table receives b. An item without an
        // external id equals none of the seen ones and is put in the table too.
        conn_->run(sql(QStringLiteral(
                       "INSERT INTO eklo_pruned_items SELECT si.source_item_id FROM {staging}.source_item si WHERE "
                       "si.source_id = ? "
                       "AND NOT EXISTS (SELECT 1 FROM jsonb_array_elements_text(?::jsonb) AS seen (external_id) "
                       "WHERE seen.external_id = si.external_id)")),
                   {source.first().value(0), QString::fromUtf8(QJsonDocument(seen).toJson(QJsonDocument::Compact))});
        // Origins go before the items, so that no origin is left naming an item that has been
        // deleted.
        conn_->run(sql(QStringLiteral("DELETE FROM {problems}.problem_origin o USING eklo_pruned_items d "
                                      "WHERE o.source_item_id = d.source_item_id")));
        const qint64 deleted = conn_
                                   ->run(sql(QStringLiteral("DELETE FROM {staging}.source_item si USING "
                                                            "eklo_pruned_items d WHERE si.source_item_id = "
                                                            "d.source_item_id")))
                                   .rows_affected;
        transaction.commit();
        // Counts the deleted items, not the origins removed with them.
        return int(deleted);
    } catch (...) {
        conn_->rollback();
        throw;
    }
}

} // namespace eklo::problems
