/*
 * Turns JSON values into text with a fixed key order and number format, and hashes bytes or text
 * with SHA-256. A single recursive writer serves both JSON forms, which differ in separators and
 * ASCII escaping. The snapshot checksum passes the compact form through the text hash, so any
 * change to the writer's output also changes checksums.
 */
#include "eklo_knowledge/checksums.h"

#include "eklo_core/stored_files.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace eklo::knowledge {

namespace {

// Compares by code point because QString's own order goes by UTF-16 unit: U+1F600 starts with the
// surrogate D83D and would sort before U+FF5E, while here it comes after.
bool code_point_less(const QString &a, const QString &b) {
    const QList<uint> ua = a.toUcs4(), ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

// Uses the shortest digits that read back to the same double, with an exponent below 1e-4 or from
// 1e16 up: 0.00005 becomes 5e-05. Zero is excluded from the small range and stays in plain
// notation.
QString real_text(double d) {
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(d);
    return magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16)
               ? QString::number(d, 'e', QLocale::FloatingPointShortest)
               : QString::number(d, 'f', QLocale::FloatingPointShortest);
}

struct JsonStyle {
    bool ascii = true;
    QString item_separator = QStringLiteral(", ");
    QString key_separator = QStringLiteral(": ");
};

void write(const QJsonValue &value, QString &out, const JsonStyle &style) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += QStringLiteral("null"); break;
    case QJsonValue::Bool: out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false"); break;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // A value held as an integer is written from its 64-bit form, since a double loses
        // exactness above 2^53. Whole doubles lose their fraction, so 2.0 is written as 2, and the
        // 1e16 bound keeps the cast within qint64.
        const int type = value.toVariant().typeId();
        if (type == QMetaType::LongLong || type == QMetaType::Int) out += QString::number(value.toInteger());
        else if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e16) out += QString::number(qint64(d));
        else out += real_text(d);
        break;
    }
    case QJsonValue::String: core::append_json_string(out, value.toString(), style.ascii); break;
    case QJsonValue::Array: {
        out += u'[';
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i) out += style.item_separator;
            write(array.at(i), out, style);
        }
        out += u']';
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        std::sort(keys.begin(), keys.end(), code_point_less);
        out += u'{';
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i) out += style.item_separator;
            core::append_json_string(out, keys[i], style.ascii);
            out += style.key_separator;
            write(object.value(keys[i]), out, style);
        }
        out += u'}';
        break;
    }
    }
}

} // namespace

QString sha256_hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString text_sha256(const QString &text) { return sha256_hex(text.toUtf8()); }

QString sorted_ascii_json(const QJsonValue &value) {
    QString out;
    write(value, out, {});
    return out;
}

// {"b": 1, "a": [2, 3]} becomes {"a":[2,3],"b":1}: keys are sorted at every level, but array order
// is kept and so affects the checksum.
QString sorted_compact_json(const QJsonValue &value) {
    QString out;
    write(value, out, {false, QStringLiteral(","), QStringLiteral(":")});
    return out;
}

QString snapshot_checksum(const QJsonValue &value) { return text_sha256(sorted_compact_json(value)); }

} // namespace eklo::knowledge
