#pragma once
// GoKnowledgeRepository: the one access class over the corpus schemas knowledge_sources and
// knowledge_core. It wraps a connection the caller opened and owns and never commits or rolls
// back: every operation runs in the caller's transaction (a `book::Transaction` on
// `connection()`). Argument checks run before any statement, so a refused call writes nothing.
// Errors: ValueError (invalid argument) and KeyError (not found) with fixed English messages;
// errors of the database pass through unchanged.
#include "eklo_knowledge/model.h"

#include "eklo_book/db/connection.h"
#include "eklo_shared/board_view/board_view.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace eklo::knowledge {

using OptionalId = std::optional<qint64>;

struct SourceFields {
    QString workflow_status = QStringLiteral("selected");
    QString trust_level = QStringLiteral("curated");
    QString language;
    QString author;
    std::optional<int> publication_year;
    QString publisher;
    QString rights_status = QStringLiteral("unknown");
    QJsonObject metadata;
};

struct LibraryLinkFields {
    QString source_system = QStringLiteral("library");
    QString database_name;
    QString schema_name = QStringLiteral("public");
    QString table_name = QStringLiteral("library");
    QString path_snapshot;
    QString file_checksum;
    QJsonObject metadata_snapshot;
    QString match_status = QStringLiteral("confirmed");
};

struct SourceFileFields {
    QString file_role = QStringLiteral("primary");
    QString file_checksum;
    std::optional<qint64> file_size;
    QString mime_type;
    std::optional<int> page_count;
    QJsonObject metadata;
};

struct SourceFile {
    qint64 source_file_id = 0;
    QString file_path;
    QString file_checksum;
    std::optional<qint64> file_size;
    QString mime_type;
    std::optional<int> page_count;
    QJsonObject metadata;
    bool operator==(const SourceFile &) const = default;
};

struct DocumentNodeFields {
    QString node_key;
    QString title;
    OptionalId parent_node_id;
    int ordinal = 0;
    std::optional<int> page_from;
    std::optional<int> page_to;
    QString author;
    QString language;
    QJsonObject metadata;
};

struct FragmentFields {
    QString fragment_key;
    OptionalId document_node_id;
    std::optional<int> page_number;
    QString page_label;
    int ordinal = 0;
    QJsonObject bbox;
    QString original_text;
    QJsonObject extracted_data;
    QString content_checksum;
    std::optional<double> confidence;
};

struct ArtifactFields {
    OptionalId fragment_id;
    QString file_path;
    QString text_content;
    QJsonObject payload;
    QString content_checksum;
};

struct ExternalRefFields {
    QString database_name;
    QString schema_name;
    QString table_name;
    QString external_sub_id;
    QString content_checksum;
    QJsonObject metadata;
};

struct PositionLinkFields {
    std::optional<int> move_number;
    QList<int> variation_path;
    std::optional<int> source_orientation;
    QJsonObject metadata;
};

struct KnowledgeItemFields {
    QString status = QStringLiteral("extracted");
    QString language = QStringLiteral("en");
    std::optional<double> confidence;
    QString content_fingerprint;
    QJsonObject metadata;
};

struct ConceptFields {
    QString concept_type = QStringLiteral("topic");
    OptionalId parent_concept_id;
    QJsonObject descriptions;
    QJsonObject aliases;
    QJsonObject metadata;
};

struct EvidenceRefs {
    OptionalId fragment_id;
    OptionalId external_ref_id;
    OptionalId position_id;
    QString relevance = QStringLiteral("supports");
    std::optional<double> confidence;
    QString note;
};

struct EvidenceRow {
    qint64 evidence_id = 0;
    QString evidence_type;
    OptionalId fragment_id;
    OptionalId external_ref_id;
    OptionalId position_id;
    QString relevance;
    std::optional<double> confidence;
    QString note;
    bool operator==(const EvidenceRow &) const = default;
};

struct JobFields {
    OptionalId source_id;
    OptionalId document_node_id;
    OptionalId fragment_id;
    OptionalId depends_on_job_id;
    QJsonObject payload;
    int priority = 100;
    int max_attempts = 3;
    QString dedupe_key;
};

class GoKnowledgeRepository {
public:
    // `sql_folder` holds "01_create_go_knowledge.sql" and "02_diagram_presentations.sql"; empty
    // means the scripts built into the library.
    explicit GoKnowledgeRepository(book::ConnectionPtr connection, QString sql_folder = {});

    book::Connection &connection() const { return *connection_; }
    const book::ConnectionPtr &connection_ptr() const { return connection_; }
    static QString builtin_sql_folder();

