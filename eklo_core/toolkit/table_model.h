#pragma once
// The model under ModelTable: rows of a TableSource shown in a sorted and filtered order, for
// lists of 10^5 to 10^6 rows. The model keeps one int per row for the order and one per shown
// row for the filter; the source keeps the data and is read only for the cells the view paints.
// Rows are named by their key, which outlives sorting and filtering.
#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>
#include <vector>

namespace eklo::toolkit {

using RowKey = qint64;

// The rows a table shows. Row numbers are the source's own (0 .. row_count()-1); the keys are
// unique. A source with typed columns overrides compare and contains_text so that sorting and
// filtering never build a QVariant.
class TableSource {
public:
    virtual ~TableSource() = default;
    virtual int row_count() const = 0;
    virtual int column_count() const = 0;
    virtual RowKey row_key(int row) const = 0;
    virtual QVariant value(int row, int column) const = 0;
    // <0, 0 or >0 as row a sorts before, with or after row b by column (numbers by value, text
    // ignoring case).
    virtual int compare(int a, int b, int column) const;
    // Whether the shown text of the cell contains text, ignoring case (text is already folded
    // with QString::toCaseFolded).
    virtual bool contains_text(int row, int column, const QString &folded_text) const;
    // The source row of a key, or -1; the default reads every key once into a table, which
    // TableModel::reload drops.
    virtual int row_of_key(RowKey key) const;
    void keys_changed() const { key_index_.clear(); }

private:
    mutable QHash<RowKey, int> key_index_;
};

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(const QStringList &headings, QObject *parent = nullptr);
    ~TableModel() override;

    // Takes the rows of source (kept by the caller); sorting and filters stay and are applied.
    void set_source(const TableSource *source);
    const TableSource *source() const { return source_; }
    // The source's rows changed (count or values): the order and filters are applied again.
    void reload();
    // 0 (the default) shows every row at once; n > 0 shows n more rows each time the view
    // scrolls to the end (canFetchMore/fetchMore), for sources whose rows cost to read.
    void set_fetch_batch(int rows);
    void set_alignment(int column, Qt::Alignment alignment);
    // Relabels one heading (a sorted column's mark, for instance).
    void set_heading(int column, const QString &heading);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // A stable sort of every source row; column -1 goes back to the source's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sort_column() const { return sort_column_; }
    Qt::SortOrder sort_order() const { return sort_order_; }

    // Rows shown: those passing the row filter and, for a non-empty text, containing it in one of
    // the columns (every column when columns is empty), ignoring case.
    void set_row_filter(std::function<bool(int source_row)> accept);
    void set_text_filter(const QString &text, const QVector<int> &columns = {});
    void clear_filters();

    // The number of rows that pass the filters (rowCount() may be less while rows are fetched).
    int shown_count() const;
    int source_row(int view_row) const; // -1 when out of range
    std::optional<RowKey> key_at(int view_row) const;
    // The view row of a key: -1 when the key is unknown or filtered out. Rows not fetched yet are
    // fetched up to it.
    int view_row_of(RowKey key);

signals:
    // Sent after every sort, filter or reload, when the view's selection is to be put back.
    void rows_rearranged();

private:
    void rebuild();
    bool filtered() const;
    bool accepts(int source_row) const;
    int order_at(int i) const { return order_.empty() ? i : order_[size_t(i)]; }
    void ensure_fetched(int view_row);
    const std::vector<int> &inverse() const;

    QStringList headings_;
    QVector<Qt::Alignment> alignments_;
    const TableSource *source_ = nullptr;
    std::vector<int> order_;           // source rows in sort order; empty: the source's order
    std::vector<int> shown_;           // source rows passing the filters, in order; unused without filters
    mutable std::vector<int> inverse_; // source row -> view row (-1 hidden), built on demand
    std::function<bool(int)> row_filter_;
    QString text_filter_;
    QVector<int> text_columns_;
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
    int fetch_batch_ = 0;
    int fetched_ = 0;
};

} // namespace eklo::toolkit
