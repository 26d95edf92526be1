/*
 * Reads JSON out of answer texts and composes JSON text by hand. Both readers end in parse(),
 * which only reports success or failure, and turn a failure into an exception. model_json
 * tolerates wrapping around the value: it peels off byte order marks and a code fence, tries the
 * whole text, then uses value_end to cut out the first bracketed value. api_json takes the body
 * only as it stands. The writers build upwards from string(), joining pieces that are already JSON
 * text.
 */
#include "eklo_book/editor/translator/translator_response.h"

#include "eklo_core/stored_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace eklo::book::translator {

// The message is fixed and does not contain the answer, which is reachable only through
// raw_text().
AgentResponseError::AgentResponseError(QString raw_text)
    : core::ValueError(
          QStringLiteral("The agent returned an invalid translation/terminology format twice. Completed work "
                         "was kept; the last response was saved for diagnosis. Retry this page.")),
      raw_text_(std::move(raw_text)) {}

namespace {

// The end of the one JSON value starting at `start`, or -1 when it does not close.
qsizetype value_end(const QString &text, qsizetype start) {
    // Both bracket kinds share one counter, so "[1}" counts as closed here; the caller must still
    // parse the cut-out piece to catch the mismatch. `start` has to be at a bracket.
    int depth = 0;
    bool in_string = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text[i];
        if (in_string) {
            // Skips the escaped character, so the quote in \" does not end the string.
            if (c == u'\\') ++i;
            else if (c == u'"') in_string = false;
            // Brackets inside strings are not counted: in {"a":"}"} the value ends at the last
            // brace, not at the quoted one.
            continue;
        }
        if (c == u'"') in_string = true;
        else if (c == u'[' || c == u'{') ++depth;
        else if (c == u']' || c == u'}') {
            if (--depth == 0) return i + 1;
        }
    }
    return -1;
}

// Wrapping the text in brackets lets a bare scalar such as true pass as a document. The size test
// then refuses blank text, which gives no element, and "1, 2", which gives two. `out` is written
// only on success.
bool parse(const QString &text, QJsonValue &out) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(("[" + text + "]").toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return false;
    out = doc.array().at(0);
    return true;
}

} // namespace

QJsonValue model_json(const QString &raw) {
    QString text = raw;
    while (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text = text.trimmed();
    while (text.startsWith(QChar(0xFEFF))) text = text.mid(1).trimmed();
    if (text.isEmpty()) throw core::ValueError(QStringLiteral("Empty model answer"));
    static const QRegularExpression fence(QStringLiteral("^```(?:json)?\\s*(.*?)\\s*```$"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    // The pattern is anchored at both ends, so an answer with two fenced blocks would match from
    // the first fence to the last. The inner ``` gives that away, and the text is then left as it
    // was.
    if (const auto m = fence.match(text); m.hasMatch() && !m.captured(1).contains(QLatin1String("```")))
        text = m.captured(1).trimmed();
    QJsonValue value;
    // Scalars are accepted only here, as the search below looks for nothing but arrays and
    // objects.
    if (parse(text, value)) return value;
    qsizetype start = -1;
    // The first bracket decides. Prose such as "[note] {...}" is therefore refused as malformed,
    // because the search does not go on to the later object.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'[' || text[i] == u'{') {
            start = i;
            break;
        }
    if (start < 0) throw core::ValueError(QStringLiteral("No JSON value in model answer"));
    const qsizetype end = value_end(text, start);
    if (end < 0 || !parse(text.mid(start, end - start), value))
        throw core::ValueError(QStringLiteral("Malformed or incomplete model JSON"));
    const QString rest = text.mid(end).trimmed();
    // A lone closing fence may follow: with prose before the opening fence the pattern above does
    // not match, and the fence is still there after the value.
    if (!rest.isEmpty() && rest != QLatin1String("```"))
        throw core::ValueError(QStringLiteral("Unexpected content after model JSON"));
    return value;
}

QJsonValue api_json(const core::http::Response &response, const QString &provider) {
    QJsonValue value;
    // Only the body is looked at, not the reply's status. An empty body fails as well.
    if (!parse(QString::fromUtf8(response.body), value))
        throw core::RuntimeError(
            provider +
            QStringLiteral(" returned an invalid JSON API response. Completed work was kept; try again later."));
    return value;
}

namespace json_out {

QString string(const QString &text, bool ascii) {
    QString out;
    core::append_json_string(out, text, ascii);
    return out;
}

QString object(const QList<QPair<QString, QString>> &members, bool ascii) {
    QStringList parts;
    // Member values go in verbatim, so a plain text must pass through string() first or the result
    // is not JSON.
    for (const auto &[name, v] : members) parts << string(name, ascii) + QStringLiteral(": ") + v;
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

QString array(const QStringList &items) { return u'[' + items.join(QStringLiteral(", ")) + u']'; }

QString strings(const QStringList &texts, bool ascii) {
    QStringList items;
    for (const QString &t : texts) items << string(t, ascii);
    return array(items);
}

QString value(const QJsonValue &v, bool ascii) {
    switch (v.type()) {
    case QJsonValue::String: return string(v.toString(), ascii);
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers are written without a fraction, 3.0 as 3; for others 17 significant digits
        // are enough to read the same double back.
        return d == static_cast<double>(static_cast<qint64>(d)) ? QString::number(static_cast<qint64>(d))
                                                                : QString::number(d, 'g', 17);
    }
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &item : v.toArray()) items << value(item, ascii);
        return array(items);
    }
    case QJsonValue::Object: {
        QList<QPair<QString, QString>> members;
        const QJsonObject o = v.toObject();
        // QJsonObject iterates in key order, so objects written through here come out sorted,
        // unlike those whose member list is handed to object() directly.
        for (auto it = o.begin(); it != o.end(); ++it) members.append({it.key(), value(it.value(), ascii)});
        return object(members, ascii);
    }
    // Takes both null and undefined values.
    default: return QStringLiteral("null");
    }
}

} // namespace json_out

} // namespace eklo::book::translator
