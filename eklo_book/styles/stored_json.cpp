/*
 * Decodes stored JSON columns and checks the table prefix and placeholder that callers pass.
 * Column data that holds no object comes back as nullopt, while a bad prefix or placeholder throws
 * ValueError.
 */
#include "eklo_book/styles/stored_json.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace eklo::book {

namespace {

std::optional<QJsonValue> parse_json(const QByteArray &text) {
    QJsonParseError error;
    // Wrapped in an array so that a bare JSON string parses too.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    // The size test turns away empty text, which makes an empty array, and text such as "1,2",
    // which makes two elements.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
    return doc.array().first();
}

} // namespace

std::optional<QVariantMap> stored_json_object(const QVariant &value, bool jsonb) {
    if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
    QByteArray text;
    if (value.typeId() == QMetaType::QString) text = value.toString().toUtf8();
    else if (value.typeId() == QMetaType::QByteArray) text = value.toByteArray();
    else return std::nullopt;
    auto parsed = parse_json(text);
    // Unwraps one level only: a string holding {"a":1} gives the object, a string within a string
    // gives nullopt.
    if (jsonb && parsed && parsed->isString()) parsed = parse_json(parsed->toString().toUtf8());
    if (!parsed || !parsed->isObject()) return std::nullopt;
    return parsed->toObject().toVariantMap();
}

QString schema_of_table_prefix(const QString &prefix) {
    if (prefix.isEmpty()) return {};
    if (!prefix.endsWith(u'.')) throw core::ValueError("Invalid schema name");
    return check_schema_name(prefix.chopped(1));
}

// Returns the caller's own string by reference, so the result must not outlive a temporary
// argument.
const QString &check_placeholder(const QString &placeholder) {
    if (placeholder != u"?" && placeholder != u"%s") throw core::ValueError("Invalid placeholder");
    return placeholder;
}

} // namespace eklo::book
