/*
 * Shows a row model as a table and remembers the selection as row keys, not positions, so it can
 * be restored after the model resets. User changes arrive from Qt's selection model in
 * take_user_selection(), which updates the keys. Changes by the program go the other way:
 * selection_set() replaces the keys and show_keys() paints them, with quiet_ raised so they are
 * not taken for the user's. Callbacks go through run(), which copes with owners that are gone and
 * with the table being destroyed by a handler.
 */
#include "eklo_core/toolkit/model_table.h"

#include "eklo_core/errors.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <algorithm>

namespace eklo::toolkit {

namespace {

QStringList headings_of(const QList<TreeColumn> &columns) {
    QStringList headings;
    for (const TreeColumn &c : columns) headings << c.heading;
    return headings;
}

} // namespace

ModelTable::ModelTable(const QList<TreeColumn> &columns, QWidget *parent)
    : QTableView(parent), columns_(columns), model_(new TableModel(headings_of(columns), this)) {
    for (qsizetype i = 0; i < columns.size(); ++i) model_->set_alignment(int(i), columns[i].anchor | Qt::AlignVCenter);
    setModel(model_);
    setWordWrap(false);
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row has the same height, so the view never measures rows it does not paint.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView *head = horizontalHeader();
    head->setStretchLastSection(false);
    head->setSectionsClickable(true);
    // The header has one minimum for all its sections, so the smallest wins: columns with minimums
    // of 40, 60 and 80 can all be narrowed to 40.
    int min_width = 1000;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        head->resizeSection(int(i), columns[i].width);
        head->setSectionResizeMode(int(i), columns[i].stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
        min_width = std::min(min_width, columns[i].min_width);
    }
    if (!columns.isEmpty()) head->setMinimumSectionSize(min_width);
    // setSortingEnabled() sorts at once by the header's indicator, so the indicator is cleared
    // first and the table starts with no sort column.
    head->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);

    // The selection model exists only after setModel(); another setModel() call would replace it
    // and this connection would not follow.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ModelTable::take_user_selection);
    // Connected after setModel(), so the view's own reset handling has run before
    // put_back_selection() selects the rows again. Selection changes signalled in between are
    // ignored and the keys stay as they were.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { resetting_ = true; });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        resetting_ = false;
        put_back_selection();
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const auto key = model_->key_at(index.row()))
            run(double_click_handlers_, *key, columns_.value(index.column()).id);
    });
}

// Calls the handlers in the order they were added, skipping those whose owner has been destroyed
// and stopping if the table itself is. The arguments are passed on as they are, not forwarded, so
// one handler cannot move them away from the next.
template <typename F, typename... A>
void ModelTable::run(const Handlers<F> &handlers, A &&...args) {
    QPointer<ModelTable> self(this);
    const auto copy = handlers; // a handler may add handlers or destroy the view
    for (const auto &[owner, fn] : copy) {
        if (!self) return;
        if (owner) fn(args...);
    }
}

void ModelTable::set_source(const TableSource *source) { model_->set_source(source); }

void ModelTable::reload() { model_->reload(); }

int ModelTable::column_of(const QString &id) const {
    for (qsizetype i = 0; i < columns_.size(); ++i)
        if (columns_[i].id == id) return int(i);
    return -1;
}

void ModelTable::sort_by(const QString &column, Qt::SortOrder order) {
    // An empty name means no sort column; an unknown one throws before anything changes.
    const int c = column.isEmpty() ? -1 : column_of(column);
    if (c < 0 && !column.isEmpty()) throw core::KeyError(QStringLiteral("Column %1 not found").arg(column));
    horizontalHeader()->setSortIndicatorShown(c >= 0);
    horizontalHeader()->setSortIndicator(c, order); // sorts the model, as a heading click does
    // The header emits nothing when its indicator already stands at this column and order, so the
    // model is sorted directly if it differs.
    if (model_->sort_column() != c || model_->sort_order() != order) model_->sort(c, order);
}

