#pragma once
// The stored records of the knowledge corpus. Each is read from the row of the columns its
// from_row names (in that order) and from its JSON form; JSON columns come as text or as values.
#include "eklo_book/db/row.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::knowledge {

// Workflow statuses of a source; any other value is refused.
extern const QStringList SOURCE_STATUSES;
const QStringList &source_statuses();
// Statuses a knowledge item's status change accepts.
const QStringList &knowledge_statuses();
// Statuses of a queued job.
const QStringList &job_statuses();

// A JSON column's value as an object: parsed when it comes as text; null, empty or non-object
// text reads as {}.
QJsonObject json_object_value(const QVariant &value);
// Compact JSON text of a mapping (no blanks, non-ASCII characters as they are).
QString compact_json(const QJsonObject &object);
QString compact_json(const QJsonArray &array);

struct KnowledgeSource {
    qint64 source_id = 0;
    QString source_kind;
    QString title;
    QString workflow_status;
    QString trust_level;
    QString language;
    QString author;
    QJsonObject metadata;
    std::optional<QDateTime> created_at;
    std::optional<QDateTime> updated_at;

    // source_id, source_kind, title, workflow_status, trust_level, language, author, metadata,
    // created_at, updated_at.
    static KnowledgeSource from_row(const book::Row &row);
    static KnowledgeSource from_json(const QJsonObject &json);
    QJsonObject to_json() const;
    bool operator==(const KnowledgeSource &) const = default;
};

struct ExternalReference {
    qint64 external_ref_id = 0;
    QString source_system;
    QString database_name;
    QString schema_name;
    QString table_name;
    QString entity_type;
    QString external_id;
    QString external_sub_id;
    QString content_checksum;
    QJsonObject metadata;

    // The same ten columns in this order.
    static ExternalReference from_row(const book::Row &row);
    static ExternalReference from_json(const QJsonObject &json);
    QJsonObject to_json() const;
    bool operator==(const ExternalReference &) const = default;
};

struct PositionIdentity {
    QString canonical_hash;
    int board_size = 19;
    QString to_play = QStringLiteral("B");
    QJsonObject stones; // "B" and "W": arrays of two-letter points
    QString canonical_sgf;
    QString sequence_hash;
    QJsonObject ko_state; // "point" when a ko capture is pending
    QString ruleset;
    double komi = 0.0;

    // ValueError, in this order: "canonical_hash is required", "board_size must be between 2 and
    // 52", "to_play must be B or W".
    const PositionIdentity &validate() const;
    // canonical_hash, board_size, to_play, stones, canonical_sgf, sequence_hash, ko_state,
    // ruleset, komi.
    static PositionIdentity from_row(const book::Row &row);
    static PositionIdentity from_json(const QJsonObject &json);
    QJsonObject to_json() const;
    bool operator==(const PositionIdentity &) const = default;
};

struct KnowledgeItem {
    qint64 knowledge_id = 0;
    QString item_type;
    QString title;
    QString statement;
    QString status;
    QString language;
    std::optional<double> confidence;
    QJsonObject metadata;
    std::optional<QDateTime> created_at;
    std::optional<QDateTime> updated_at;

    // knowledge_id, item_type, title, statement, status, language, confidence, metadata,
    // created_at, updated_at.
    static KnowledgeItem from_row(const book::Row &row);
    static KnowledgeItem from_json(const QJsonObject &json);
    QJsonObject to_json() const;
    bool operator==(const KnowledgeItem &) const = default;
};

struct ProcessingJob {
    qint64 job_id = 0;
    QString job_type;
    QString status;
    int priority = 100;
    int attempts = 0;
    int max_attempts = 3;
    std::optional<qint64> source_id;
    std::optional<qint64> document_node_id;
    std::optional<qint64> fragment_id;
    QJsonObject payload;
    QJsonObject result;
    QString error_message;
    QString locked_by;

    // job_id, job_type, status, priority, attempts, max_attempts, source_id, document_node_id,
    // fragment_id, locked_by, payload, result, error_message.
    static ProcessingJob from_row(const book::Row &row);
    static ProcessingJob from_json(const QJsonObject &json);
    QJsonObject to_json() const;
    bool operator==(const ProcessingJob &) const = default;
};

} // namespace eklo::knowledge
