#pragma once
// A tree or list view with columns and string row ids (iids), over QTreeWidget.
//
// Rows are addressed by iid ("" is the invisible root). Data columns have ids; with show_tree the
// tree column "#0" (the row's text, with open/close handles) comes first. Row tags give rows
// colours and fonts. The select handlers run on every change of the selection, the program's
// included, synchronously; pass Notify::No to change it without them (instead of guarding flags).
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace eklo::toolkit {

struct TreeColumn {
    QString id;
    QString heading;
    int width = 100;
    int min_width = 20;
    bool stretch = false;
    Qt::Alignment anchor = Qt::AlignLeft;
};

struct RowStyle {
    std::optional<QColor> foreground, background;
    std::optional<QFont> font;
};

enum class SelectMode { Browse, Extended, None };
enum class Notify { Yes, No };

class TreeTable : public QTreeWidget {
    Q_OBJECT
public:
    TreeTable(const QList<TreeColumn> &columns, bool show_tree, QWidget *parent = nullptr);

    // index -1 appends; an empty iid gets a new one ("I001", "I002", ...). A taken iid is an error.
    QString insert(const QString &parent, int index, const QString &iid, const QString &text,
                   const QStringList &values = {}, const QStringList &tags = {});
    bool exists(const QString &iid) const { return rows_.count(iid) > 0; }
    // Many rows under one parent at once, from index on (-1 appends); the iids, as insert gives them.
    // Nothing is inserted when an iid is taken.
    struct NewRow {
        QString iid, text;
        QStringList values, tags;
    };
    QStringList insert_rows(const QString &parent, int index, const QList<NewRow> &rows);
    QStringList children(const QString &parent = QString()) const;
    QString parent_of(const QString &iid) const;
    int index_of(const QString &iid) const;
    void remove(const QStringList &iids);
    // Rows out of the view without deleting them (the caller owns them, in the order of iids), and
    // back under a parent at index (-1 appends); rows come back closed and unselected. A row put
    // back whose iid (or a descendant's) is taken meanwhile is refused with nothing inserted.
    QList<QTreeWidgetItem *> take_rows(const QStringList &iids);
    void put_rows(const QString &parent, int index, const QList<QTreeWidgetItem *> &items);
    void clear_rows();
    void move(const QString &iid, const QString &parent, int index);
    // Reorders the children of parent by less (e.g. a heading's sort).
    void sort_rows(const QString &parent, const std::function<bool(const QString &, const QString &)> &less);

    QString text(const QString &iid) const;
    void set_text(const QString &iid, const QString &text);
    QStringList values(const QString &iid) const;
    void set_values(const QString &iid, const QStringList &values);
    QString value(const QString &iid, const QString &column) const;
    void set_value(const QString &iid, const QString &column, const QString &value);
    QStringList row_tags(const QString &iid) const;
    void set_row_tags(const QString &iid, const QStringList &tags);
    void tag_configure(const QString &tag, const RowStyle &style);

    void set_open(const QString &iid, bool open);
    bool is_open(const QString &iid) const;
    void see(const QString &iid);
    void set_heading(const QString &column, const QString &text);
    void set_row_height(int pixels);

    void set_select_mode(SelectMode mode);
    QStringList selection() const; // in row order
    void selection_set(const QStringList &iids, Notify notify = Notify::Yes);
    void selection_add(const QStringList &iids, Notify notify = Notify::Yes);
    void selection_remove(const QStringList &iids, Notify notify = Notify::Yes);

    // The row at a viewport y ("" for none) and the column id at a viewport x ("#0" for the tree column).
    QString identify_row(int y) const;
    QString identify_column(int x) const;
    QRect row_rect(const QString &iid) const; // viewport rectangle, for tests

    void on_select(QObject *owner, std::function<void()> fn);
    void on_double_click(QObject *owner, std::function<void(const QString &iid, const QString &column)> fn);
    void on_right_click(QObject *owner, std::function<void(const QString &iid, const QPoint &global)> fn);
    void on_heading_click(QObject *owner, std::function<void(const QString &column)> fn);

    QTreeWidgetItem *row(const QString &iid) const;

protected:
    void mousePressEvent(QMouseEvent *e) override;

private:
    template <typename F>
    using Handlers = std::vector<std::pair<QPointer<QObject>, F>>;
    QTreeWidgetItem *require(const QString &iid) const;
    QString new_iid(const QString &iid);
    QTreeWidgetItem *make_item(const QString &id, const QString &text, const QStringList &values,
                               const QStringList &tags);
    int column_of(const QString &id) const; // QTreeWidget column, -1 for unknown
    void forget(QTreeWidgetItem *item);
    void apply_style(QTreeWidgetItem *item);
    void change_selection(const std::function<void()> &fn, Notify notify);
    template <typename F, typename... A>
    void run(const Handlers<F> &handlers, A &&...args);

    QList<TreeColumn> columns_;
    bool show_tree_;
    QHash<QString, QTreeWidgetItem *> rows_;
    std::map<QString, RowStyle> tag_styles_;
    int next_iid_ = 1;
    int quiet_ = 0;
    Handlers<std::function<void()>> select_handlers_;
    Handlers<std::function<void(const QString &, const QString &)>> double_click_handlers_;
    Handlers<std::function<void(const QString &, const QPoint &)>> right_click_handlers_;
    Handlers<std::function<void(const QString &)>> heading_handlers_;
};

} // namespace eklo::toolkit
