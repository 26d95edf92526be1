/*
 * Reads and writes JSON trees in member order by handling only brackets, commas, colons and blanks
 * itself and leaving strings, numbers and literals to Qt. parse_ordered_json has the text checked
 * first; Parser then walks it without error handling of its own, so it must not be given unchecked
 * text. Writing goes the other way: write recurses over the tree and takes the text of keys and
 * scalars from json_scalar_text.
 */
#include "eklo_core/ordered_json.h"

#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::core {

namespace {

QByteArray scalar_text(const QJsonValue &value) { return json_scalar_text(value); }

// Appends to out, recursing once per nesting level. At indent 2, {"a":[1]} puts "a" after two
// spaces, 1 after four and the closing ] after two. An indent of 0 still breaks lines, a negative
// one does not.
void write(const OrderedJson &value, int indent, int depth, QByteArray &out) {
    if (value.object || value.array) {
        const qsizetype count = value.object ? value.members.size() : value.items.size();
        if (count == 0) {
            out += value.object ? "{}" : "[]";
            return;
        }
        const auto line = [&](int level) {
            if (indent < 0) return;
            out += '\n';
            out += QByteArray(indent * level, ' ');
        };
        out += value.object ? '{' : '[';
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0) out += ',';
            line(depth + 1);
            if (value.object) {
                out += scalar_text(value.members[i].first) + (indent < 0 ? ":" : ": ");
                write(value.members[i].second, indent, depth + 1, out);
            } else {
                write(value.items[i], indent, depth + 1, out);
            }
        }
        line(depth);
        out += value.object ? '}' : ']';
        return;
    }
    out += scalar_text(value.scalar.isUndefined() ? QJsonValue() : value.scalar);
}

// Structure is read here, scalars by QJsonDocument (QJsonDocument checked the whole text first).
class Parser {
public:
    // Only a reference is kept, so the text must outlive the parser.
    explicit Parser(const QByteArray &text) : s_(text) {}
    OrderedJson parse() {
        OrderedJson v = value();
        return v;
    }

private:
    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    // Leaves i_ just past the value it read; the loops below rely on this to find the next comma
    // or closing bracket there.
    OrderedJson value() {
        blanks();
        if (s_[i_] == '{') {
            ++i_;
            OrderedJson o = OrderedJson::make_object();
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
                // Equal keys are not merged: both stay in members, find returns the first, and
                // to_value ends up with the last.
                o.members.append({key, value()});
                blanks();
                // Steps over the separator whichever it is; in checked text, anything but the
                // closing brace is a comma.
                if (s_[i_++] == '}') return o;
            }
        }
        if (s_[i_] == '[') {
            ++i_;
            OrderedJson a = OrderedJson::make_array();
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
    OrderedJson scalar() {
        const qsizetype start = i_;
        if (s_[i_] == '"') {
            ++i_;
            while (s_[i_] != '"') i_ += s_[i_] == '\\' ? 2 : 1;
            ++i_;
        } else {
            while (i_ < s_.size() && !QByteArrayView(",]} \n\r\t").contains(s_[i_])) ++i_;
        }
        const QJsonDocument d = QJsonDocument::fromJson("[" + s_.mid(start, i_ - start) + "]");
        return OrderedJson(d.array().at(0));
    }
    const QByteArray &s_;
    qsizetype i_ = 0;
};

} // namespace

QByteArray json_scalar_text(const QJsonValue &value) {
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the brackets of the one-element array: [12] becomes 12.
    return text.mid(1, text.size() - 2);
}

OrderedJson OrderedJson::make_object(Members members) {
    OrderedJson o;
    o.object = true;
    o.members = std::move(members);
    return o;
}

OrderedJson OrderedJson::make_array(QList<OrderedJson> items) {
    OrderedJson o;
    o.array = true;
    o.items = std::move(items);
    return o;
}

// The pointer leads into members, so it may dangle once a later set appends a member.
const OrderedJson *OrderedJson::find(const QString &key) const {
    for (const auto &[name, v] : members)
        if (name == key) return &v;
    return nullptr;
}

// Returns a copy of the whole subtree, so changing it leaves this tree as it was. A stored null
// and an absent key look the same here; find tells them apart.
OrderedJson OrderedJson::value(const QString &key) const {
    const OrderedJson *v = find(key);
    return v ? *v : OrderedJson(QJsonValue());
}

// Expects a value from make_object: the object flag is not set here, and writing goes by that
// flag.
void OrderedJson::set(const QString &key, OrderedJson v) {
    for (auto &[name, old] : members)
        if (name == key) {
            old = std::move(v);
            return;
        }
    members.append({key, std::move(v)});
}

QByteArray OrderedJson::to_text(int indent) const {
    QByteArray out;
    write(*this, indent, 0, out);
    return out;
}

QJsonValue OrderedJson::to_value() const {
    if (object) {
        QJsonObject o;
        for (const auto &[key, v] : members) o.insert(key, v.to_value());
        return o;
    }
    if (array) {
        QJsonArray a;
        for (const OrderedJson &v : items) a.append(v.to_value());
        return a;
    }
    return scalar;
}

OrderedJson parse_ordered_json(const QByteArray &text, const QString &what) {
    QJsonParseError error{};
    // Parser does not skip the mark as a blank, so it is cut off before both the check and the
    // parse.
    QByteArray body = text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
    // Wrapped in an array so that any JSON value, not only an object or array, is checked.
    QJsonDocument::fromJson("[" + body + "]", &error);
    // Blank text needs its own test, because inside the added brackets it would be the valid array
    // [].
    if (error.error != QJsonParseError::NoError || body.trimmed().isEmpty())
        throw ValueError(QStringLiteral("%1 is not valid JSON: %2")
                             .arg(what, body.trimmed().isEmpty() ? QStringLiteral("empty") : error.errorString()));
    return Parser(body).parse();
}

} // namespace eklo::core
