/*
 * Keeps a QTreeWidget addressable by string iids: each item stores its iid and tags as data on
 * column 0, and rows_ maps the iid back to the item. Methods that add or take out rows must update
 * both sides together, because lookups go through rows_ alone. Positions in columns_ are shifted
 * by one when the tree column is shown. Widget signals reach the registered handlers through
 * run(); while quiet_ is above zero, selection signals are swallowed, and the method that raised
 * it decides whether to report the change itself.
 */
#include "eklo_core/toolkit/tree_table.h"

#include "eklo_core/errors.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <QSet>

#include <algorithm>

namespace eklo::toolkit {

namespace {
// Both roles are stored on column 0, whichever columns are shown, so the iid can be read from an
// item without knowing the layout.
constexpr int IID_ROLE = Qt::UserRole + 1;
constexpr int TAGS_ROLE = Qt::UserRole + 2;
} // namespace

// Builds the header from columns. With show_tree, an unnamed tree column takes section 0 and data
// column i sits at section i + 1; otherwise it sits at i.
TreeTable::TreeTable(const QList<TreeColumn> &columns, bool show_tree, QWidget *parent)
    : QTreeWidget(parent), columns_(columns), show_tree_(show_tree) {
    const int offset = show_tree ? 1 : 0;
    setColumnCount(int(columns.size()) + offset);
    QStringList headings;
    if (show_tree) headings << QString();
    for (const TreeColumn &c : columns) headings << c.heading;
    setHeaderLabels(headings);
    setRootIsDecorated(show_tree);
    if (!show_tree) setIndentation(0);
    // Lets the view take one row's height for all rows instead of measuring each, which matters
    // with many rows.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(false);
    // sectionClicked is emitted only for clickable sections, so the heading handlers depend on
    // this.
    header()->setSectionsClickable(true);
    int min_width = 1000;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const TreeColumn &c = columns[i];
        const int col = int(i) + offset;
        header()->resizeSection(col, c.width);
        header()->setSectionResizeMode(col, c.stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
        headerItem()->setTextAlignment(col, c.anchor | Qt::AlignVCenter);
        min_width = std::min(min_width, c.min_width);
    }
    // The header has a single minimum for all its sections, so the smallest min_width is used:
    // minimums of 20 and 50 give 20.
    if (!columns.isEmpty()) header()->setMinimumSectionSize(min_width);
    // Qt emits this for the user's changes and the program's alike. Code that rearranges rows or
    // sets the selection raises quiet_ so that handlers don't see the states in between.
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (quiet_ == 0) run(select_handlers_);
    });
    // The item's column is turned back into an id: with the tree shown, column 0 is "#0" and
    // column 2 is columns_[1].
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int column) {
        const QString col = show_tree_ && column == 0 ? QStringLiteral("#0")
                                                      : columns_.value(column - (show_tree_ ? 1 : 0)).id;
        run(double_click_handlers_, item->data(0, IID_ROLE).toString(), col);
    });
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        const QString col = show_tree_ && section == 0 ? QStringLiteral("#0")
                                                       : columns_.value(section - (show_tree_ ? 1 : 0)).id;
        run(heading_handlers_, col);
    });
}

// Calls the handlers in the order they were added, skipping those whose owner has been destroyed.
// The arguments are passed as plain lvalues, not forwarded, so that one handler can't move them
// away from the next. A handler added during the run is first called the next time.
template <typename F, typename... A>
void TreeTable::run(const Handlers<F> &handlers, A &&...args) {
    QPointer<TreeTable> self(this);
    const auto copy = handlers; // a handler may add handlers or destroy the view
    for (const auto &[owner, fn] : copy) {
        // Checked before each call, since the previous handler may have deleted this view.
        if (!self) return;
        if (owner) fn(args...);
    }
}

QTreeWidgetItem *TreeTable::row(const QString &iid) const { return rows_.value(iid, nullptr); }

// The lookup for callers that need the row to exist: it throws KeyError where row() returns null.
QTreeWidgetItem *TreeTable::require(const QString &iid) const {
    QTreeWidgetItem *item = row(iid);
    if (!item) throw core::KeyError(QStringLiteral("Item %1 not found").arg(iid));
    return item;
}

