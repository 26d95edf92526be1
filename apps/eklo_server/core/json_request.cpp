/*
 * Turns request bodies and path segments into typed values. A body first goes through
 * parse_json_object; its members are then read one by one with the typed readers, or as a list by
 * parse_progress_items, and bad input there ends in ApiError 400. Numbers go through whole_number,
 * which reports a bad value as nullopt so that each caller can word its own error.
 * progress_item_json writes an item back under the member names the parser reads.
 */
#include "apps/eklo_server/core/json_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace eklo::server {

namespace {

// Up to this size a double holds each whole number exactly, so the cast in whole_number loses
// nothing.
constexpr double MAX_SAFE_INT = 9007199254740992.0; // 2^53
constexpr int MAX_KEY_LENGTH = 64;
constexpr int MAX_AT_LENGTH = 32;
constexpr int MAX_STATUS_TEXT = 32;

[[noreturn]] void bad_field(const QString &name) {
    throw ApiError(400, QStringLiteral("Missing or invalid field: ") + name);
}

std::optional<qint64> whole_number(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    // The range is tested before the cast, since converting a double that qint64 cannot hold is
    // undefined behaviour.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > MAX_SAFE_INT) return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace

QJsonObject parse_json_object(const QByteArray &body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) throw ApiError(400, QStringLiteral("Malformed JSON"));
    if (!doc.isObject()) throw ApiError(400, QStringLiteral("JSON object expected"));
    return doc.object();
}

QString required_string(const QJsonObject &object, const QString &name) {
    const QJsonValue v = object.value(name);
    if (!v.isString()) bad_field(name);
    return v.toString();
}

std::optional<QString> optional_string(const QJsonObject &object, const QString &name) {
    const QJsonValue v = object.value(name);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) bad_field(name);
    return v.toString();
}

qint64 required_positive_int(const QJsonObject &object, const QString &name) {
    const auto n = whole_number(object.value(name));
    if (!n || *n < 1) bad_field(name);
    return *n;
}

std::optional<qint64> parse_id(const QString &segment) {
    // Fifteen digits cannot overflow toLongLong and stay below 2^53. Leading zeros are accepted,
    // so "007" gives 7, while "0" ends as nullopt below.
    if (segment.isEmpty() || segment.size() > 15) return std::nullopt;
    // toLongLong would also take a sign or surrounding spaces; this loop lets through ASCII digits
    // alone.
    for (const QChar c : segment)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const qint64 id = segment.toLongLong();
    if (id < 1) return std::nullopt;
    return id;
}

bool is_progress_status(const QString &status) {
    static const QStringList statuses{QStringLiteral("solved"), QStringLiteral("solved_after_mistakes"),
                                      QStringLiteral("failed"), QStringLiteral("shown"), QStringLiteral("cleared")};
    return statuses.contains(status);
}

std::vector<ProgressItem> parse_progress_items(const QJsonObject &body) {
    const QJsonValue items_value = body.value(QStringLiteral("items"));
    // An absent or null list means no items and is not an error.
    if (items_value.isUndefined() || items_value.isNull()) return {};
    if (!items_value.isArray()) bad_field(QStringLiteral("items"));
    const QJsonArray items = items_value.toArray();
    if (items.size() > MAX_PROGRESS_ITEMS) throw ApiError(400, QStringLiteral("Too many items"));

    std::vector<ProgressItem> out;
    out.reserve(static_cast<size_t>(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The index in the message counts from 0. The lambda throws on each call, so the
        // dereferences after a failed check are not reached.
        const auto fail = [i](const char *member) {
            throw ApiError(400, QStringLiteral("Invalid item %1: %2").arg(i).arg(QLatin1String(member)));
        };
        if (!items[i].isObject()) fail("item");
        const QJsonObject o = items[i].toObject();
        ProgressItem item;
        const auto book = whole_number(o.value(QStringLiteral("book_id")));
        if (!book || *book < 1) fail("book_id");
        item.book_id = *book;
        const QJsonValue key = o.value(QStringLiteral("key"));
        if (!key.isString() || key.toString().isEmpty() || key.toString().size() > MAX_KEY_LENGTH) fail("key");
        item.key = key.toString();
        const QJsonValue status = o.value(QStringLiteral("status"));
        if (!status.isString() || !is_progress_status(status.toString())) fail("status");
        item.status = status.toString();
        const QJsonValue first = o.value(QStringLiteral("first"));
        // This member is held only to a length, not to the status names; null or absent leaves
        // item.first empty.
        if (first.isString() && first.toString().size() <= MAX_STATUS_TEXT) item.first = first.toString();
        else if (!first.isUndefined() && !first.isNull()) fail("first");
        const auto attempts = whole_number(o.value(QStringLiteral("attempts")));
        if (!attempts || *attempts < 0 || *attempts > 1000000) fail("attempts");
        item.attempts = *attempts;
        const QJsonValue at = o.value(QStringLiteral("at"));
        // Only type and length are checked: the text is not parsed as a time and may be empty.
        if (!at.isString() || at.toString().size() > MAX_AT_LENGTH) fail("at");
        item.at = at.toString();
        out.push_back(std::move(item));
    }
    return out;
}

// An absent first is written as null, which parse_progress_items reads back as absent.
QJsonObject progress_item_json(const ProgressItem &item) {
    return QJsonObject{{QStringLiteral("book_id"), item.book_id},
                       {QStringLiteral("key"), item.key},
                       {QStringLiteral("status"), item.status},
                       {QStringLiteral("first"), item.first ? QJsonValue(*item.first) : QJsonValue()},
                       {QStringLiteral("attempts"), item.attempts},
                       {QStringLiteral("at"), item.at}};
}

} // namespace eklo::server
