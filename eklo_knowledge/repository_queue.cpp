/*
 * Runs a queue of processing jobs and the log of their runs in PostgreSQL. A job enters through
 * enqueue_job, a claim marks it running and counts the attempt, and finish_job or
 * complete_job_and_run clears its lock and records the outcome. A run is a separate row that
 * points at its job: it is opened together with the claim or by start_processing_run, and closed
 * on its own or together with the job. Updates by id throw KeyError when no row matches, while a
 * claim that finds no work returns nullopt.
 */
#include "eklo_knowledge/repository.h"
#include "eklo_knowledge/repository_sql.h"

#include "eklo_core/errors.h"

#include <algorithm>

namespace eklo::knowledge {

using detail::json_param;
using detail::nullable;
using detail::text_or_null;

namespace {

// Used both in RETURNING and in the outer SELECT of the combined claim, so the names must stay
// unqualified and resolve in both places.
const QString JOB_COLUMNS = QStringLiteral("job_id, job_type, status, priority, attempts, max_attempts, source_id, "
                                           "document_node_id, fragment_id, locked_by, payload, result, error_message");

core::KeyError unknown_job(qint64 job_id) {
    return core::KeyError(QStringLiteral("Unknown processing job: %1").arg(job_id));
}

// Takes one bound value, the worker, and ends in RETURNING so that it can run alone or inside a
// WITH. When the schema's function yields NULL, the comparison matches no row and nothing is
// claimed. COALESCE keeps the first start time over later attempts, while locked_at is renewed by
// each claim.
QString claim_statement() {
    // One statement: the choice and the update are atomic, and rows other claimers hold are
    // skipped. The choice is the schema's function, which keeps its plan to a walk of the claim
    // index; `ready` keeps the dependents of unfinished or failed jobs out of that index.
    return QStringLiteral("UPDATE knowledge_sources.processing_jobs AS j SET status = 'running', "
                          "attempts = j.attempts + 1, locked_by = ?, locked_at = now(), "
                          "started_at = COALESCE(j.started_at, now()), updated_at = now() "
                          "WHERE j.job_id = (SELECT knowledge_sources.next_claimable_job()) RETURNING ") +
           JOB_COLUMNS;
}

// Stores " w1 " as "w1". A blank name throws while the arguments are being built, before a job
// could be marked running without a holder.
QString required_worker(const QString &worker_id) {
    const QString worker = worker_id.trimmed();
    if (worker.isEmpty()) throw core::ValueError(QStringLiteral("worker_id is required"));
    return worker;
}

} // namespace

// An empty dedupe_key falls outside the conflict rule, so such a call adds a new job. A repeated
// key updates the existing job and returns its id: the smaller priority number stays (50 then 10
// gives 10, 10 then 50 also gives 10) and the payload is replaced, but status, attempts, links and
// max_attempts are not touched. DO UPDATE is also what makes RETURNING yield a row on a conflict,
// which returned_id needs.
qint64 GoKnowledgeRepository::enqueue_job(const QString &job_type, const JobFields &f) {
    return returned_id(
        QStringLiteral("INSERT INTO knowledge_sources.processing_jobs (job_type, source_id, document_node_id, "
                       "fragment_id, depends_on_job_id, payload, priority, max_attempts, dedupe_key) "
                       "VALUES (?, ?, ?, ?, ?, ?::jsonb, ?, ?, ?) "
                       "ON CONFLICT (job_type, dedupe_key) WHERE dedupe_key <> '' DO UPDATE SET "
                       "priority = LEAST(knowledge_sources.processing_jobs.priority, EXCLUDED.priority), "
                       "payload = EXCLUDED.payload, updated_at = now() RETURNING job_id"),
        {job_type, nullable(f.source_id), nullable(f.document_node_id), nullable(f.fragment_id),
         nullable(f.depends_on_job_id), json_param(f.payload), f.priority, f.max_attempts, f.dedupe_key});
}

std::optional<ProcessingJob> GoKnowledgeRepository::claim_next_job(const QString &worker_id) {
    const auto rows = run(claim_statement(), {required_worker(worker_id)}).rows;
    if (rows.isEmpty()) return std::nullopt;
    return ProcessingJob::from_row(book::Row(nullptr, rows.first()));
}

// The bound values follow the placeholders in the text: worker first, inside the claim, then
// processor type and version. The job's type serves as the processor name. With nothing claimed,
// the INSERT selects no rows and the join is empty; with one job, it joins one row to one row.
// Being one statement, a failed insert of the run also undoes the claim.
std::optional<GoKnowledgeRepository::ClaimedJob>
GoKnowledgeRepository::claim_next_job_and_start_run(const QString &worker_id, const QString &processor_type,
                                                    const QString &processor_version) {
    // The run's start rides on the claim: a worker's bookkeeping before its processor is then one
    // round trip to the server instead of two. The columns are named, so that the statement is
    // prepared once and kept (one whose result comes from "*" is prepared for each run).
    const auto rows = run(QStringLiteral("WITH claimed AS (") + claim_statement() +
                              QStringLiteral(
                                  "), started AS (INSERT INTO knowledge_sources.processing_runs (job_id, "
                                  "processor_type, processor_name, processor_version, status) SELECT job_id, ?, "
                                  "job_type, ?, 'running' FROM claimed RETURNING processing_run_id) "
                                  "SELECT ") +
                              JOB_COLUMNS + QStringLiteral(", processing_run_id FROM claimed, started"),
                          {required_worker(worker_id), processor_type, processor_version})
                          .rows;
    if (rows.isEmpty()) return std::nullopt;
    const QVariantList &row = rows.first();
    // The run's id is selected after the job's columns: of 14 values the first 13 make the job and
    // the last is the id. A column added after processing_run_id would break this split.
    return ClaimedJob{ProcessingJob::from_row(book::Row(nullptr, row.mid(0, row.size() - 1))), row.last().toLongLong()};
}

QList<ProcessingJob> GoKnowledgeRepository::list_jobs(const std::optional<QString> &status, OptionalId source_id,
                                                      int limit) {
    // A misspelt status is reported as an error instead of looking like an empty queue.
    if (status && !job_statuses().contains(*status))
        throw core::ValueError(QStringLiteral("Unknown processing job status: ") + *status);
    // Zero and negative limits become 1, and 20000 becomes 5000.
    limit = std::clamp(limit, 1, 5'000);
    QString sql = QStringLiteral("SELECT ") + JOB_COLUMNS + QStringLiteral(" FROM knowledge_sources.processing_jobs");
    // Conditions and values are appended in pairs, so the placeholders and params keep the same
    // order; the limit has to come last.
    QStringList where;
    QVariantList params;
    if (status) {
        where << QStringLiteral("status = ?");
        params << *status;
    }
    if (source_id) {
        where << QStringLiteral("source_id = ?");
        params << *source_id;
    }
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // job_id settles the order of jobs that share a creation time.
    sql += QStringLiteral(" ORDER BY created_at DESC, job_id DESC LIMIT ?");
    params << limit;
    QList<ProcessingJob> out;
    for (const auto &row : run(sql, params).rows) out << ProcessingJob::from_row(book::Row(nullptr, row));
    return out;
}

// The other statuses come from claiming and finishing. The lock, error and completion time are
// cleared, but attempts stays, so a later claim counts on from the old number.
void GoKnowledgeRepository::set_job_status(qint64 job_id, const QString &status) {
    if (status != u"pending" && status != u"cancelled")
        throw core::ValueError(QStringLiteral("A job can only be manually set to pending or cancelled"));
    const auto result = run(
        QStringLiteral("UPDATE knowledge_sources.processing_jobs SET status = ?, error_message = NULL, "
                       "locked_by = NULL, locked_at = NULL, completed_at = NULL, updated_at = now() "
                       "WHERE job_id = ?"),
        {status, job_id});
    // PostgreSQL counts matched rows even if their values stay the same, so setting the current
    // status again is no error; zero means there is no such job.
    if (result.rows_affected != 1) throw unknown_job(job_id);
}

void GoKnowledgeRepository::finish_job(qint64 job_id, const QJsonObject &result, const QString &error_message,
                                       bool retry) {
    // retry outranks the error: with retry set, "timeout" is stored but the job goes back to
    // pending without a completion time. Without retry, "timeout" gives failed and an empty
    // message gives completed.
    const QString status = retry ? QStringLiteral("pending")
                                 : (!error_message.isEmpty() ? QStringLiteral("failed") : QStringLiteral("completed"));
    const auto changed = run(
        QStringLiteral("UPDATE knowledge_sources.processing_jobs SET status = ?, result = ?::jsonb, "
                       "error_message = ?, locked_by = NULL, locked_at = NULL, "
                       "completed_at = CASE WHEN ? THEN NULL ELSE now() END, updated_at = now() "
                       "WHERE job_id = ?"),
        {status, json_param(result), text_or_null(error_message), retry, job_id});
    if (changed.rows_affected != 1) throw unknown_job(job_id);
}

// Adds a run without touching the job's row, so it pairs with claim_next_job. Unlike the combined
// claim, it lets the caller choose the processor name and configuration.
qint64 GoKnowledgeRepository::start_processing_run(qint64 job_id, const QString &processor_type,
                                                   const QString &processor_name, const QString &processor_version,
                                                   const QJsonObject &configuration) {
    return returned_id(QStringLiteral("INSERT INTO knowledge_sources.processing_runs (job_id, processor_type, "
                                      "processor_name, processor_version, configuration, status) "
                                      "VALUES (?, ?, ?, ?, ?::jsonb, 'running') RETURNING processing_run_id"),
                       {job_id, processor_type, processor_name, processor_version, json_param(configuration)});
}

void GoKnowledgeRepository::finish_processing_run(qint64 processing_run_id, const QString &status,
                                                  const QJsonObject &output, const QJsonObject &metrics,
                                                  const QString &error_message) {
    // The schema's function keeps the update to a walk of the run's key, one statement without a
    // plan of its own made for each run.
    const auto changed = run(
        QStringLiteral("SELECT knowledge_sources.finish_processing_run(?::bigint, ?::text, "
                       "?::jsonb, ?::jsonb, ?::text)"),
        {processing_run_id, status, json_param(output), json_param(metrics), text_or_null(error_message)});
    // A SELECT of the function gives a row whether or not a run was found, so the test reads the
    // returned count and not rows_affected.
    if (changed.rows.first().value(0).toInt() != 1)
        throw core::KeyError(QStringLiteral("Unknown processing run: %1").arg(processing_run_id));
}

void GoKnowledgeRepository::complete_job_and_run(qint64 job_id, qint64 processing_run_id, const QJsonObject &result) {
    // The run's end is a condition on the job's row found by its key (the cheaper test runs first),
    // so a missing job leaves the run as it was and a missing run leaves the job.
    const auto changed = run(
        QStringLiteral("UPDATE knowledge_sources.processing_jobs SET status = 'completed', result = ?::jsonb, "
                       "error_message = NULL, locked_by = NULL, locked_at = NULL, completed_at = now(), "
                       "updated_at = now() WHERE job_id = ? AND knowledge_sources.finish_processing_run("
                       "?::bigint, 'completed', ?::jsonb, '{}'::jsonb, NULL) = 1"),
        {json_param(result), job_id, processing_run_id, json_param(result)});
    // Either id can be the reason for zero rows, so the message names both.
    if (changed.rows_affected != 1)
        throw core::KeyError(
            QStringLiteral("Unknown processing job or run: %1, %2").arg(job_id).arg(processing_run_id));
}

} // namespace eklo::knowledge