// Turns a column id into a widget column. With the tree shown and columns "name" and "size",
// "size" gives 2; without the tree it gives 1. "#0" is known only when the tree is shown.
int TreeTable::column_of(const QString &id) const {
    if (id == QLatin1String("#0")) return show_tree_ ? 0 : -1;
    for (qsizetype i = 0; i < columns_.size(); ++i)
        if (columns_[i].id == id) return int(i) + (show_tree_ ? 1 : 0);
    return -1;
}

// Returns the iid to use but doesn't reserve it: the caller has to enter it in rows_.
QString TreeTable::new_iid(const QString &iid) {
    QString id = iid;
    if (id.isEmpty()) {
        // Pads to three digits and grows beyond them: 7 gives "I007", 1000 gives "I1000". Numbers
        // already taken by explicit iids are skipped, and the counter never goes back.
        do id = QStringLiteral("I%1").arg(next_iid_++, 3, 10, QLatin1Char('0'));
        while (exists(id));
    } else if (exists(id)) {
        throw core::ValueError(QStringLiteral("Item %1 already exists").arg(id));
    }
    return id;
}

// Creates a detached item that the caller owns until it is put under a parent. It isn't entered in
// rows_ here. Values beyond the last column are ignored, and columns without a value stay empty.
QTreeWidgetItem *TreeTable::make_item(const QString &id, const QString &text, const QStringList &values,
                                      const QStringList &tags) {
    // Filled in before it joins the tree, so the model reports the row once, not once per field.
    auto *item = new QTreeWidgetItem();
    item->setData(0, IID_ROLE, id);
    item->setData(0, TAGS_ROLE, tags);
    if (show_tree_) item->setText(0, text);
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        const int col = int(i) + (show_tree_ ? 1 : 0);
        // Left is the view's own alignment: only another one is stored in the row.
        if (columns_[i].anchor != Qt::AlignLeft) item->setTextAlignment(col, columns_[i].anchor | Qt::AlignVCenter);
        if (i < values.size()) item->setText(col, values[i]);
    }
    if (!tags.isEmpty()) apply_style(item);
    return item;
}

QString TreeTable::insert(const QString &parent, int index, const QString &iid, const QString &text,
                          const QStringList &values, const QStringList &tags) {
    // The iid and the parent are both checked before the item is created, so a throw from either
    // leaves nothing behind.
    const QString id = new_iid(iid);
    QTreeWidgetItem *under = parent.isEmpty() ? invisibleRootItem() : require(parent);
    QTreeWidgetItem *item = make_item(id, text, values, tags);
    // With three children, an index of 3 or more appends, as does a negative one.
    if (index < 0 || index >= under->childCount()) under->addChild(item);
    else under->insertChild(index, item);
    rows_[id] = item;
    return id;
}

// Builds all the items first and inserts them in one call. Until then they belong to the local
// list, and rows_ is filled only after the insertion, so a bad iid leaves the view and rows_ as
// they were.
QStringList TreeTable::insert_rows(const QString &parent, int index, const QList<NewRow> &rows) {
    QTreeWidgetItem *under = parent.isEmpty() ? invisibleRootItem() : require(parent);
    QList<QTreeWidgetItem *> items;
    QStringList ids;
    // new_iid() checks only rows_, which doesn't hold this batch yet, so iids repeated within the
    // batch are caught here.
    QSet<QString> taken;
    taken.reserve(rows.size());
    try {
        for (const NewRow &r : rows) {
            const QString id = new_iid(r.iid);
            if (taken.contains(id)) throw core::ValueError(QStringLiteral("Item %1 already exists").arg(id));
            taken.insert(id);
            items << make_item(id, r.text, r.values, r.tags);
            ids << id;
        }
    } catch (...) {
        qDeleteAll(items);
        throw;
    }
    under->insertChildren(index < 0 || index > under->childCount() ? under->childCount() : index, items);
    for (qsizetype i = 0; i < items.size(); ++i) rows_[ids[i]] = items[i];
    return ids;
}

QStringList TreeTable::children(const QString &parent) const {
    QTreeWidgetItem *under = parent.isEmpty() ? invisibleRootItem() : require(parent);
    QStringList out;
    for (int i = 0; i < under->childCount(); ++i) out << under->child(i)->data(0, IID_ROLE).toString();
    return out;
}

