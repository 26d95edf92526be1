/*
 * Takes one queued job from its claim to a recorded outcome. run_once first commits the claim
 * together with the run's start, then looks the job type up in the registry and calls its
 * processor, whose writes go through the same repository connection. Success commits those writes
 * with the end of the run and of the job. Failure rolls them back, carries out the work the
 * processor left in the context, and only then records the failed run. The connection's own commit
 * mode is restored between the claim and the processor, so that the processor's writes are not
 * committed one by one on the claim's account.
 */
#include "eklo_knowledge/processing.h"
#include "eklo_knowledge/document_extraction.h"

#include "eklo_knowledge/repository.h"

#include "eklo_book/db/connection.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

namespace eklo::knowledge {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.knowledge.processing"));
    return logger;
}

// While it lives, statements outside an open transaction commit one by one; a transaction already
// open takes them in as before.
class EachStatementCommits {
public:
    // The former mode is read before it is changed, and the destructor puts it back on every way
    // out of the scope, an early return or an exception included.
    explicit EachStatementCommits(book::Connection &connection)
        : connection_(connection), before_(connection.autocommit()) {
        connection_.set_autocommit(true);
    }
    ~EachStatementCommits() { connection_.set_autocommit(before_); }
    EachStatementCommits(const EachStatementCommits &) = delete;
    EachStatementCommits &operator=(const EachStatementCommits &) = delete;

private:
    book::Connection &connection_;
    bool before_;
};

// A project error is prefixed with its own kind; other exceptions share the prefix "Exception".
// The result is stored as the failure text of the run and the job.
QString error_text(const std::exception &error) {
    if (const auto *known = dynamic_cast<const core::Error *>(&error))
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(known->kind()), known->message());
    return QStringLiteral("Exception: %1").arg(QString::fromUtf8(error.what()));
}

} // namespace

void ProcessorRegistry::register_processor(const QString &job_type, Processor processor) {
    // The type is stored trimmed, while get compares its argument as given: a type registered as "
    // x " is found as "x" only.
    const QString type = job_type.trimmed();
    if (type.isEmpty()) throw core::ValueError(QStringLiteral("job_type is required"));
    processors_[type] = std::move(processor);
}

const Processor &ProcessorRegistry::get(const QString &job_type) const {
    const auto it = processors_.find(job_type);
    if (it == processors_.end())
        throw core::KeyError(QStringLiteral("No processor is registered for job type '%1'").arg(job_type));
    // The reference points into the map: registering other types leaves it valid, and registering
    // the same type again replaces the function behind it.
    return it->second;
}

// Two job types differ from the name of their function: "extract_document" runs
// extract_structured_document and "match_positions" runs match_position.
ProcessorRegistry default_processor_registry() {
    ProcessorRegistry registry;
    registry.register_processor(QStringLiteral("hash_source_file"), hash_source_file);
    registry.register_processor(QStringLiteral("register_document"), register_document);
    registry.register_processor(QStringLiteral("extract_pages"), extract_pages);
    registry.register_processor(QStringLiteral("extract_document"), extract_structured_document);
    registry.register_processor(QStringLiteral("match_positions"), match_position);
    registry.register_processor(QStringLiteral("import_knowledge_proposals"), import_knowledge_proposals);
    registry.register_processor(QStringLiteral("fetch_web_article"), fetch_web_article);
    registry.register_processor(QStringLiteral("analyze_position_with_katago"), analyze_position_with_katago);
    registry.register_processor(QStringLiteral("import_eklo_book"), import_eklo_book);
    registry.register_processor(QStringLiteral("sync_corpus_batch"), sync_corpus_batch);
    return registry;
}

// The repository is held by reference and must outlive the worker.
GoKnowledgeWorker::GoKnowledgeWorker(GoKnowledgeRepository &repository, const QString &worker_id,
                                     std::optional<ProcessorRegistry> registry)
    : repository_(repository), worker_id_(worker_id.trimmed()),
      registry_(registry ? std::move(*registry) : default_processor_registry()) {
    if (worker_id_.isEmpty()) throw core::ValueError(QStringLiteral("worker_id is required"));
}

std::optional<ProcessingJob> GoKnowledgeWorker::run_once() {
    book::Connection &connection = repository_.connection();
    std::optional<ProcessingJob> job;
    qint64 run_id = 0;
    {
        // The claim and the run's start are one statement committed by itself, so that other
        // workers skip the job at once; it commits without a BEGIN and a COMMIT of its own.
        EachStatementCommits bookkeeping(connection);
        auto claimed = repository_.claim_next_job_and_start_run(worker_id_, QString::fromLatin1(BUILTIN_PROCESSOR_TYPE),
                                                                QStringLiteral("1"));
        if (!claimed) {
            // If a transaction was already open, the claim statement ran inside it, and this ends
            // it.
            connection.rollback();
            return std::nullopt;
        }
        connection.commit();
        job = std::move(claimed->job);
        run_id = claimed->processing_run_id;
    }
    ProcessingContext context{repository_, {}};
    QJsonObject result;
    std::optional<QString> failure;
    bool lasting = false; // a refusal of the document itself: another attempt would only repeat it
    try {
        // The lookup stands inside the try, so an unregistered job type is recorded as a failed
        // attempt instead of leaving the claimed job without an outcome.
        result = registry_.get(job->job_type)(context, *job);
    } catch (const std::exception &error) {
        failure = error_text(error);
        lasting = dynamic_cast<const DocumentRefused *>(&error) != nullptr;
    }
    if (!failure && !connection.in_transaction()) {
        // The processor wrote nothing: the run's end and the job's end are one statement, which
        // commits by itself.
        try {
            EachStatementCommits bookkeeping(connection);
            repository_.complete_job_and_run(job->job_id, run_id, result);
            return job;
        } catch (const std::exception &error) {
            // With failure set, the next block is skipped and control falls through to the
            // rollback.
            failure = error_text(error);
        }
    }
    if (!failure) {
        // The processor's writes, the run's end and the job's end are committed together.
        try {
            repository_.finish_processing_run(run_id, QStringLiteral("completed"), result);
            repository_.finish_job(job->job_id, result);
            // A commit that throws is treated like a failing processor.
            connection.commit();
            return job;
        } catch (const std::exception &error) {
            failure = error_text(error);
        }
    }
    // Must precede the loop below, whose commits would otherwise keep the failed attempt's partial
    // writes.
    connection.rollback();
    for (const auto &redo : context.after_rollback) {
        try {
            redo(repository_);
            connection.commit();
        } catch (const std::exception &error) {
            connection.rollback();
            log().warning(QStringLiteral("Could not record the outcome of job %1 after its rollback: %2")
                              .arg(job->job_id)
                              .arg(error_text(error)));
        }
    }
    // The claim counted this attempt.
    const bool retry = !lasting && job->attempts < job->max_attempts;
    // With max_attempts 3, a failure on attempt 2 allows a retry and one on attempt 3 does not; a
    // refused document gets none at any count.
    repository_.finish_processing_run(run_id, QStringLiteral("failed"), {}, {}, *failure);
    repository_.finish_job(job->job_id, {}, *failure, retry);
    connection.commit();
    return job;
}

// Failed jobs count as handled too, because run_once returns them as well. A limit of 0 or less
// claims nothing.
int GoKnowledgeWorker::run_until_empty(int limit) {
    int handled = 0;
    for (int i = 0; i < limit; ++i) {
        if (!run_once()) break;
        ++handled;
    }
    return handled;
}

} // namespace eklo::knowledge