QString ModelTable::sort_column() const { return columns_.value(model_->sort_column()).id; }

void ModelTable::set_row_filter(std::function<bool(int)> accept) { model_->set_row_filter(std::move(accept)); }

void ModelTable::set_text_filter(const QString &text, const QStringList &columns) {
    QVector<int> ids;
    for (const QString &id : columns) {
        const int c = column_of(id);
        // Thrown before the model is touched, so a wrong column name leaves the former filter in
        // force.
        if (c < 0) throw core::KeyError(QStringLiteral("Column %1 not found").arg(id));
        ids << c;
    }
    model_->set_text_filter(text, ids);
}

void ModelTable::clear_filters() { model_->clear_filters(); }

void ModelTable::set_select_mode(SelectMode mode) {
    switch (mode) {
    case SelectMode::Browse: setSelectionMode(QAbstractItemView::SingleSelection); break;
    case SelectMode::Extended: setSelectionMode(QAbstractItemView::ExtendedSelection); break;
    case SelectMode::None:
        // The mode limits what the user can select and does not clear the stored keys, so they are
        // emptied here.
        selection_set({});
        setSelectionMode(QAbstractItemView::NoSelection);
        break;
    }
}

// Qt passes only the difference: moving from row 2 to row 5 removes one key and inserts the other.
// A row listed for several columns does no harm, since the keys form a set.
void ModelTable::take_user_selection(const QItemSelection &selected, const QItemSelection &deselected) {
    if (resetting_ || quiet_ > 0) return;
    for (const QItemSelectionRange &range : deselected)
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (const auto key = model_->key_at(row)) selected_.remove(*key);
    for (const QItemSelectionRange &range : selected)
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (const auto key = model_->key_at(row)) selected_.insert(*key);
    current_ = model_->key_at(currentIndex().row());
    run(select_handlers_);
}

// Makes the view match selected_. Keys without a visible row are dropped for good, so a row hidden
// by a filter does not become selected again when the filter is lifted.
void ModelTable::show_keys(Notify notify) {
    std::vector<int> rows;
    rows.reserve(size_t(selected_.size()));
    bool dropped = false;
    for (auto it = selected_.begin(); it != selected_.end();) {
        const int row = model_->view_row_of(*it);
        if (row < 0) {
            it = selected_.erase(it);
            dropped = true;
        } else {
            rows.push_back(row);
            ++it;
        }
    }
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    const int last_column = std::max(0, model_->columnCount() - 1);
    // Joins neighbouring rows into one range: rows 2, 3, 4 and 7 become 2-4 and 7, which keeps the
    // selection small when many rows are selected.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        selection.select(model_->index(rows[i], 0), model_->index(rows[j], last_column));
        i = j + 1;
    }
    // select() emits selectionChanged before it returns, and take_user_selection() would otherwise
    // treat it as a user's change and run the handlers.
    ++quiet_;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const int current_row = current_ ? model_->view_row_of(*current_) : -1;
    if (current_row >= 0)
        selectionModel()->setCurrentIndex(model_->index(current_row, 0), QItemSelectionModel::NoUpdate);
    else current_.reset();
    --quiet_;
    // Comes last, with quiet_ lowered again, because a handler may change the selection or destroy
    // the table.
    if (notify == Notify::Yes && dropped) run(select_handlers_);
}

void ModelTable::put_back_selection() { show_keys(Notify::Yes); }

// The set has no order, so the keys are sorted by their row in the view and come out from top to
// bottom.
QList<RowKey> ModelTable::selection() const {
    std::vector<std::pair<int, RowKey>> rows;
    rows.reserve(size_t(selected_.size()));
    for (RowKey key : selected_) rows.emplace_back(model_->view_row_of(key), key);
    std::sort(rows.begin(), rows.end());
    QList<RowKey> keys;
    keys.reserve(qsizetype(rows.size()));
    for (const auto &[row, key] : rows) keys << key;
    return keys;
}

