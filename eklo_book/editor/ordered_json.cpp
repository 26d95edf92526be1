/*
 * Reads and writes JSON while keeping object members in their order. Qt's parser first checks the
 * text, then Parser walks the brackets itself and hands each key and scalar back to Qt for
 * decoding. Parser reports no errors of its own, so it has to run after that check in
 * parse_ordered_json. Writing goes the other way: a recursive function lays out objects and arrays
 * and leaves the scalars to Qt.
 */
#include "eklo_book/editor/ordered_json.h"

#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace eklo::book {

namespace {

QByteArray scalar_text(const QJsonValue &value) { return json_scalar_text(value); }

void write(const Ordered &value, int depth, QByteArray &out) {
    // Members sit one level deeper than their closing bracket: at depth 1 they get four spaces and
    // the bracket two.
    const QByteArray pad((depth + 1) * 2, ' '), close_pad(depth * 2, ' ');
    if (value.object || value.array) {
        const qsizetype count = value.object ? value.members.size() : value.items.size();
        if (count == 0) {
            out += value.object ? "{}" : "[]";
            return;
        }
        out += value.object ? "{\n" : "[\n";
        for (qsizetype i = 0; i < count; ++i) {
            out += pad;
            if (value.object) {
                out += scalar_text(value.members[i].first) + ": ";
                write(value.members[i].second, depth + 1, out);
            } else {
                write(value.items[i], depth + 1, out);
            }
            out += i + 1 < count ? ",\n" : "\n";
        }
        out += close_pad + (value.object ? "}" : "]");
        return;
    }
    out += scalar_text(value.scalar.isUndefined() ? QJsonValue() : value.scalar);
}

// Structure is read here, scalars by QJsonDocument (QJsonDocument checked the whole text first).
class Parser {
public:
    // Keeps a reference, so the text must outlive the parser.
    explicit Parser(const QByteArray &text) : s_(text) {}
    Ordered parse() {
        Ordered v = value();
        return v;
    }

private:
    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    Ordered value() {
        blanks();
        if (s_[i_] == '{') {
            ++i_;
            Ordered o = Ordered::make_object();
            blanks();
            if (s_[i_] == '}') {
                ++i_;
                return o;
            }
            for (;;) {
                blanks();
                const QString key = scalar().scalar.toString();
                blanks();
                ++i_; // ':'
                // Appended without looking for the key, so a repeated key is kept twice; find then
                // returns the first.
                o.members.append({key, value()});
                blanks();
                if (s_[i_++] == '}') return o;
            }
        }
        if (s_[i_] == '[') {
            ++i_;
            Ordered a = Ordered::make_array();
            blanks();
            if (s_[i_] == ']') {
                ++i_;
                return a;
            }
            for (;;) {
                a.items.append(value());
                blanks();
                if (s_[i_++] == ']') return a;
            }
        }
        return scalar();
    }
    Ordered scalar() {
        const qsizetype start = i_;
        // A backslash moves two bytes on, so the quote in "a\"b" does not end the string. Other
        // scalars run up to a comma, bracket or blank.
        if (s_[i_] == '"') {
            ++i_;
            while (s_[i_] != '"') i_ += s_[i_] == '\\' ? 2 : 1;
            ++i_;
        } else {
            while (i_ < s_.size() && !QByteArrayView(",]} \n\r\t").contains(s_[i_])) ++i_;
        }
        // Wrapped in an array because fromJson does not accept a bare scalar in every Qt version;
        // Qt then decodes escapes and numbers.
        const QJsonDocument d = QJsonDocument::fromJson("[" + s_.mid(start, i_ - start) + "]");
        return Ordered(d.array().at(0));
    }
    const QByteArray &s_;
    qsizetype i_ = 0;
};

} // namespace

QByteArray json_scalar_text(const QJsonValue &value) {
    // The same wrapping for writing; the outer brackets are cut off again afterwards.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

// The pointer leads into members, so appending a member may invalidate it.
const Ordered *Ordered::find(const QString &key) const {
    for (const auto &[name, v] : members)
        if (name == key) return &v;
    return nullptr;
}

Ordered Ordered::value(const QString &key) const {
    const Ordered *v = find(key);
    return v ? *v : Ordered(QJsonValue());
}

void Ordered::set(const QString &key, Ordered v) {
    for (auto &[name, old] : members)
        if (name == key) {
            old = std::move(v);
            return;
        }
    members.append({key, std::move(v)});
}

QByteArray ordered_json_text(const Ordered &value) {
    QByteArray out;
    write(value, 0, out);
    return out;
}

Ordered parse_ordered_json(const QByteArray &text, const QString &what) {
    QJsonParseError error{};
    // A UTF-8 byte order mark is removed, since behind the added bracket it would be a syntax
    // error.
    QByteArray body = text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
    // Wrapped in an array so that any JSON value, not only an object or array, is checked.
    QJsonDocument::fromJson("[" + body + "]", &error);
    // Blank text needs its own test: wrapped, it becomes "[]", which is valid.
    if (error.error != QJsonParseError::NoError || body.trimmed().isEmpty())
        throw core::ValueError(
            QStringLiteral("%1 is not valid JSON: %2")
                .arg(what, body.trimmed().isEmpty() ? QStringLiteral("empty") : error.errorString()));
    return Parser(body).parse();
}

} // namespace eklo::book
