/*
 * Converts the corpus records between database rows and JSON objects. The from_row readers fill a
 * struct by position, so the columns and the struct's fields have to stay in step, while from_json
 * goes by key name and gives absent keys a fallback. Small helpers keep a missing id or time apart
 * from zero, as an empty optional, and write it back as JSON null. PositionIdentity also has a
 * validity check, which the readers don't run; validate() is a separate call.
 */
#include "eklo_knowledge/model.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace eklo::knowledge {

// Built during static initialization, so the initializer of a global in another source file can't
// count on it being filled yet. The two lists below are built inside their functions on first call
// instead.
const QStringList SOURCE_STATUSES{"selected",       "candidate",       "importing", "structured", "sgf_linked",
                                  "engine_checked", "editor_approved", "published", "rejected"};

const QStringList &source_statuses() { return SOURCE_STATUSES; }

const QStringList &knowledge_statuses() {
    static const QStringList statuses{"extracted",        "normalized", "engine_checked", "editor_approved",
                                      "curriculum_ready", "superseded", "rejected"};
    return statuses;
}

const QStringList &job_statuses() {
    static const QStringList statuses{"pending", "running", "completed", "failed", "cancelled"};
    return statuses;
}

// The type is tested before falling back to text because toString() on a variant holding an object
// or a map is empty, and the content would be lost.
QJsonObject json_object_value(const QVariant &value) {
    if (value.isNull()) return {};
    if (value.typeId() == QMetaType::QJsonObject) return value.toJsonObject();
    if (value.typeId() == QMetaType::QVariantMap) return QJsonObject::fromVariantMap(value.toMap());
    const QByteArray text = value.toString().toUtf8();
    if (text.trimmed().isEmpty()) return {};
    // Malformed text gives a null document, which isn't an object, so a parse failure looks the
    // same to the caller as an empty column; no error is raised.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isObject() ? doc.object() : QJsonObject();
}

QString compact_json(const QJsonObject &object) { return QString::fromUtf8(core::to_json_text(object, -1)); }
QString compact_json(const QJsonArray &array) { return QString::fromUtf8(core::to_json_text(array, -1)); }

namespace {

QString text_at(const book::Row &row, int i) { return row[i].isNull() ? QString() : row[i].toString(); }

// Keeps a null column as none, since a plain conversion would give 0 and a job without a source
// would seem to point at id 0.
std::optional<qint64> id_at(const book::Row &row, int i) {
    if (row[i].isNull()) return std::nullopt;
    return row[i].toLongLong();
}

std::optional<QDateTime> time_at(const book::Row &row, int i) {
    if (row[i].isNull()) return std::nullopt;
    return row[i].toDateTime();
}

// A value that isn't a string gives none, which covers both JSON null and an absent key. A string
// that fails to parse gives a present optional holding an invalid QDateTime.
std::optional<QDateTime> time_of(const QJsonValue &v) {
    if (!v.isString()) return std::nullopt;
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
}

// Writes the same format time_of reads, so a time keeps its milliseconds through JSON, and none
// comes back as none.
QJsonValue time_json(const std::optional<QDateTime> &t) {
    return t ? QJsonValue(t->toString(Qt::ISODateWithMs)) : QJsonValue();
}

// The number passes through a double, so ids are exact up to 2^53 (9007199254740992).
std::optional<qint64> id_of(const QJsonValue &v) {
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    return static_cast<qint64>(v.toDouble());
}

QJsonValue id_json(const std::optional<qint64> &v) { return v ? QJsonValue(*v) : QJsonValue(); }

} // namespace

// Values meet fields by position alone. Six QString fields stand in a row, so swapping two of them
// in the struct but not here would still compile and mix up the data.
KnowledgeSource KnowledgeSource::from_row(const book::Row &row) {
    return {row[0].toLongLong(), text_at(row, 1), text_at(row, 2),           text_at(row, 3), text_at(row, 4),
            text_at(row, 5),     text_at(row, 6), json_object_value(row[7]), time_at(row, 8), time_at(row, 9)};
}

