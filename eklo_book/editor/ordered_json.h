#pragma once
// A JSON value whose object members keep the order they were written or read in (QJsonObject
// sorts them), written with two-space indentation and non-ASCII characters as they are.
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <type_traits>
#include <utility>

namespace eklo::book {

struct Ordered {
    QJsonValue scalar;
    bool object = false, array = false;
    QList<std::pair<QString, Ordered>> members;
    QList<Ordered> items;

    Ordered() = default;
    template <class T>
    requires std::is_constructible_v<QJsonValue, T> Ordered(T value) : scalar(QJsonValue(value)) {}
    static Ordered make_object(QList<std::pair<QString, Ordered>> members = {}) {
        Ordered o;
        o.object = true;
        o.members = std::move(members);
        return o;
    }
    static Ordered make_array(QList<Ordered> items = {}) {
        Ordered o;
        o.array = true;
        o.items = std::move(items);
        return o;
    }

    bool is_null() const { return !object && !array && (scalar.isNull() || scalar.isUndefined()); }
    // The member's value (a null value when absent); `find` gives nullptr when absent.
    const Ordered *find(const QString &key) const;
    Ordered value(const QString &key) const;
    // Replaces in place when present, else appends.
    void set(const QString &key, Ordered value);
};

// A scalar's compact JSON text.
QByteArray json_scalar_text(const QJsonValue &value);
// Two-space indentation, no trailing line break.
QByteArray ordered_json_text(const Ordered &value);
// ValueError "<what> is not valid JSON: <reason>" for text that is not one JSON value.
Ordered parse_ordered_json(const QByteArray &text, const QString &what = QStringLiteral("The file"));

} // namespace eklo::book
