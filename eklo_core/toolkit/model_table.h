#pragma once
// A table for lists of 10^5 to 10^6 rows (problem, games and study databases), over QTableView
// and a TableModel: the rows stay in their TableSource, the model sorts and filters them, and
// every row is named by its key. The selection is a set of keys: it survives sorting, and rows
// filtered out leave it. The select handlers run on every change of it, the program's included;
// pass Notify::No to change it without them. Clicking a heading sorts by it (again: reversed).
#include "eklo_core/toolkit/table_model.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QPointer>
#include <QSet>
#include <QTableView>
#include <functional>
#include <optional>
#include <vector>

namespace eklo::toolkit {

class ModelTable : public QTableView {
    Q_OBJECT
public:
    explicit ModelTable(const QList<TreeColumn> &columns, QWidget *parent = nullptr);

    // The rows to show (kept by the caller); the sort and the filters stay, so does the selection
    // of keys still shown.
    void set_source(const TableSource *source);
    // The source's rows changed.
    void reload();
    TableModel *table_model() const { return model_; }

    void sort_by(const QString &column, Qt::SortOrder order = Qt::AscendingOrder); // "" for none
    QString sort_column() const;
    void set_row_filter(std::function<bool(int source_row)> accept);
    void set_text_filter(const QString &text, const QStringList &columns = {});
    void clear_filters();
    int shown_count() const { return model_->shown_count(); }

    void set_select_mode(SelectMode mode);
    QList<RowKey> selection() const; // in the shown order
    void selection_set(const QList<RowKey> &keys, Notify notify = Notify::Yes);
    void selection_add(const QList<RowKey> &keys, Notify notify = Notify::Yes);
    void selection_remove(const QList<RowKey> &keys, Notify notify = Notify::Yes);
    std::optional<RowKey> current_key() const;
    void see(RowKey key);

    std::optional<RowKey> identify_row(int y) const; // at a viewport y
    QString identify_column(int x) const;
    QRect row_rect(RowKey key); // viewport rectangle, empty when not shown

    void on_select(QObject *owner, std::function<void()> fn);
    void on_double_click(QObject *owner, std::function<void(RowKey key, const QString &column)> fn);
    void on_right_click(QObject *owner, std::function<void(std::optional<RowKey> key, const QPoint &global)> fn);

protected:
    void mousePressEvent(QMouseEvent *e) override;

private:
    template <typename F>
    using Handlers = std::vector<std::pair<QPointer<QObject>, F>>;
    template <typename F, typename... A>
    void run(const Handlers<F> &handlers, A &&...args);
    int column_of(const QString &id) const;
    void take_user_selection(const QItemSelection &selected, const QItemSelection &deselected);
    void put_back_selection();
    void show_keys(Notify notify);

    QList<TreeColumn> columns_;
    TableModel *model_;
    QSet<RowKey> selected_;
    std::optional<RowKey> current_;
    int quiet_ = 0;
    bool resetting_ = false;
    Handlers<std::function<void()>> select_handlers_;
    Handlers<std::function<void(RowKey, const QString &)>> double_click_handlers_;
    Handlers<std::function<void(std::optional<RowKey>, const QPoint &)>> right_click_handlers_;
};

} // namespace eklo::toolkit
