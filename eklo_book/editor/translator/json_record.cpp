/*
 * Keeps a JSON object as a list of name and value pairs, ordered as they were set or, when read,
 * as the text has them. QJsonObject sorts its names, so reading takes two passes: QJsonDocument
 * checks the text and supplies the values, and top_level_names scans the same text for the order.
 * Writing goes through append_value, which calls itself for nested arrays and objects.
 */
#include "eklo_book/editor/translator/json_record.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::book {

namespace {

void append_string(QString &out, const QString &text) { core::append_json_string(out, text); }

// Nested objects are QJsonObject values and come out in its sorted order; only the record's own
// members keep theirs.
void append_value(QString &out, const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Null:
    // JSON has no undefined, so it is written as null.
    case QJsonValue::Undefined: out += QLatin1String("null"); break;
    case QJsonValue::Bool: out += value.toBool() ? QLatin1String("true") : QLatin1String("false"); break;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers below 1e15 in size are written without point or exponent: 3.0 gives 3. The
        // rest get 17 significant digits, enough to read back the same double, so 0.1 gives
        // 0.10000000000000001.
        if (d == static_cast<double>(static_cast<qint64>(d)) && qAbs(d) < 1e15)
            out += QString::number(static_cast<qint64>(d));
        else out += QString::number(d, 'g', 17);
        break;
    }
    case QJsonValue::String: append_string(out, value.toString()); break;
    case QJsonValue::Array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const QJsonValue &item : value.toArray()) {
            if (!first) out += QLatin1String(", ");
            first = false;
            append_value(out, item);
        }
        out += QLatin1Char(']');
        break;
    }
    case QJsonValue::Object: {
        out += QLatin1Char('{');
        const QJsonObject object = value.toObject();
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first) out += QLatin1String(", ");
            first = false;
            append_string(out, it.key());
            out += QLatin1String(": ");
            append_value(out, it.value());
        }
        out += QLatin1Char('}');
        break;
    }
    }
}

// The member names of the outermost object, in the order the text writes them.
QStringList top_level_names(const QString &text) {
    // Expects text that has already parsed as an object. {"b": {"x": 1}, "a": 2} gives b, a: the x
    // sits at depth 2 and is passed over.
    QStringList names;
    int depth = 0;
    bool expect_name = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            QString raw;
            qsizetype j = i + 1;
            for (; j < text.size() && text[j] != QLatin1Char('"'); ++j) {
                // A backslash takes the next character along, so an escaped quote does not end the
                // string.
                if (text[j] == QLatin1Char('\\') && j + 1 < text.size()) raw += text[j++];
                raw += text[j];
            }
            if (depth == 1 && expect_name) {
                // The raw text still has its escapes, so it is decoded by parsing it as a
                // one-element array; the name then matches the key in QJsonObject.
                const QJsonDocument doc = QJsonDocument::fromJson(QStringLiteral("[\"%1\"]").arg(raw).toUtf8());
                names << doc.array().at(0).toString();
                expect_name = false;
            }
            // Jumps to the closing quote, so brackets and commas inside strings never reach the
            // depth count.
            i = j;
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
            if (depth == 1) expect_name = true;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 1) {
            // A comma at depth 1 ends a member, so the next string is a name; strings before it
            // are values.
            expect_name = true;
        }
    }
    return names;
}

} // namespace

bool JsonRecord::contains(const QString &key) const {
    for (const auto &m : members_)
        if (m.first == key) return true;
    return false;
}

QJsonValue JsonRecord::value(const QString &key) const {
    for (const auto &m : members_)
        if (m.first == key) return m.second;
    // Undefined rather than null, so a caller can tell a missing member from a stored null.
    return QJsonValue(QJsonValue::Undefined);
}

void JsonRecord::set(const QString &key, const QJsonValue &value) {
    for (auto &m : members_)
        if (m.first == key) {
            m.second = value;
            return;
        }
    members_.append({key, value});
}

void JsonRecord::remove(const QString &key) {
    members_.removeIf([&](const auto &m) { return m.first == key; });
}

QString JsonRecord::to_json() const {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto &m : members_) {
        if (!first) out += QLatin1String(", ");
        first = false;
        append_string(out, m.first);
        out += QLatin1String(": ");
        append_value(out, m.second);
    }
    out += QLatin1Char('}');
    return out;
}

JsonRecord JsonRecord::from_json(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw core::ValueError(QStringLiteral("Stored record is not a JSON object."));
    const QJsonObject object = doc.object();
    JsonRecord record;
    // A name written twice is listed twice, but set() replaces in place, so it stays one member at
    // its first position.
    for (const QString &name : top_level_names(text))
        if (object.contains(name)) record.set(name, object.value(name));
    // Picks up members the scan did not name, so no parsed value is lost; they follow in sorted
    // order.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!record.contains(it.key())) record.set(it.key(), it.value());
    return record;
}

bool JsonRecord::same_values(const JsonRecord &other) const {
    // set() keeps names unique, so with equal counts a check in one direction is enough.
    if (members_.size() != other.members_.size()) return false;
    for (const auto &m : members_)
        if (!other.contains(m.first) || other.value(m.first) != m.second) return false;
    return true;
}

QString json_text(const QJsonValue &value) {
    QString out;
    append_value(out, value);
    return out;
}

} // namespace eklo::book
