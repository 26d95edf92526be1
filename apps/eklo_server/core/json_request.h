#pragma once
// Reading request bodies: JSON parsing and typed member access that answer bad input with 400.
#include "apps/eklo_server/core/api_types.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace eklo::server {

// The body as a JSON object: ApiError 400 "Malformed JSON" or "JSON object expected".
QJsonObject parse_json_object(const QByteArray &body);

// A required text member; ApiError 400 "Missing or invalid field: <name>".
QString required_string(const QJsonObject &object, const QString &name);
// A text member that may be absent or null; any other type is a 400.
std::optional<QString> optional_string(const QJsonObject &object, const QString &name);
// A required whole number (a JSON number without fraction, within 1 .. 2^53).
qint64 required_positive_int(const QJsonObject &object, const QString &name);

// A positive decimal id from a path segment; nullopt for anything else.
std::optional<qint64> parse_id(const QString &segment);

inline constexpr int MAX_PROGRESS_ITEMS = 10000;

// One problem result as the reader sends and receives it.
struct ProgressItem {
    qint64 book_id = 0;
    QString key;
    QString status;
    std::optional<QString> first;
    qint64 attempts = 0;
    QString at;
};

bool is_progress_status(const QString &status);
// The "items" of a problem-progress request; ApiError 400 "Invalid item <i>: <member>" for the
// first bad item, so nothing of a bad request is stored.
std::vector<ProgressItem> parse_progress_items(const QJsonObject &body);
QJsonObject progress_item_json(const ProgressItem &item);

} // namespace eklo::server