// Metadata has to be a nested object here: unlike in from_row, an object held as text isn't parsed
// and reads as {}.
KnowledgeSource KnowledgeSource::from_json(const QJsonObject &j) {
    return {static_cast<qint64>(j["source_id"].toDouble()),
            j["source_kind"].toString(),
            j["title"].toString(),
            j["workflow_status"].toString(),
            j["trust_level"].toString(),
            j["language"].toString(),
            j["author"].toString(),
            j["metadata"].toObject(),
            time_of(j["created_at"]),
            time_of(j["updated_at"])};
}

QJsonObject KnowledgeSource::to_json() const {
    return {{"source_id", source_id},
            {"source_kind", source_kind},
            {"title", title},
            {"workflow_status", workflow_status},
            {"trust_level", trust_level},
            {"language", language},
            {"author", author},
            {"metadata", metadata},
            {"created_at", time_json(created_at)},
            {"updated_at", time_json(updated_at)}};
}

ExternalReference ExternalReference::from_row(const book::Row &row) {
    return {row[0].toLongLong(), text_at(row, 1), text_at(row, 2), text_at(row, 3), text_at(row, 4),
            text_at(row, 5),     text_at(row, 6), text_at(row, 7), text_at(row, 8), json_object_value(row[9])};
}

// The external ids are text: a JSON number such as 12 reads as empty, since QJsonValue::toString()
// doesn't convert numbers.
ExternalReference ExternalReference::from_json(const QJsonObject &j) {
    return {static_cast<qint64>(j["external_ref_id"].toDouble()),
            j["source_system"].toString(),
            j["database_name"].toString(),
            j["schema_name"].toString(),
            j["table_name"].toString(),
            j["entity_type"].toString(),
            j["external_id"].toString(),
            j["external_sub_id"].toString(),
            j["content_checksum"].toString(),
            j["metadata"].toObject()};
}

QJsonObject ExternalReference::to_json() const {
    return {{"external_ref_id", external_ref_id},
            {"source_system", source_system},
            {"database_name", database_name},
            {"schema_name", schema_name},
            {"table_name", table_name},
            {"entity_type", entity_type},
            {"external_id", external_id},
            {"external_sub_id", external_sub_id},
            {"content_checksum", content_checksum},
            {"metadata", metadata}};
}

// Returns the record itself so that the check can be chained. Both limits are inclusive, and the
// upper one equals the 52 letters (a-z, A-Z) SGF has for a coordinate. to_play is compared
// exactly, so a lower-case b is refused.
const PositionIdentity &PositionIdentity::validate() const {
    if (canonical_hash.trimmed().isEmpty()) throw core::ValueError(QStringLiteral("canonical_hash is required"));
    if (board_size < 2 || board_size > 52)
        throw core::ValueError(QStringLiteral("board_size must be between 2 and 52"));
    if (to_play != u"B" && to_play != u"W") throw core::ValueError(QStringLiteral("to_play must be B or W"));
    return *this;
}

PositionIdentity PositionIdentity::from_row(const book::Row &row) {
    return {text_at(row, 0),           row[1].toInt(),  text_at(row, 2),
            json_object_value(row[3]), text_at(row, 4), text_at(row, 5),
            json_object_value(row[6]), text_at(row, 7), row[8].toDouble()};
}

// A board_size that is absent or not a whole number becomes 19, while an absent to_play becomes
// empty text, which validate() refuses, rather than the struct's default B.
PositionIdentity PositionIdentity::from_json(const QJsonObject &j) {
    return {j["canonical_hash"].toString(), j["board_size"].toInt(19),     j["to_play"].toString(),
            j["stones"].toObject(),         j["canonical_sgf"].toString(), j["sequence_hash"].toString(),
            j["ko_state"].toObject(),       j["ruleset"].toString(),       j["komi"].toDouble()};
}