    // Creates both schemas (or finds them), under a transaction-scoped advisory lock taken first so
    // that two connections doing it at once do not race. FileNotFoundError "Schema script not
    // found: <path>" before anything of that script runs.
    void ensure_schema();

    // Sources, library links, files, document nodes, fragments, artifacts, presentations.
    KnowledgeSource register_source(const QString &source_kind, const QString &title, const SourceFields &fields = {});
    QList<KnowledgeSource> list_sources(const std::optional<QString> &workflow_status = std::nullopt);
    KnowledgeSource get_source(qint64 source_id);
    void set_source_status(qint64 source_id, const QString &workflow_status);
    qint64 link_library(qint64 source_id, const QString &library_id, const LibraryLinkFields &fields = {});
    qint64 add_source_file(qint64 source_id, const QString &file_path, const SourceFileFields &fields = {});
    std::optional<SourceFile> primary_source_file(qint64 source_id);
    void update_source_file_hash(qint64 source_file_id, const QString &checksum, std::optional<qint64> file_size);
    qint64 add_document_node(qint64 source_id, const QString &node_type, const DocumentNodeFields &fields = {});
    qint64 add_fragment(qint64 source_id, const QString &fragment_kind, const FragmentFields &fields = {});
    qint64 add_artifact(qint64 source_id, const QString &artifact_type, const ArtifactFields &fields = {});
    void set_diagram_presentation(qint64 source_id, qint64 external_ref_id, const shared::BoardView &view,
                                  const std::optional<QString> &sgf = std::nullopt);
    std::optional<shared::BoardView> get_diagram_presentation(qint64 external_ref_id);

    // References, positions, knowledge items, concepts and evidence.
    ExternalReference upsert_external_ref(const QString &source_system, const QString &entity_type,
                                          const QString &external_id, const ExternalRefFields &fields = {});
    qint64 upsert_position(const PositionIdentity &value);
    void link_position_external_ref(qint64 position_id, qint64 external_ref_id, const QString &role,
                                    const PositionLinkFields &fields = {});
    qint64 create_knowledge_item(const QString &item_type, const QString &title, const QString &statement,
                                 const KnowledgeItemFields &fields = {});
    QList<KnowledgeItem> list_knowledge_items(const std::optional<QString> &status = std::nullopt, int limit = 1000);
    void set_knowledge_status(qint64 knowledge_id, const QString &status);
    qint64 upsert_concept(const QString &slug, const QString &preferred_name, const ConceptFields &fields = {});
    void link_knowledge_concept(qint64 knowledge_id, qint64 concept_id, double relevance = 1.0,
                                bool is_primary = false);
    QList<EvidenceRow> evidence_summary(qint64 knowledge_id);
    qint64 add_evidence(qint64 knowledge_id, const QString &evidence_type, const EvidenceRefs &refs);

    // The job queue.
    qint64 enqueue_job(const QString &job_type, const JobFields &fields = {});
    std::optional<ProcessingJob> claim_next_job(const QString &worker_id);
    // claim_next_job and start_processing_run(job, processor_type, job type, processor_version) as
    // one statement: the claim and its run are written together or not at all. The run's id
    // beside the job, or nothing when no job is claimable.
    struct ClaimedJob {
        ProcessingJob job;
        qint64 processing_run_id = 0;
    };
    std::optional<ClaimedJob> claim_next_job_and_start_run(const QString &worker_id, const QString &processor_type,
                                                           const QString &processor_version);
    QList<ProcessingJob> list_jobs(const std::optional<QString> &status = std::nullopt, OptionalId source_id = {},
                                   int limit = 500);
    void set_job_status(qint64 job_id, const QString &status);
    void finish_job(qint64 job_id, const QJsonObject &result = {}, const QString &error_message = {},
                    bool retry = false);
    qint64 start_processing_run(qint64 job_id, const QString &processor_type, const QString &processor_name,
                                const QString &processor_version = {}, const QJsonObject &configuration = {});
    void finish_processing_run(qint64 processing_run_id, const QString &status, const QJsonObject &output = {},
                               const QJsonObject &metrics = {}, const QString &error_message = {});
    // finish_processing_run(run, "completed", result) and finish_job(job, result) as one
    // statement: both rows change together or neither does. KeyError when the run or the job is
    // unknown.
    void complete_job_and_run(qint64 job_id, qint64 processing_run_id, const QJsonObject &result);

private:
    book::StatementResult run(const QString &sql, const QVariantList &params = {});
    qint64 returned_id(const QString &sql, const QVariantList &params);
    QString read_script(const QString &name) const;

    book::ConnectionPtr connection_;
    QString sql_folder_;
};

} // namespace eklo::knowledge