// Qt gives a top-level item a null parent(), not the invisible root, so such rows return "".
QString TreeTable::parent_of(const QString &iid) const {
    QTreeWidgetItem *p = require(iid)->parent();
    return p ? p->data(0, IID_ROLE).toString() : QString();
}

int TreeTable::index_of(const QString &iid) const {
    QTreeWidgetItem *item = require(iid);
    QTreeWidgetItem *p = item->parent() ? item->parent() : invisibleRootItem();
    return p->indexOfChild(item);
}

// Drops the item and all its descendants from rows_ without deleting them, which frees their iids
// for new rows. The child links must still be in place when it runs.
void TreeTable::forget(QTreeWidgetItem *item) {
    for (int i = 0; i < item->childCount(); ++i) forget(item->child(i));
    rows_.remove(item->data(0, IID_ROLE).toString());
}

// Takes a fast path when there are several iids and all are different, known and under the same
// parent; anything else goes through the row-by-row loop at the end. Either way the rows and their
// descendants leave rows_.
QList<QTreeWidgetItem *> TreeTable::take_rows(const QStringList &iids) {
    QList<QTreeWidgetItem *> taken;
    // Many siblings at once (a folded run of rows) leave their parent in one step: the view is
    // told of two changes instead of one per row.
    if (iids.size() > 1) {
        // An unknown first iid leaves under null, but the loop below then stops at that same iid,
        // so under isn't used.
        QTreeWidgetItem *first = row(iids.front());
        QTreeWidgetItem *under = first ? (first->parent() ? first->parent() : invisibleRootItem()) : nullptr;
        std::vector<QTreeWidgetItem *> going;
        going.reserve(iids.size());
        for (const QString &iid : iids) {
            QTreeWidgetItem *item = row(iid);
            if (!item || (item->parent() ? item->parent() : invisibleRootItem()) != under) {
                going.clear();
                break;
            }
            going.push_back(item);
        }
        // Sorted by pointer for two uses: equal neighbours reveal duplicates, and is_going can
        // search by halves. going keeps the order of iids for the result. A duplicate must not
        // pass, or the caller would get the same item twice; iids c, a, c go to the loop below,
        // which returns c and a.
        std::vector<QTreeWidgetItem *> sorted = going;
        std::sort(sorted.begin(), sorted.end());
        const bool distinct = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
        if (!going.empty() && distinct) {
            const auto is_going = [&sorted](QTreeWidgetItem *item) {
                return std::binary_search(sorted.begin(), sorted.end(), item);
            };
            const bool selected_gone = std::any_of(going.begin(), going.end(),
                                                   [](QTreeWidgetItem *item) { return item->isSelected(); });
            // Rows taken out and put back lose their unfolding and selection in the view: both are
            // noted first and given back.
            std::vector<QTreeWidgetItem *> expanded, selected;
            // An explicit stack over the staying rows and all their descendants, because whole
            // subtrees leave the view along with their top row.
            std::vector<QTreeWidgetItem *> walk;
            for (int i = 0; i < under->childCount(); ++i) {
                if (!is_going(under->child(i))) walk.push_back(under->child(i));
            }
            while (!walk.empty()) {
                QTreeWidgetItem *item = walk.back();
                walk.pop_back();
                if (item->isExpanded()) expanded.push_back(item);
                if (item->isSelected()) selected.push_back(item);
                for (int i = 0; i < item->childCount(); ++i) walk.push_back(item->child(i));
            }
            QList<QTreeWidgetItem *> kept;
            // Taking all children out and putting some back changes the selection several times;
            // the handlers must not run on those half-built states.
            ++quiet_;
            for (QTreeWidgetItem *item : under->takeChildren()) {
                if (is_going(item)) forget(item);
                else kept << item;
            }
            under->addChildren(kept);
            for (QTreeWidgetItem *item : expanded) item->setExpanded(true);
            for (QTreeWidgetItem *item : selected) item->setSelected(true);
            --quiet_;
            taken = QList<QTreeWidgetItem *>(going.begin(), going.end());
            // The signals were swallowed above, so the loss of a selected row is reported here,
            // once, when rows_ and the view agree again. After the handlers only a local list is
            // used.
            if (selected_gone && quiet_ == 0) run(select_handlers_);
            return taken;
        }
    }
    for (const QString &iid : iids) {
        QTreeWidgetItem *item = row(iid);
        // Skips unknown iids, and also rows that left with an ancestor: for a parent followed by
        // its child, forget() has already dropped the child, so only the parent is returned with
        // the child still under it. For the child followed by the parent, both are returned
        // separately.
        if (!item) continue;
        forget(item);
        QTreeWidgetItem *under = item->parent() ? item->parent() : invisibleRootItem();
        taken << under->takeChild(under->indexOfChild(item));
    }
    return taken;
}

