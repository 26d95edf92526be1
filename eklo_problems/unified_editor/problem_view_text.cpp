/*
 * Turns a problem record into the texts of the read-only view. Field values pass through a
 * recursive conversion from QVariant to ordered JSON, with a second overload for values that are
 * already Qt JSON. Dates and times become strings on the way, since JSON has no type for them. The
 * origins are handled apart, as plain text blocks joined in their list order.
 */
#include "eklo_problems/unified_editor/problem_view_text.h"

#include "eklo_core/ordered_json.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTime>

#include <cstdlib>

namespace eklo::problems {

namespace {

// Milliseconds are written as six digits of microseconds, and only when not zero: 7 ms gives
// ".007000", a full second gives no fraction.
QString time_text(const QTime &t) {
    QString out = t.toString(QStringLiteral("HH:mm:ss"));
    if (t.msec() != 0) out += QStringLiteral(".%1").arg(t.msec() * 1000, 6, 10, QChar(u'0'));
    return out;
}

// Date and time as "2024-03-05 14:07:09", with the offset when the value carries one.
QString date_time_text(const QDateTime &dt) {
    QString out = dt.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time_text(dt.time());
    if (dt.timeSpec() == Qt::LocalTime) return out;
    const int offset = dt.offsetFromUtc();
    // The sign is written separately, so the division works on the absolute value: an offset of
    // -12600 seconds is 210 minutes and gives "-03:30". UTC gives "+00:00".
    const int minutes = std::abs(offset) / 60;
    return out + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

// Objects and arrays are rebuilt level by level. QJsonObject iterates by sorted key, so nested
// members come out in that order, unlike the record's own fields.
core::OrderedJson to_json(const QJsonValue &v) {
    if (v.isObject()) {
        core::OrderedJson::Members members;
        const QJsonObject object = v.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) members.append({it.key(), to_json(it.value())});
        return core::OrderedJson::make_object(std::move(members));
    }
    if (v.isArray()) {
        QList<core::OrderedJson> items;
        for (const QJsonValue &item : v.toArray()) items << to_json(item);
        return core::OrderedJson::make_array(std::move(items));
    }
    return core::OrderedJson(v);
}

core::OrderedJson to_json(const QVariant &v) {
    // Tested before the type switch, so a typed but null value becomes JSON null and not a zero or
    // an empty text.
    if (!v.isValid() || v.isNull()) return core::OrderedJson(QJsonValue());
    switch (v.typeId()) {
    case QMetaType::Bool: return core::OrderedJson(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return core::OrderedJson(v.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong: return core::OrderedJson(static_cast<qint64>(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return core::OrderedJson(v.toDouble());
    case QMetaType::QString: return core::OrderedJson(v.toString());
    // Bytes are read as UTF-8 text.
    case QMetaType::QByteArray: return core::OrderedJson(QString::fromUtf8(v.toByteArray()));
    case QMetaType::QDateTime: return core::OrderedJson(date_time_text(v.toDateTime()));
    case QMetaType::QDate: return core::OrderedJson(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QTime: return core::OrderedJson(time_text(v.toTime()));
    case QMetaType::QJsonValue: return to_json(v.toJsonValue());
    case QMetaType::QJsonObject: return to_json(QJsonValue(v.toJsonObject()));
    case QMetaType::QJsonArray: return to_json(QJsonValue(v.toJsonArray()));
    // A document that holds no array is taken as an object, so an empty one becomes {}.
    case QMetaType::QJsonDocument: {
        const QJsonDocument d = v.toJsonDocument();
        return to_json(d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object()));
    }
    case QMetaType::QVariantMap: {
        core::OrderedJson::Members members;
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) members.append({it.key(), to_json(it.value())});
        return core::OrderedJson::make_object(std::move(members));
    }
    case QMetaType::QVariantList:
    // toList() also accepts a string list, turning each string into a variant, so one branch
    // serves both.
    case QMetaType::QStringList: {
        QList<core::OrderedJson> items;
        for (const QVariant &item : v.toList()) items << to_json(item);
        return core::OrderedJson::make_array(std::move(items));
    }
    // Other types fall back to their string form, which is empty when QVariant has no conversion
    // for them.
    default: return core::OrderedJson(v.toString());
    }
}

} // namespace

QString problem_fields_json(const ProblemRecord &record) {
    core::OrderedJson::Members members;
    for (const auto &[key, value] : record.fields()) {
        // These two have tabs of their own in the view and would only swell the JSON.
        if (key == u"origins" || key == u"canonical_sgf") continue;
        members.append({key, to_json(value)});
    }
    return QString::fromUtf8(core::OrderedJson::make_object(std::move(members)).to_text(2));
}

QString original_sgf_text(const QVariant &origins) {
    QStringList parts;
    // A value that is not a list yields no items and so an empty text. An item that is not a map
    // still gets a header, with its parts empty.
    for (const QVariant &item : origins.toList()) {
        const QVariantMap origin = item.toMap();
        const auto text = [&origin](const char *key) {
            const QVariant v = origin.value(QLatin1String(key));
            return v.isNull() ? QString() : v.toString();
        };
        // The three texts go in through a single arg() call, so a sequence such as "%2" inside a
        // source name or an SGF comment is kept as text and not replaced.
        parts << QStringLiteral("--- %1 / %2 ---\n%3").arg(text("source"), text("external_id"), text("raw_sgf"));
    }
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace eklo::problems
