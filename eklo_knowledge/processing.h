#pragma once
// Workers that drain the corpus job queue: the registry of processors by job type (ten built in),
// the processors, and GoKnowledgeWorker, which claims one job at a time, runs its processor and
// records the attempt as a processing run. A job's writes, its run's end and the job's end are
// committed together; a failing attempt is rolled back while its claim and run stay.
#include "eklo_knowledge/model.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace eklo::knowledge {

class GoKnowledgeRepository;

// What a processor is given: the worker's repository (its writes share the worker's transaction)
// and the work to redo after a failed attempt is rolled back, each in a short transaction of its
// own (a failed web fetch's outcome, which the rollback would undo).
struct ProcessingContext {
    GoKnowledgeRepository &repository;
    std::vector<std::function<void(GoKnowledgeRepository &)>> after_rollback;
};

using Processor = std::function<QJsonObject(ProcessingContext &, const ProcessingJob &)>;

// The fixed word stored as the processor type of the built-in processors.
inline constexpr const char *BUILTIN_PROCESSOR_TYPE = "builtin";

class ProcessorRegistry {
public:
    // ValueError "job_type is required" for an empty type; a type registered again is replaced.
    void register_processor(const QString &job_type, Processor processor);
    // KeyError "No processor is registered for job type '<type>'".
    const Processor &get(const QString &job_type) const;

private:
    std::map<QString, Processor> processors_;
};

ProcessorRegistry default_processor_registry();

// Built-in processors (job types "hash_source_file", "register_document", "extract_pages",
// "extract_document", "match_positions", "import_knowledge_proposals", "fetch_web_article",
// "analyze_position_with_katago", "import_eklo_book", "sync_corpus_batch").
QJsonObject hash_source_file(ProcessingContext &context, const ProcessingJob &job);
QJsonObject register_document(ProcessingContext &context, const ProcessingJob &job);
QJsonObject extract_pages(ProcessingContext &context, const ProcessingJob &job);
QJsonObject extract_structured_document(ProcessingContext &context, const ProcessingJob &job);
QJsonObject match_position(ProcessingContext &context, const ProcessingJob &job);
QJsonObject import_knowledge_proposals(ProcessingContext &context, const ProcessingJob &job);
QJsonObject fetch_web_article(ProcessingContext &context, const ProcessingJob &job);
QJsonObject analyze_position_with_katago(ProcessingContext &context, const ProcessingJob &job);
QJsonObject import_eklo_book(ProcessingContext &context, const ProcessingJob &job);
QJsonObject sync_corpus_batch(ProcessingContext &context, const ProcessingJob &job);

// The folder of extracted document images: "knowledge_document_assets" in the corpus's per-user
// data folder.
QString document_asset_root();

class GoKnowledgeWorker {
public:
    // ValueError "worker_id is required" for an empty id; the default registry without one.
    GoKnowledgeWorker(GoKnowledgeRepository &repository, const QString &worker_id,
                      std::optional<ProcessorRegistry> registry = std::nullopt);

    // The claimed job (as claimed), or nothing on an empty queue.
    std::optional<ProcessingJob> run_once();
    // Jobs handled, at most `limit`; stops at the first empty claim.
    int run_until_empty(int limit = 100);

    const QString &worker_id() const { return worker_id_; }

private:
    GoKnowledgeRepository &repository_;
    QString worker_id_;
    ProcessorRegistry registry_;
};

} // namespace eklo::knowledge