// Enters every iid of the items and their descendants in rows_ before anything is inserted. Until
// the insertion the items stay the caller's, also when this throws.
void TreeTable::put_rows(const QString &parent, int index, const QList<QTreeWidgetItem *> &items) {
    QTreeWidgetItem *under = parent.isEmpty() ? invisibleRootItem() : require(parent);
    std::vector<QTreeWidgetItem *> walk(items.begin(), items.end());
    QStringList added;
    added.reserve(items.size());
    while (!walk.empty()) {
        QTreeWidgetItem *item = walk.back();
        walk.pop_back();
        QString id = item->data(0, IID_ROLE).toString();
        if (rows_.contains(id)) {
            // Undoes only the entries made by this call; the row that already held the iid keeps
            // its own.
            for (const QString &done : std::as_const(added)) rows_.remove(done);
            throw core::ValueError(QStringLiteral("Item %1 already exists").arg(id));
        }
        rows_.insert(id, item);
        added << std::move(id);
        for (int i = 0; i < item->childCount(); ++i) walk.push_back(item->child(i));
    }
    under->insertChildren(index < 0 || index > under->childCount() ? under->childCount() : index, items);
}

// Deleting an item deletes its children with it. Unknown iids are ignored, because take_rows()
// skips them.
void TreeTable::remove(const QStringList &iids) { qDeleteAll(take_rows(iids)); }

// rows_ is emptied first, so no lookup can return an item that clear() is deleting. Tag styles and
// the iid counter are kept.
void TreeTable::clear_rows() {
    rows_.clear();
    clear();
}

// The index counts positions after the row has been taken out: moving a to 2 in a, b, c first
// leaves b, c, then appends, giving b, c, a.
void TreeTable::move(const QString &iid, const QString &parent, int index) {
    QTreeWidgetItem *item = require(iid);
    QTreeWidgetItem *to = parent.isEmpty() ? invisibleRootItem() : require(parent);
    // Starts at the target itself, so a row can be moved neither under itself nor under a
    // descendant. The walk ends at the null parent of a top-level row.
    for (QTreeWidgetItem *p = to; p; p = p->parent())
        if (p == item) throw core::ValueError(QStringLiteral("Cannot move %1 below itself").arg(iid));
    // An item loses both states when it leaves the view. They can be given back only once it is in
    // the view again, so that comes after the insertion.
    const bool selected = item->isSelected();
    const bool open = item->isExpanded();
    ++quiet_;
    QTreeWidgetItem *from = item->parent() ? item->parent() : invisibleRootItem();
    from->takeChild(from->indexOfChild(item));
    if (index < 0 || index >= to->childCount()) to->addChild(item);
    else to->insertChild(index, item);
    item->setSelected(selected);
    item->setExpanded(open);
    --quiet_;
}

// less receives iids, not texts, and must be a strict weak ordering. Rows that compare equal keep
// their order.
void TreeTable::sort_rows(const QString &parent, const std::function<bool(const QString &, const QString &)> &less) {
    QStringList ids = children(parent);
    std::stable_sort(ids.begin(), ids.end(), less);
    // Before step i, the first i places are final and row i of the new order is at i or later, so
    // moving it to i disturbs nothing already placed. For c, a, b out of a, b, c, the first move
    // does all the work.
    for (qsizetype i = 0; i < ids.size(); ++i) move(ids[i], parent, int(i));
}

// Without the tree column the result is "" for any iid, even an unknown one, as the row isn't
// looked up.
QString TreeTable::text(const QString &iid) const { return show_tree_ ? require(iid)->text(0) : QString(); }

void TreeTable::set_text(const QString &iid, const QString &text) {
    if (show_tree_) require(iid)->setText(0, text);
}

