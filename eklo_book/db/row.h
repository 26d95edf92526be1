#pragma once
// One result row, readable by position and by column name (names compared without letter case).
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

namespace eklo::book {

class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> columns, QVariantList values);

    qsizetype size() const { return values_.size(); }
    // IndexError for a position outside the row, KeyError for an unknown column name.
    const QVariant &operator[](qsizetype index) const;
    const QVariant &operator[](const QString &column) const;
    bool contains(const QString &column) const { return index_of(column) >= 0; }
    // The value, or `fallback` when the column is absent or NULL.
    QVariant get(const QString &column, const QVariant &fallback = {}) const;

    const QVariantList &values() const { return values_; }
    QStringList columns() const { return columns_ ? *columns_ : QStringList(); }
    // Column name to value; keys lower-cased unless `lower_case_keys` is false.
    QVariantMap to_map(bool lower_case_keys = true) const;

private:
    qsizetype index_of(const QString &column) const;

    std::shared_ptr<const QStringList> columns_;
    QVariantList values_;
};

} // namespace eklo::book
