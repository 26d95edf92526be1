/*
 * Copies the problems of one of two mirrored sites into the unified database. The kind picks a
 * query whose rows come in batches through a read-only cursor, and import_row makes a SourceRecord
 * of a row for import_record. A row that fails is counted and the scan goes on, while a failure of
 * the mirror ends the import. Pruning, the count of shared positions and the orphan cleanup follow
 * in that order, after the scan has reached its end.
 */
#include "eklo_problems/ingest/difficulty.h"
#include "eklo_problems/ingest/mirror_connection.h"
#include "eklo_problems/ingest/problem_normalization.h"
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/postgres_pool.h"
#include "eklo_core/errors.h"

#include <QJsonValue>

namespace eklo::problems {

namespace {

constexpr int CURSOR_ROWS = 500;
const QString GOPROBLEMS_PROBLEM_URL = QStringLiteral("https://www.goproblems.com/problems");

const QStringList EXTERNAL_COUNTERS = {"scanned",  "processed",       "created",          "linked",  "skipped",
                                       "rejected", "without_answers", "position_matches", "removed", "orphans"};

// Columns 0 to 2 of the rows must be the external id, the SGF and the difficulty, as import_row
// reads them by index for both sites. The later columns differ, so a changed SELECT list needs the
// same change in that kind's payload branch.
struct Site {
    QString code;
    QString domain;
    QString language;
    QString rows; // the statement of the mirror's rows, in import order
};

std::optional<Site> site_of(const QString &kind) {
    // Deleted problems are left out, so their ids are also absent from the list that pruning gets.
    if (kind == u"goproblems") {
        return Site{kind, QStringLiteral("goproblems.com"), QStringLiteral("en"),
                    QStringLiteral("SELECT source_id::text, sgf, difficulty::text, title::text, firstmove::text, "
                                   "status, is_deleted FROM goproblems_problems WHERE sgf IS NOT NULL AND "
                                   "btrim(sgf) <> '' AND NOT COALESCE(is_deleted, false) ORDER BY source_id")};
    }
    if (kind == u"101weiqi") {
        // The joins are inner ones: a problem without its page, chapter or book row is not
        // imported.
        return Site{kind, QStringLiteral("101weiqi.com"), QStringLiteral("zh"),
                    QStringLiteral("SELECT p.original_id::text, p.sgf, p.difficulty::text, p.problem_id, "
                                   "p.source_url::text, pg.n_page, ch.chapter_name::text, b.book_name::text, "
                                   "b.book_id FROM weiqi101_problems p JOIN weiqi101_pages pg ON pg.page_id = "
                                   "p.page_id JOIN weiqi101_chapters ch ON ch.chapter_id = pg.chapter_id JOIN "
                                   "weiqi101_books b ON b.book_id = ch.book_id WHERE p.sgf IS NOT NULL AND "
                                   "btrim(p.sgf) <> '' ORDER BY p.original_id")};
    }
    return std::nullopt;
}

std::optional<QString> text_or_none(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toString();
}

// SQL NULL becomes JSON null, so the key stays in the payload.
QJsonValue json_of(const QVariant &v) { return v.isValid() && !v.isNull() ? QJsonValue::fromVariant(v) : QJsonValue(); }

// The difficulty's rating, or the fallback when it is empty or no rank ("15k?" is 15 kyu).
int rating_of(const std::optional<QString> &difficulty, int fallback) {
    if (!difficulty) return fallback;
    QString rank = *difficulty;
    rank.remove(u'?');
    rank = rank.trimmed();
    if (rank.isEmpty()) return fallback;
    try {
        // A rank off the scale, such as "40k", throws ValueError and so gives the fallback too.
        return rank_to_rating(rank);
    } catch (const core::ValueError &) {
        return fallback;
    }
}

} // namespace

ImportCounters UnifiedProblemsRepository::import_external_database(const QString &kind,
                                                                   const QVariantMap &mirror_params,
                                                                   const ExternalImportOptions &options) {
    const std::optional<Site> site = site_of(kind);
    if (!site) throw core::ValueError(QStringLiteral("unsupported external source: ") + kind);
    ImportCounters counters;
    for (const QString &name : EXTERNAL_COUNTERS) counters.insert(name, 0);
    QStringList seen;

    const auto import_row = [&](const QVariantList &row) {
        ++counters["scanned"];
        const std::optional<QString> sgf = text_or_none(row.value(1));
        if (!external_record_has_answers(kind, sgf)) {
            ++counters["without_answers"];
            return;
        }
        ++counters["processed"];
        const QString external_id = row.value(0).toString();
        // Noted before the attempt, so a record that is rejected below still counts as present on
        // the mirror when missing items are pruned. A row without answers returned earlier and is
        // not in the list.
        seen << external_id;
        try {
            const std::optional<QString> difficulty = text_or_none(row.value(2));
            SourceRecord record;
            record.source_code = site->code;
            record.external_id = external_id;
            record.raw_sgf = *sgf;
            record.region_kind = options.region_override ? *options.region_override : infer_problem_region(*sgf);
            record.difficulty = difficulty;
            record.rating = rating_of(difficulty, options.fallback_rating);
            // Takes the difficulty as the mirror wrote it, with the "?" that rating_of strips.
            record.rating_uncertain = rating_is_uncertain(kind, difficulty);
            record.problem_type = options.problem_type;
            record.problem_goal = options.problem_goal;
            record.language_code = site->language;
            QJsonObject payload;
            if (kind == u"goproblems") {
                payload = {{QStringLiteral("status"), json_of(row.value(5))},
                           {QStringLiteral("is_deleted"), json_of(row.value(6))},
                           {QStringLiteral("title"), json_of(row.value(3))},
                           {QStringLiteral("firstmove"), json_of(row.value(4))}};
                record.source_url = GOPROBLEMS_PROBLEM_URL + u'/' + external_id;
            } else {
                payload = {{QStringLiteral("problem_id"), json_of(row.value(3))},
                           {QStringLiteral("source_url"), json_of(row.value(4))},
                           {QStringLiteral("page"), json_of(row.value(5))},
                           {QStringLiteral("chapter"), json_of(row.value(6))},
                           {QStringLiteral("book"), json_of(row.value(7))},
                           {QStringLiteral("book_id"), json_of(row.value(8))},
                           {QStringLiteral("title"), QJsonValue()},
                           {QStringLiteral("firstmove"), QJsonValue()}};
                record.source_url = text_or_none(row.value(4));
            }
            payload.insert(QStringLiteral("inferred_region"), record.region_kind);
            record.raw_payload = payload;
            const ImportOutcome outcome = import_record(record, site->domain, QStringLiteral("website"), {},
                                                        options.force_reprocess);
            // One outcome is counted per record, and skipped wins over created. With rejected,
            // these add up to processed, and processed plus without_answers gives scanned.
            ++counters[outcome.skipped ? "skipped" : outcome.created ? "created" : "linked"];
        } catch (const std::exception &) {
            ++counters["rejected"]; // its staging row keeps the failure
        }
        // Rows without answers return before this, so 1200 rows of which 100 lack answers give
        // 1100 processed and 22 calls. An exception from the callback is outside the try above and
        // ends the import.
        if (options.progress && counters.value("processed") % 50 == 0) options.progress(counters);
    };

    {
        const book::ConnectionPtr mirror = book::open_postgresql(mirror_connection_params(mirror_params));
        try {
            // The cursor is declared without WITH HOLD and so lives no longer than its
            // transaction; with autocommit on, the FETCH statements would not find it.
            mirror->set_autocommit(false);
            mirror->run(QStringLiteral("SET TRANSACTION READ ONLY"));
            mirror->run(QStringLiteral("DECLARE eklo_mirror_rows NO SCROLL CURSOR FOR ") + site->rows);
            for (;;) {
                const auto batch =
                    mirror->run(QStringLiteral("FETCH FORWARD %1 FROM eklo_mirror_rows").arg(CURSOR_ROWS)).rows;
                for (const QVariantList &row : batch) import_row(row);
                // A short batch marks the end: 1200 rows come as 500, 500 and 200, while 1000 rows
                // need a third, empty fetch.
                if (batch.size() < CURSOR_ROWS) break;
            }
        } catch (...) {
            // A core::Error from the rollback is dropped, so the connection is still closed and
            // the caller gets the first failure.
            try {
                mirror->rollback();
            } catch (const core::Error &) {
            }
            mirror->close();
            throw;
        }
        mirror->rollback();
        mirror->close();
    }

    // Reached only when all rows were read. After a broken scan the list would be partial, and
    // items still on the mirror would look missing.
    if (options.remove_missing) counters["removed"] = prune_source_items(site->code, seen);
    try {
        // Counts this source's problems that share board size and position hash with another
        // problem. If two of its own problems match each other, both count; if the twin belongs to
        // another source alone, one does.
        counters["position_matches"] =
            conn_
                ->run(sql(QStringLiteral(
                          "SELECT count(DISTINCT p.problem_id) FROM {problems}.source s JOIN {staging}.source_item si "
                          "ON si.source_id = s.source_id JOIN {problems}.problem_origin o ON o.source_item_id = "
                          "si.source_item_id JOIN {problems}.problem p ON p.problem_id = o.problem_id WHERE s.code = "
                          "? AND EXISTS (SELECT 1 FROM {problems}.problem q WHERE q.problem_id <> p.problem_id AND "
                          "q.board_width = p.board_width AND q.board_height = p.board_height AND q.position_sha256 = "
                          "p.position_sha256)")),
                      {site->code})
                .rows.first()
                .value(0)
                .toInt();
        conn_->rollback();
    } catch (...) {
        conn_->rollback();
        throw;
    }
    counters["orphans"] = cleanup_orphan_problems();
    return counters;
}

} // namespace eklo::problems