QStringList TreeTable::values(const QString &iid) const {
    QTreeWidgetItem *item = require(iid);
    QStringList out;
    for (qsizetype i = 0; i < columns_.size(); ++i) out << item->text(int(i) + (show_tree_ ? 1 : 0));
    return out;
}

// Writes every data column: with three columns, a list of one value empties the other two.
void TreeTable::set_values(const QString &iid, const QStringList &values) {
    QTreeWidgetItem *item = require(iid);
    for (qsizetype i = 0; i < columns_.size(); ++i) item->setText(int(i) + (show_tree_ ? 1 : 0), values.value(i));
}

// The column is checked before the row; an unknown one of either kind throws KeyError.
QString TreeTable::value(const QString &iid, const QString &column) const {
    const int col = column_of(column);
    if (col < 0) throw core::KeyError(QStringLiteral("Invalid column %1").arg(column));
    return require(iid)->text(col);
}

void TreeTable::set_value(const QString &iid, const QString &column, const QString &value) {
    const int col = column_of(column);
    if (col < 0) throw core::KeyError(QStringLiteral("Invalid column %1").arg(column));
    require(iid)->setText(col, value);
}

QStringList TreeTable::row_tags(const QString &iid) const { return require(iid)->data(0, TAGS_ROLE).toStringList(); }

void TreeTable::set_row_tags(const QString &iid, const QStringList &tags) {
    QTreeWidgetItem *item = require(iid);
    item->setData(0, TAGS_ROLE, tags);
    apply_style(item);
}

// Merges into the tag's existing style: fields left unset in style keep their earlier value. Rows
// that carry the tag are then restyled.
void TreeTable::tag_configure(const QString &tag, const RowStyle &style) {
    RowStyle &s = tag_styles_[tag];
    if (style.foreground) s.foreground = style.foreground;
    if (style.background) s.background = style.background;
    if (style.font) s.font = style.font;
    for (QTreeWidgetItem *item : std::as_const(rows_))
        if (item->data(0, TAGS_ROLE).toStringList().contains(tag)) apply_style(item);
}

// Recomputes the row's look from all its tags, field by field, with later tags winning. If the
// first tag sets a red foreground and a bold font and the second only a black foreground, the row
// becomes black and bold. Tags without a configured style are skipped.
void TreeTable::apply_style(QTreeWidgetItem *item) {
    RowStyle merged;
    for (const QString &tag : item->data(0, TAGS_ROLE).toStringList()) {
        auto it = tag_styles_.find(tag);
        if (it == tag_styles_.end()) continue;
        if (it->second.foreground) merged.foreground = it->second.foreground;
        if (it->second.background) merged.background = it->second.background;
        if (it->second.font) merged.font = it->second.font;
    }
    for (int col = 0; col < columnCount(); ++col) {
        // An empty QVariant removes what an earlier style stored, so a dropped tag leaves no
        // colour or font behind.
        item->setData(col, Qt::ForegroundRole, merged.foreground ? QVariant(QBrush(*merged.foreground)) : QVariant());
        item->setData(col, Qt::BackgroundRole, merged.background ? QVariant(QBrush(*merged.background)) : QVariant());
        item->setData(col, Qt::FontRole, merged.font ? QVariant(*merged.font) : QVariant());
    }
}

void TreeTable::set_open(const QString &iid, bool open) { require(iid)->setExpanded(open); }
bool TreeTable::is_open(const QString &iid) const { return require(iid)->isExpanded(); }

void TreeTable::see(const QString &iid) {
    QTreeWidgetItem *item = require(iid);
    // A row below a closed ancestor isn't laid out, so all its ancestors are opened before
    // scrolling.
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    scrollToItem(item);
}

// Unlike value() and set_value(), this ignores an unknown column.
void TreeTable::set_heading(const QString &column, const QString &text) {
    const int col = column_of(column);
    if (col >= 0) headerItem()->setText(col, text);
}

void TreeTable::set_row_height(int pixels) {
    // setStyleSheet() replaces this widget's whole sheet, so any other rule set on the view itself
    // is lost here.
    setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(pixels));
}

void TreeTable::set_select_mode(SelectMode mode) {
    switch (mode) {
    case SelectMode::Browse: setSelectionMode(QAbstractItemView::SingleSelection); break;
    case SelectMode::Extended: setSelectionMode(QAbstractItemView::ExtendedSelection); break;
    case SelectMode::None: setSelectionMode(QAbstractItemView::NoSelection); break;
    }
}

