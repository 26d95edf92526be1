#pragma once
// Press, drag and release on the rows of a tree: the window's drop callback gets the ids of the
// dragged row and of the row it was dropped on. Near the top and bottom edges the tree scrolls one
// row every 90 ms; "Move Up" / "Move Down" buttons drop the selected row on its neighbour.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>

namespace eklo::book::editor {

class TreeRowDrag : public QObject {
public:
    using Drop = std::function<void(const QString &source, const QString &target)>;
    // Attaches to the tree without replacing the window's own handlers; lives as long as the tree.
    TreeRowDrag(toolkit::TreeTable *tree, Drop drop);

    QWidget *add_buttons(QWidget *parent);
    void update_buttons();
    void move_selected(int direction);

    // The gesture; positions are pixels from the top of the tree's rows area.
    void press(const QPoint &position);
    bool motion(int y); // true: the event is consumed
    void scroll();
    bool release(int y); // true: a drop was made and the event is consumed
    void cancel();

    const std::optional<QString> &source() const { return source_; }
    bool active() const { return active_; }
    QPushButton *up_button() const { return up_button_; }
    QPushButton *down_button() const { return down_button_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<int> selected_index() const;

    QPointer<toolkit::TreeTable> tree_;
    Drop drop_;
    std::optional<QString> source_;
    bool active_ = false;
    toolkit::TimerId timer_ = 0;
    int y_ = 0;
    int start_ = 0;
    QPointer<QPushButton> up_button_;
    QPointer<QPushButton> down_button_;
};

} // namespace eklo::book::editor
