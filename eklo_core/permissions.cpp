/*
 * Reduces a loosely typed permission snapshot to a map, a yes or no per product, or a list of book
 * ids. The snapshot and the id list may each come decoded or as JSON text, and parse_json_text
 * brings the text to the same variant types. Callers must keep an absent list apart from an empty
 * one: for the reader the first means no restriction, the second no books.
 */
#include "eklo_core/permissions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::core {

namespace {

QVariant parse_json_text(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return {};
    if (doc.isObject()) return doc.object().toVariantMap();
    if (doc.isArray()) return doc.array().toVariantList();
    return {};
}

std::optional<int> whole_number(const QVariant &v) {
    bool ok = false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toInt();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // The cast cuts off the fraction, so 3.0 equals its cut value and gives 3, while 3.5
        // differs from 3 and is left out.
        if (d == static_cast<double>(static_cast<long long>(d))) return static_cast<int>(d);
        return std::nullopt;
    }
    case QMetaType::QString: {
        const int n = v.toString().trimmed().toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    }
    // Booleans end here, so true is not taken for id 1.
    default: return std::nullopt;
    }
}

} // namespace

QVariantMap normalize_permissions(const QVariant &snapshot) {
    if (snapshot.typeId() == QMetaType::QString) return parse_json_text(snapshot.toString()).toMap();
    if (snapshot.canConvert<QVariantMap>() && snapshot.typeId() != QMetaType::QVariantList) return snapshot.toMap();
    return {};
}

bool product_enabled(const QVariantMap &snapshot, const QString &product) {
    const QVariant entry = snapshot.value(product);
    if (!entry.isValid()) return false;
    // Tested before the map form, because a bare true converted to a map is empty and would read
    // as disabled.
    if (entry.typeId() == QMetaType::Bool) return entry.toBool();
    return entry.toMap().value("enabled").toBool();
}

std::optional<QList<int>> book_id_list(const QVariant &value) {
    QVariant list = value;
    if (value.typeId() == QMetaType::QString) list = parse_json_text(value.toString());
    if (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QStringList) return std::nullopt;
    QList<int> ids;
    for (const QVariant &entry : list.toList())
        if (const auto id = whole_number(entry)) ids.append(*id);
    return ids;
}

std::optional<QList<int>> reader_allowed_books(const QVariantMap &snapshot) {
    const QVariantMap reader = snapshot.value("reader").toMap();
    if (reader.isEmpty() || reader.value("all_books").toBool()) return std::nullopt;
    return book_id_list(reader.value("allowed_books"));
}

} // namespace eklo::core
