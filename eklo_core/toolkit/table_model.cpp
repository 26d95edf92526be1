/*
 * Shows the rows of a TableSource through up to two index lists, one for the sort order and one
 * for the rows that pass the filters. Sorting fills the first, and each change of sort, filter,
 * batch or source ends in rebuild(), which refills the second, resets the views and says how many
 * rows are fetched. Reads go from view row through source_row() to the source; view_row_of() goes
 * the other way, from a key through the source's key table and the inverse list.
 */
#include "eklo_core/toolkit/table_model.h"

#include <algorithm>
#include <numeric>

namespace eklo::toolkit {

namespace {

bool is_number(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    default: return false;
    }
}

} // namespace

int TableSource::compare(int a, int b, int column) const {
    const QVariant x = value(a, column);
    const QVariant y = value(b, column);
    // Numbers compare by value only when both cells hold one; a number beside a text is compared
    // as text, where "10" comes before "9".
    if (is_number(x) && is_number(y)) {
        const double p = x.toDouble(), q = y.toDouble();
        return p < q ? -1 : (q < p ? 1 : 0);
    }
    if (x.isNull() != y.isNull()) return x.isNull() ? -1 : 1; // empty cells first
    return x.toString().compare(y.toString(), Qt::CaseInsensitive);
}

bool TableSource::contains_text(int row, int column, const QString &folded_text) const {
    return value(row, column).toString().toCaseFolded().contains(folded_text);
}

int TableSource::row_of_key(RowKey key) const {
    const int n = row_count();
    // The row count is the only test of whether the table is current, so changed keys with an
    // unchanged count need keys_changed(). Duplicate keys would keep the table shorter than n and
    // have it rebuilt on every call.
    if (key_index_.size() != n) {
        key_index_.clear();
        key_index_.reserve(n);
        for (int r = 0; r < n; ++r) key_index_.insert(row_key(r), r);
    }
    return key_index_.value(key, -1);
}

TableModel::TableModel(const QStringList &headings, QObject *parent)
    : QAbstractTableModel(parent), headings_(headings) {}

TableModel::~TableModel() = default;

void TableModel::set_source(const TableSource *source) {
    source_ = source;
    reload();
}

void TableModel::reload() {
    // Must come before the sort and the filters: their compare and accept functions may look rows
    // up by key.
    if (source_) source_->keys_changed();
    if (sort_column_ >= 0) {
        // sort() ends in rebuild() itself, so the views are reset once on either path.
        sort(sort_column_, sort_order_);
    } else {
        order_.clear();
        rebuild();
    }
}

void TableModel::set_fetch_batch(int rows) {
    fetch_batch_ = std::max(0, rows);
    rebuild();
}

void TableModel::set_heading(int column, const QString &heading) {
    if (column < 0 || column >= headings_.size() || headings_[column] == heading) return;
    headings_[column] = heading;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TableModel::set_alignment(int column, Qt::Alignment alignment) {
    if (column < 0) return;
    // Columns skipped on the way get left alignment: setting column 3 first also fills 0 to 2.
    if (alignments_.size() <= column) alignments_.resize(column + 1, Qt::AlignLeft | Qt::AlignVCenter);
    alignments_[column] = alignment;
}

int TableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : fetched_; }

int TableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(headings_.size()); }

QVariant TableModel::data(const QModelIndex &index, int role) const {
    if (!source_ || !index.isValid() || index.row() >= fetched_) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return source_->value(source_row(index.row()), index.column());
    if (role == Qt::TextAlignmentRole && index.column() < alignments_.size())
        return QVariant::fromValue(alignments_[index.column()]);
    return {};
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headings_.value(section);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section < alignments_.size())
        return QVariant::fromValue(alignments_[section]);
    return {};
}

bool TableModel::canFetchMore(const QModelIndex &parent) const { return !parent.isValid() && fetched_ < shown_count(); }

void TableModel::fetchMore(const QModelIndex &parent) {
    if (parent.isValid() || fetched_ >= shown_count()) return;
    // fetched_ is the first view row not yet there, so this adds one batch at most.
    ensure_fetched(fetched_);
}

void TableModel::ensure_fetched(int view_row) {
    const int shown = shown_count();
    if (view_row < fetched_ || fetched_ >= shown) return;
    const int batch = std::max(1, fetch_batch_);
    // Rounds up to whole batches: with a batch of 100 and 250 rows shown, view row 130 gives (1 +
    // 1) * 100 = 200, and row 210 gives 300, cut to 250.
    const int wanted = std::min(shown, (view_row / batch + 1) * batch);
    beginInsertRows(QModelIndex(), fetched_, wanted - 1);
    fetched_ = wanted;
    endInsertRows();
}

