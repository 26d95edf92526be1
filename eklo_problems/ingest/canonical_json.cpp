/*
 * Writes a JSON value as one fixed text by walking it recursively and appending to a single output
 * string. Objects are the one place where order is imposed; arrays keep theirs. A change to what
 * is written for a value changes the hashes taken over it.
 */
#include "eklo_problems/ingest/canonical_json.h"

#include "eklo_core/stored_files.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace eklo::problems {

namespace {

// Plain QString order differs beyond the basic plane: U+1F600 starts with the unit D83D and would
// sort before U+FF5E, though its code point is larger.
bool code_point_less(const QString &a, const QString &b) {
    const QList<uint> ua = a.toUcs4(), ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

void write_string(const QString &s, QString &out) { core::append_json_string(out, s); }

void write_value(const QJsonValue &value, QString &out) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += QStringLiteral("null"); break;
    case QJsonValue::Bool: out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false"); break;
    case QJsonValue::Double: {
        // Whole numbers below 2^53 in size lose their fraction and exponent, so 3.0 gives "3"; 2.5
        // takes the shortest form that reads back the same. Non-finite values have no JSON number
        // and become strings.
        const double d = value.toDouble();
        if (!std::isfinite(d)) write_string(QString::number(d), out);
        else if (d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15) out += QString::number(qint64(d));
        else out += QString::number(d, 'g', QLocale::FloatingPointShortest);
        break;
    }
    case QJsonValue::String: write_string(value.toString(), out); break;
    case QJsonValue::Array: {
        out += u'[';
        bool first = true;
        for (const QJsonValue &item : value.toArray()) {
            if (!first) out += u',';
            first = false;
            write_value(item, out);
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
            if (i) out += u',';
            write_string(keys[i], out);
            out += u':';
            write_value(object.value(keys[i]), out);
        }
        out += u'}';
        break;
    }
    }
}

} // namespace

QString canonical_json(const QJsonValue &value) {
    QString out;
    write_value(value, out);
    return out;
}

} // namespace eklo::problems
