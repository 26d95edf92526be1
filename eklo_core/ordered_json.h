#pragma once
// A JSON value whose object members keep the order they were written or read in (QJsonObject
// sorts them): files written in a fixed member order, and files read and written back without
// reordering what others wrote. Written with two-space indentation, non-ASCII as it is.
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <type_traits>
#include <utility>

namespace eklo::core {

struct OrderedJson {
    using Members = QList<std::pair<QString, OrderedJson>>;

    QJsonValue scalar;
    bool object = false, array = false;
    Members members;
    QList<OrderedJson> items;

    OrderedJson() = default;
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, OrderedJson> && std::is_constructible_v<QJsonValue, T>)
        OrderedJson(T &&value)
        : scalar(QJsonValue(std::forward<T>(value))) {}
    static OrderedJson make_object(Members members = {});
    static OrderedJson make_array(QList<OrderedJson> items = {});

    bool is_null() const { return !object && !array && (scalar.isNull() || scalar.isUndefined()); }
    // The member's value (a null value when absent); `find` gives nullptr when absent.
    const OrderedJson *find(const QString &key) const;
    OrderedJson value(const QString &key) const;
    // Replaces in place when present, else appends.
    void set(const QString &key, OrderedJson value);

    // The plain value (member order lost).
    QJsonValue to_value() const;
    // Two-space indentation (indent < 0: compact), no trailing line break.
    QByteArray to_text(int indent = 2) const;
};

// A scalar's compact JSON text.
QByteArray json_scalar_text(const QJsonValue &value);
// ValueError "<what> is not valid JSON: <reason>" for text that is not one JSON value; a byte-order
// mark is skipped.
OrderedJson parse_ordered_json(const QByteArray &text, const QString &what = QStringLiteral("The file"));

} // namespace eklo::core
