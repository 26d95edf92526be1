/*
 * Reads a result row by position or by column name. Each by-name lookup goes through index_of,
 * whose -1 becomes a KeyError in operator[] and the fallback in get.
 */
#include "eklo_book/db/row.h"

#include "eklo_core/errors.h"

namespace eklo::book {

Row::Row(std::shared_ptr<const QStringList> columns, QVariantList values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

qsizetype Row::index_of(const QString &column) const {
    if (!columns_) return -1;
    // The first match wins: with columns "ID" and "id", both spellings read the left one.
    for (qsizetype i = 0; i < columns_->size(); ++i)
        if (columns_->at(i).compare(column, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const QVariant &Row::operator[](qsizetype index) const {
    if (index < 0 || index >= values_.size()) throw core::IndexError(QString("Row has no column %1").arg(index));
    return values_.at(index);
}

const QVariant &Row::operator[](const QString &column) const {
    const qsizetype i = index_of(column);
    if (i < 0) throw core::KeyError(column);
    return values_.at(i);
}

QVariant Row::get(const QString &column, const QVariant &fallback) const {
    const qsizetype i = index_of(column);
    if (i < 0 || values_.at(i).isNull()) return fallback;
    return values_.at(i);
}

QVariantMap Row::to_map(bool lower_case_keys) const {
    QVariantMap map;
    if (!columns_) return map;
    // The shorter of the two lists sets the end. A later column with an equal key replaces an
    // earlier one, whereas index_of finds the first.
    for (qsizetype i = 0; i < columns_->size() && i < values_.size(); ++i)
        map.insert(lower_case_keys ? columns_->at(i).toLower() : columns_->at(i), values_.at(i));
    return map;
}

} // namespace eklo::book
