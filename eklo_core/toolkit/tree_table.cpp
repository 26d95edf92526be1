#include "eklo_core/toolkit/tree_table.h"

#include "eklo_core/errors.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace eklo::toolkit {

namespace {
constexpr int IID_ROLE = Qt::UserRole + 1;
constexpr int TAGS_ROLE = Qt::UserRole + 2;
} // namespace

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
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(false);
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
    if (!columns.isEmpty()) header()->setMinimumSectionSize(min_width);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (quiet_ == 0) run(select_handlers_);
    });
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

template <typename F, typename... A>
void TreeTable::run(const Handlers<F> &handlers, A &&...args) {
    QPointer<TreeTable> self(this);
    const auto copy = handlers; // a handler may add handlers or destroy the view
    for (const auto &[owner, fn] : copy) {
        if (!self) return;
        if (owner) fn(args...);
    }
}

QTreeWidgetItem *TreeTable::row(const QString &iid) const {
    auto it = rows_.find(iid);
    return it == rows_.end() ? nullptr : it->second;
}

QTreeWidgetItem *TreeTable::require(const QString &iid) const {
    QTreeWidgetItem *item = row(iid);
    if (!item) throw core::KeyError(QStringLiteral("Item %1 not found").arg(iid));
    return item;
}

int TreeTable::column_of(const QString &id) const {
    if (id == QLatin1String("#0")) return show_tree_ ? 0 : -1;
    for (qsizetype i = 0; i < columns_.size(); ++i)
        if (columns_[i].id == id) return int(i) + (show_tree_ ? 1 : 0);
    return -1;
}

QString TreeTable::insert(const QString &parent, int index, const QString &iid, const QString &text,
                          const QStringList &values, const QStringList &tags) {
    QString id = iid;
    if (id.isEmpty()) {
        do id = QStringLiteral("I%1").arg(next_iid_++, 3, 10, QLatin1Char('0'));
        while (exists(id));
    } else if (exists(id)) {
        throw core::ValueError(QStringLiteral("Item %1 already exists").arg(id));
    }
    QTreeWidgetItem *under = parent.isEmpty() ? invisibleRootItem() : require(parent);
    auto *item = new QTreeWidgetItem();
    item->setData(0, IID_ROLE, id);
    item->setData(0, TAGS_ROLE, tags);
    if (show_tree_) item->setText(0, text);
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        const int col = int(i) + (show_tree_ ? 1 : 0);
        item->setTextAlignment(col, columns_[i].anchor | Qt::AlignVCenter);
        if (i < values.size()) item->setText(col, values[i]);
    }
    if (index < 0 || index >= under->childCount()) under->addChild(item);
    else under->insertChild(index, item);
    rows_[id] = item;
    apply_style(item);
    return id;
}

QStringList TreeTable::children(const QString &parent) const {
    QTreeWidgetItem *under = parent.isEmpty() ? invisibleRootItem() : require(parent);
    QStringList out;
    for (int i = 0; i < under->childCount(); ++i) out << under->child(i)->data(0, IID_ROLE).toString();
    return out;
}

QString TreeTable::parent_of(const QString &iid) const {
    QTreeWidgetItem *p = require(iid)->parent();
    return p ? p->data(0, IID_ROLE).toString() : QString();
}

int TreeTable::index_of(const QString &iid) const {
    QTreeWidgetItem *item = require(iid);
    QTreeWidgetItem *p = item->parent() ? item->parent() : invisibleRootItem();
    return p->indexOfChild(item);
}

void TreeTable::forget(QTreeWidgetItem *item) {
    for (int i = 0; i < item->childCount(); ++i) forget(item->child(i));
    rows_.erase(item->data(0, IID_ROLE).toString());
}

void TreeTable::remove(const QStringList &iids) {
    for (const QString &iid : iids) {
        QTreeWidgetItem *item = row(iid);
        if (!item) continue;
        forget(item);
        delete item;
    }
}

void TreeTable::clear_rows() {
    rows_.clear();
    clear();
}

void TreeTable::move(const QString &iid, const QString &parent, int index) {
    QTreeWidgetItem *item = require(iid);
    QTreeWidgetItem *to = parent.isEmpty() ? invisibleRootItem() : require(parent);
    for (QTreeWidgetItem *p = to; p; p = p->parent())
        if (p == item) throw core::ValueError(QStringLiteral("Cannot move %1 below itself").arg(iid));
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

void TreeTable::sort_rows(const QString &parent, const std::function<bool(const QString &, const QString &)> &less) {
    QStringList ids = children(parent);
    std::stable_sort(ids.begin(), ids.end(), less);
    for (qsizetype i = 0; i < ids.size(); ++i) move(ids[i], parent, int(i));
}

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

void TreeTable::set_values(const QString &iid, const QStringList &values) {
    QTreeWidgetItem *item = require(iid);
    for (qsizetype i = 0; i < columns_.size(); ++i) item->setText(int(i) + (show_tree_ ? 1 : 0), values.value(i));
}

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

void TreeTable::tag_configure(const QString &tag, const RowStyle &style) {
    RowStyle &s = tag_styles_[tag];
    if (style.foreground) s.foreground = style.foreground;
    if (style.background) s.background = style.background;
    if (style.font) s.font = style.font;
    for (const auto &[iid, item] : rows_)
        if (item->data(0, TAGS_ROLE).toStringList().contains(tag)) apply_style(item);
}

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
        item->setData(col, Qt::ForegroundRole, merged.foreground ? QVariant(QBrush(*merged.foreground)) : QVariant());
        item->setData(col, Qt::BackgroundRole, merged.background ? QVariant(QBrush(*merged.background)) : QVariant());
        item->setData(col, Qt::FontRole, merged.font ? QVariant(*merged.font) : QVariant());
    }
}

void TreeTable::set_open(const QString &iid, bool open) { require(iid)->setExpanded(open); }
bool TreeTable::is_open(const QString &iid) const { return require(iid)->isExpanded(); }

void TreeTable::see(const QString &iid) {
    QTreeWidgetItem *item = require(iid);
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    scrollToItem(item);
}

void TreeTable::set_heading(const QString &column, const QString &text) {
    const int col = column_of(column);
    if (col >= 0) headerItem()->setText(col, text);
}

void TreeTable::set_row_height(int pixels) {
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

void TreeTable::change_selection(const std::function<void()> &fn, Notify notify) {
    const QStringList before = selection();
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
    QTreeWidgetItem *item = itemAt(QPoint(1, y));
    return item ? item->data(0, IID_ROLE).toString() : QString();
}

QString TreeTable::identify_column(int x) const {
    const int section = header()->logicalIndexAt(x);
    if (section < 0) return {};
    if (show_tree_ && section == 0) return QStringLiteral("#0");
    return columns_.value(section - (show_tree_ ? 1 : 0)).id;
}

QRect TreeTable::row_rect(const QString &iid) const { return visualItemRect(require(iid)); }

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