void TableModel::sort(int column, Qt::SortOrder order) {
    const int n = source_ ? source_->row_count() : 0;
    // A column out of range or a missing source drops the sort, and an empty order_ stands for the
    // source's own order.
    if (column < 0 || column >= columnCount() || !source_) {
        sort_column_ = -1;
        sort_order_ = Qt::AscendingOrder;
        order_.clear();
    } else {
        sort_column_ = column;
        sort_order_ = order;
        order_.resize(size_t(n));
        order_.shrink_to_fit();
        // Starts again from the source's order, so rows that compare equal keep that order and not
        // the one left by an earlier sort.
        std::iota(order_.begin(), order_.end(), 0);
        const TableSource &s = *source_;
        // Descending swaps the test and does not reverse the result, which keeps equal rows in
        // source order both ways.
        if (order == Qt::AscendingOrder)
            std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return s.compare(a, b, column) < 0; });
        else std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return s.compare(a, b, column) > 0; });
    }
    rebuild();
}

void TableModel::set_row_filter(std::function<bool(int)> accept) {
    row_filter_ = std::move(accept);
    rebuild();
}

void TableModel::set_text_filter(const QString &text, const QVector<int> &columns) {
    // Folded once here, as contains_text() expects folded text and may run for every cell.
    text_filter_ = text.toCaseFolded();
    text_columns_ = columns;
    rebuild();
}

void TableModel::clear_filters() {
    row_filter_ = nullptr;
    text_filter_.clear();
    text_columns_.clear();
    rebuild();
}

bool TableModel::filtered() const { return row_filter_ || !text_filter_.isEmpty(); }

// Needs a source and is called by rebuild() only when there is one. The row filter runs first, so
// the text search is spared for rows it turns down.
bool TableModel::accepts(int source_row) const {
    if (row_filter_ && !row_filter_(source_row)) return false;
    if (text_filter_.isEmpty()) return true;
    if (text_columns_.isEmpty()) {
        for (int c = 0; c < source_->column_count(); ++c)
            if (source_->contains_text(source_row, c, text_filter_)) return true;
        return false;
    }
    for (int c : text_columns_)
        if (source_->contains_text(source_row, c, text_filter_)) return true;
    return false;
}

void TableModel::rebuild() {
    // The lists and fetched_ change only between the begin and end of the reset, so that views
    // don't read a half-built order.
    beginResetModel();
    // inverse() judges its list by size alone, so it must be emptied here, or the old view rows
    // would be served after a new sort.
    inverse_.clear();
    inverse_.shrink_to_fit();
    shown_.clear();
    const int n = source_ ? source_->row_count() : 0;
    if (source_ && filtered()) {
        // Walking the rows in sort order leaves shown_ sorted, with no second sort needed.
        for (int i = 0; i < n; ++i) {
            const int r = order_at(i);
            if (accepts(r)) shown_.push_back(r);
        }
    }
    shown_.shrink_to_fit();
    const int shown = shown_count();
    fetched_ = fetch_batch_ > 0 ? std::min(fetch_batch_, shown) : shown;
    endResetModel();
    emit rows_rearranged();
}

int TableModel::shown_count() const {
    if (!source_) return 0;
    return filtered() ? int(shown_.size()) : source_->row_count();
}

int TableModel::source_row(int view_row) const {
    if (view_row < 0 || view_row >= shown_count()) return -1;
    return filtered() ? shown_[size_t(view_row)] : order_at(view_row);
}

std::optional<RowKey> TableModel::key_at(int view_row) const {
    const int r = source_row(view_row);
    if (r < 0) return std::nullopt;
    return source_->row_key(r);
}

const std::vector<int> &TableModel::inverse() const {
    const int n = source_ ? source_->row_count() : 0;
    // Built on the first lookup after a rebuild. If four source rows are shown as 2, 0, the list
    // is {1, -1, 0, -1}.
    if (inverse_.size() != size_t(n)) {
        inverse_.assign(size_t(n), -1);
        const int shown = shown_count();
        for (int v = 0; v < shown; ++v) inverse_[size_t(source_row(v))] = v;
    }
    return inverse_;
}

int TableModel::view_row_of(RowKey key) {
    if (!source_) return -1;
    const int r = source_->row_of_key(key);
    if (r < 0 || r >= source_->row_count()) return -1;
    // Without filter and sort, view rows equal source rows, and the inverse list need not be
    // built.
    const int v = (!filtered() && order_.empty()) ? r : inverse()[size_t(r)];
    if (v >= 0) ensure_fetched(v);
    return v;
}

} // namespace eklo::toolkit
