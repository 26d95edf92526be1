#pragma once
// A model-backed table's rows as maps: each column shows the map's value under its key (through
// an optional cell function), each row is named by the integer under `key_column`.
#include "eklo_core/toolkit/table_model.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace eklo::problems {

class MapRowsSource : public toolkit::TableSource {
public:
    using Cell = std::function<QVariant(const QVariantMap &row, const QString &column)>;
    MapRowsSource(QString key_column, QStringList columns, Cell cell = {})
        : key_column_(std::move(key_column)), columns_(std::move(columns)), cell_(std::move(cell)) {}

    QList<QVariantMap> rows;

    int row_count() const override { return static_cast<int>(rows.size()); }
    int column_count() const override { return static_cast<int>(columns_.size()); }
    toolkit::RowKey row_key(int row) const override { return rows[row].value(key_column_).toLongLong(); }
    QVariant value(int row, int column) const override {
        return cell_ ? cell_(rows[row], columns_[column]) : rows[row].value(columns_[column]);
    }

private:
    QString key_column_;
    QStringList columns_;
    Cell cell_;
};

} // namespace eklo::problems