QStringList TreeTable::selection() const {
    QStringList out;
    // Visits each row before its children, closed branches included, which gives the row order. It
    // is a std::function because the lambda has to call itself.
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *p) {
        for (int i = 0; i < p->childCount(); ++i) {
            QTreeWidgetItem *c = p->child(i);
            if (c->isSelected()) out << c->data(0, IID_ROLE).toString();
            walk(c);
        }
    };
    walk(invisibleRootItem());
    return out;
}

// Runs fn with the signal handler silenced, then compares the selection before and after, so the
// handlers run at most once, and not at all if the result is the same. Clearing and then selecting
// another row would otherwise report twice.
void TreeTable::change_selection(const std::function<void()> &fn, Notify notify) {
    const QStringList before = selection();
    // A counter rather than a flag, so an inner quiet section doesn't end an outer one.
    ++quiet_;
    fn();
    --quiet_;
    if (notify == Notify::Yes && selection() != before) run(select_handlers_);
}

void TreeTable::selection_set(const QStringList &iids, Notify notify) {
    change_selection(
        [&] {
            clearSelection();
            for (const QString &iid : iids) require(iid)->setSelected(true);
            // Keyboard navigation goes on from the last row given; NoUpdate keeps this from
            // altering the selection just made.
            if (!iids.isEmpty()) setCurrentItem(require(iids.back()), 0, QItemSelectionModel::NoUpdate);
        },
        notify);
}

void TreeTable::selection_add(const QStringList &iids, Notify notify) {
    change_selection(
        [&] {
            for (const QString &iid : iids) require(iid)->setSelected(true);
        },
        notify);
}

void TreeTable::selection_remove(const QStringList &iids, Notify notify) {
    change_selection(
        [&] {
            for (const QString &iid : iids) require(iid)->setSelected(false);
        },
        notify);
}

QString TreeTable::identify_row(int y) const {
    // Only y matters for finding the row, so x is fixed just inside the left edge.
    QTreeWidgetItem *item = itemAt(QPoint(1, y));
    return item ? item->data(0, IID_ROLE).toString() : QString();
}

QString TreeTable::identify_column(int x) const {
    // The logical index doesn't change when the user drags a column elsewhere, so it still matches
    // columns_. It is -1 beyond the last section, which gives "".
    const int section = header()->logicalIndexAt(x);
    if (section < 0) return {};
    if (show_tree_ && section == 0) return QStringLiteral("#0");
    return columns_.value(section - (show_tree_ ? 1 : 0)).id;
}

QRect TreeTable::row_rect(const QString &iid) const { return visualItemRect(require(iid)); }

// Without an owner the view itself stands in, so the handler lasts as long as the view. The
// QPointer becomes null when the owner is destroyed, and run() then skips the entry.
void TreeTable::on_select(QObject *owner, std::function<void()> fn) {
    select_handlers_.emplace_back(QPointer<QObject>(owner ? owner : this), std::move(fn));
}

void TreeTable::on_double_click(QObject *owner, std::function<void(const QString &, const QString &)> fn) {
    double_click_handlers_.emplace_back(QPointer<QObject>(owner ? owner : this), std::move(fn));
}

void TreeTable::on_right_click(QObject *owner, std::function<void(const QString &, const QPoint &)> fn) {
    right_click_handlers_.emplace_back(QPointer<QObject>(owner ? owner : this), std::move(fn));
}

void TreeTable::on_heading_click(QObject *owner, std::function<void(const QString &)> fn) {
    heading_handlers_.emplace_back(QPointer<QObject>(owner ? owner : this), std::move(fn));
}

// A right press doesn't reach QTreeWidget, which would otherwise change the selection. The
// handlers get "" when the press is below the last row, and a global position suited to opening a
// menu.
void TreeTable::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::RightButton) {
        // The handler decides whether the row under the pointer becomes selected.
        run(right_click_handlers_, identify_row(e->position().toPoint().y()), e->globalPosition().toPoint());
        e->accept();
        return;
    }
    QTreeWidget::mousePressEvent(e);
}

} // namespace eklo::toolkit
