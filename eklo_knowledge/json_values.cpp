/*
 * Turns a QVariant into a QJsonValue by switching on its stored type, and calls itself for the
 * members of maps and lists, so nested values follow the same rules. The options in the form
 * travel unchanged down that recursion. Dates and times become text, and a type without a case of
 * its own falls back to its string conversion.
 */
#include "eklo_knowledge/json_values.h"

#include "eklo_knowledge/checksums.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTime>

#include <cstdlib>

namespace eklo::knowledge {

namespace {

QString time_text(const QTime &time) {
    QString text = time.toString(QStringLiteral("HH:mm:ss"));
    // QTime counts milliseconds, so they are scaled to microseconds and padded to six digits: 7 ms
    // gives 7000, written ".007000". Without the padding it would read as .7 of a second.
    if (time.msec()) text += QStringLiteral(".%1").arg(time.msec() * 1000, 6, 10, QLatin1Char('0'));
    return text;
}

} // namespace

QJsonValue json_value(const QVariant &value, const JsonValueForm &form) {
    // Tested before the type, so a null string or date becomes JSON null and not an empty text.
    if (!value.isValid() || value.isNull()) return QJsonValue::Null;
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString();
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return QJsonValue(value.toLongLong());
    case QMetaType::ULongLong: return QJsonValue(qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return time_text(value.toTime());
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        // Date and time are read in the value's own time spec; nothing is converted to UTC here.
        QString text = moment.date().toString(Qt::ISODate) + form.date_time_separator + time_text(moment.time());
        // UTC gets its suffix whatever utc_offsets says. A local time gets none.
        if (moment.timeSpec() == Qt::UTC) text += QStringLiteral("+00:00");
        else if (form.utc_offsets && moment.timeSpec() == Qt::OffsetFromUTC) {
            // The sign is written apart, so the divisions work on the absolute value: -12600
            // seconds gives "-", 12600 / 3600 = 3 and 1800 / 60 = 30, thus "-03:30".
            const int offset = moment.offsetFromUtc();
            text += QStringLiteral("%1%2:%3")
                        .arg(offset < 0 ? u'-' : u'+')
                        .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                        .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
        }
        return text;
    }
    case QMetaType::QByteArray:
        if (form.byte_digests) {
            const QByteArray bytes = value.toByteArray();
            return QJsonObject{{"bytes_sha256", sha256_hex(bytes)}, {"size", qint64(bytes.size())}};
        }
        return value.toString();
    case QMetaType::QVariantMap: {
        QJsonObject out;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), json_value(it.value(), form));
        return out;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray out;
        for (const QVariant &item : value.toList()) out.append(json_value(item, form));
        return out;
    }
    default: return value.toString();
    }
}

} // namespace eklo::knowledge