// A key the source does not have throws before the selection changes, while a key that is only
// filtered out is left out silently.
void ModelTable::selection_set(const QList<RowKey> &keys, Notify notify) {
    const QSet<RowKey> before = selected_;
    QSet<RowKey> wanted;
    for (RowKey key : keys) {
        if (!model_->source() || model_->source()->row_of_key(key) < 0)
            throw core::KeyError(QStringLiteral("Row %1 not found").arg(key));
        if (model_->view_row_of(key) >= 0) wanted.insert(key);
    }
    selected_ = wanted;
    // The last key given becomes the current one if it is visible; otherwise the former current
    // key stays, as long as show_keys() still finds its row.
    if (!keys.isEmpty() && wanted.contains(keys.back())) current_ = keys.back();
    show_keys(Notify::No);
    // Compared as sets, so selecting the same rows again, even in another order, notifies nobody.
    if (notify == Notify::Yes && selected_ != before) run(select_handlers_);
}

void ModelTable::selection_add(const QList<RowKey> &keys, Notify notify) {
    QList<RowKey> all = selection();
    // New keys go last, so the last one added becomes current; duplicates vanish in
    // selection_set().
    all << keys;
    selection_set(all, notify);
}

void ModelTable::selection_remove(const QList<RowKey> &keys, Notify notify) {
    QList<RowKey> rest = selection();
    for (RowKey key : keys) rest.removeAll(key);
    // selection_set() makes the last remaining key current. With 1, 2 and 3 selected and 1
    // current, removing 2 would move it to 3, so the old key is saved and put back if it is still
    // selected.
    const auto current = current_;
    selection_set(rest, notify);
    if (current && rest.contains(*current)) current_ = current;
}

std::optional<RowKey> ModelTable::current_key() const { return current_; }

void ModelTable::see(RowKey key) {
    const int row = model_->view_row_of(key);
    if (row >= 0) scrollTo(model_->index(row, 0));
}

std::optional<RowKey> ModelTable::identify_row(int y) const {
    const int row = rowAt(y);
    // rowAt() gives -1 below the last row, which becomes an empty result.
    return row < 0 ? std::nullopt : model_->key_at(row);
}

QString ModelTable::identify_column(int x) const { return columns_.value(columnAt(x)).id; }

// Joins the cells' rectangles in viewport coordinates; a key that is not in the view gives an
// empty rectangle.
QRect ModelTable::row_rect(RowKey key) {
    const int row = model_->view_row_of(key);
    if (row < 0) return {};
    QRect r = visualRect(model_->index(row, 0));
    for (int c = 1; c < model_->columnCount(); ++c) r = r.united(visualRect(model_->index(row, c)));
    return r;
}

void ModelTable::on_select(QObject *owner, std::function<void()> fn) {
    // The handler lasts as long as its owner; with no owner given, the table takes that part.
    select_handlers_.emplace_back(QPointer<QObject>(owner ? owner : this), std::move(fn));
}

void ModelTable::on_double_click(QObject *owner, std::function<void(RowKey, const QString &)> fn) {
    double_click_handlers_.emplace_back(QPointer<QObject>(owner ? owner : this), std::move(fn));
}

void ModelTable::on_right_click(QObject *owner, std::function<void(std::optional<RowKey>, const QPoint &)> fn) {
    right_click_handlers_.emplace_back(QPointer<QObject>(owner ? owner : this), std::move(fn));
}

// Right presses do not reach QTableView, so they leave the selection alone. Handlers get the key
// under the pointer, or none in empty space, and the position on the screen, as a popup menu needs
// it.
void ModelTable::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::RightButton) {
        // The handler decides whether the row under the pointer becomes selected.
        run(right_click_handlers_, identify_row(e->position().toPoint().y()), e->globalPosition().toPoint());
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
}

} // namespace eklo::toolkit