QJsonObject PositionIdentity::to_json() const {
    return {{"canonical_hash", canonical_hash},
            {"board_size", board_size},
            {"to_play", to_play},
            {"stones", stones},
            {"canonical_sgf", canonical_sgf},
            {"sequence_hash", sequence_hash},
            {"ko_state", ko_state},
            {"ruleset", ruleset},
            {"komi", komi}};
}

KnowledgeItem KnowledgeItem::from_row(const book::Row &row) {
    return {row[0].toLongLong(),
            text_at(row, 1),
            text_at(row, 2),
            text_at(row, 3),
            text_at(row, 4),
            text_at(row, 5),
            row[6].isNull() ? std::nullopt : std::optional<double>(row[6].toDouble()),
            json_object_value(row[7]),
            time_at(row, 8),
            time_at(row, 9)};
}

// isDouble() holds for any JSON number, so a confidence of 0 is kept as 0.0, while null, an absent
// key or a number in quotes gives none.
KnowledgeItem KnowledgeItem::from_json(const QJsonObject &j) {
    return {static_cast<qint64>(j["knowledge_id"].toDouble()),
            j["item_type"].toString(),
            j["title"].toString(),
            j["statement"].toString(),
            j["status"].toString(),
            j["language"].toString(),
            j["confidence"].isDouble() ? std::optional<double>(j["confidence"].toDouble()) : std::nullopt,
            j["metadata"].toObject(),
            time_of(j["created_at"]),
            time_of(j["updated_at"])};
}

QJsonObject KnowledgeItem::to_json() const {
    return {{"knowledge_id", knowledge_id},
            {"item_type", item_type},
            {"title", title},
            {"statement", statement},
            {"status", status},
            {"language", language},
            {"confidence", confidence ? QJsonValue(*confidence) : QJsonValue()},
            {"metadata", metadata},
            {"created_at", time_json(created_at)},
            {"updated_at", time_json(updated_at)}};
}

// The indexes don't follow the fields: locked_by is column 9 but the last member, so the list runs
// 8, 10, 11, 12 and then 9. Renumbering them in sequence would put the locked_by value into
// payload and shift the rest.
ProcessingJob ProcessingJob::from_row(const book::Row &row) {
    return {row[0].toLongLong(),
            text_at(row, 1),
            text_at(row, 2),
            row[3].toInt(),
            row[4].toInt(),
            row[5].toInt(),
            id_at(row, 6),
            id_at(row, 7),
            id_at(row, 8),
            json_object_value(row[10]),
            json_object_value(row[11]),
            text_at(row, 12),
            text_at(row, 9)};
}

// The fallbacks 100 and 3 repeat the member defaults in the header, which don't apply when a value
// is given explicitly; change them together. An explicit priority of 0 is kept.
ProcessingJob ProcessingJob::from_json(const QJsonObject &j) {
    return {static_cast<qint64>(j["job_id"].toDouble()),
            j["job_type"].toString(),
            j["status"].toString(),
            j["priority"].toInt(100),
            j["attempts"].toInt(),
            j["max_attempts"].toInt(3),
            id_of(j["source_id"]),
            id_of(j["document_node_id"]),
            id_of(j["fragment_id"]),
            j["payload"].toObject(),
            j["result"].toObject(),
            j["error_message"].toString(),
            j["locked_by"].toString()};
}

// Unset ids are written as null, which id_of reads as none again.
QJsonObject ProcessingJob::to_json() const {
    return {{"job_id", job_id},
            {"job_type", job_type},
            {"status", status},
            {"priority", priority},
            {"attempts", attempts},
            {"max_attempts", max_attempts},
            {"source_id", id_json(source_id)},
            {"document_node_id", id_json(document_node_id)},
            {"fragment_id", id_json(fragment_id)},
            {"payload", payload},
            {"result", result},
            {"error_message", error_message},
            {"locked_by", locked_by}};
}

} // namespace eklo::knowledge
