#pragma once
// A JSON object that keeps its members in the order they were set, written compactly with ", "
// between members and ": " after names and non-ASCII characters as they are, and read back in the
// file's order (QJsonObject would sort the names).
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace eklo::book {

class JsonRecord {
public:
    JsonRecord() = default;

    bool contains(const QString &key) const;
    QJsonValue value(const QString &key) const;
    QString text(const QString &key) const { return value(key).toString(); }
    // Replaces in place when present, else appends.
    void set(const QString &key, const QJsonValue &value);
    void remove(const QString &key);
    bool isEmpty() const { return members_.isEmpty(); }
    const QList<QPair<QString, QJsonValue>> &members() const { return members_; }

    QString to_json() const;
    // ValueError when the text is not one JSON object.
    static JsonRecord from_json(const QString &text);

    // Same members with equal values, in any order.
    bool same_values(const JsonRecord &other) const;
    bool operator==(const JsonRecord &other) const { return members_ == other.members_; }

private:
    QList<QPair<QString, QJsonValue>> members_;
};

// One JSON value in the record's style (nested objects in QJsonObject's order).
QString json_text(const QJsonValue &value);

} // namespace eklo::book
