/*
 * Turns mouse presses, moves and releases on a tree's viewport into a single call of the drop
 * callback with two row ids. The event filter feeds press, motion and release; motion promotes a
 * pressed row to an active drag, and a timer that re-arms itself then scrolls while the pointer
 * rests in an edge band. Going back to idle is the job of cancel, which a new press, a release,
 * Escape and the button moves all run. The two buttons bypass the gesture and use the same
 * callback.
 */
#include "eklo_book/editor/dgr/workflow/dgr_drag_order.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace eklo::book::editor {

namespace {

constexpr int DRAG_THRESHOLD = 5;
constexpr int SCROLL_TICK_MS = 90;
constexpr int TOP_SCROLL_BAND = 35;
constexpr int BOTTOM_SCROLL_BAND = 25;
constexpr int RELEASE_TOP = 25;
constexpr int RELEASE_BOTTOM = 5;

} // namespace

TreeRowDrag::TreeRowDrag(toolkit::TreeTable *tree, Drop drop) : QObject(tree), tree_(tree), drop_(std::move(drop)) {
    tree->viewport()->installEventFilter(this);
    tree->installEventFilter(this);
    // A QPointer is already null when destroyed is emitted, so this cancel stops the timer and
    // clears the state without touching the viewport.
    connect(tree, &QObject::destroyed, this, [this] { cancel(); });
}

QWidget *TreeRowDrag::add_buttons(QWidget *parent) {
    auto *bar = new QWidget(parent);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    up_button_ = new QPushButton(QStringLiteral("Move Up"), bar);
    down_button_ = new QPushButton(QStringLiteral("Move Down"), bar);
    row->addWidget(up_button_);
    row->addWidget(down_button_);
    row->addStretch(1);
    connect(up_button_, &QPushButton::clicked, this, [this] { move_selected(-1); });
    connect(down_button_, &QPushButton::clicked, this, [this] { move_selected(1); });
    if (tree_) tree_->on_select(this, [this] { update_buttons(); });
    update_buttons();
    return bar;
}

// Gives a position only for exactly one selected top-level row; a child row, several rows or a
// missing tree give nothing, which disables both buttons.
std::optional<int> TreeRowDrag::selected_index() const {
    if (!tree_) return std::nullopt;
    const QStringList selected = tree_->selection();
    if (selected.size() != 1 || !tree_->parent_of(selected.front()).isEmpty()) return std::nullopt;
    return tree_->index_of(selected.front());
}

void TreeRowDrag::update_buttons() {
    const auto index = selected_index();
    const int rows = tree_ ? int(tree_->children().size()) : 0;
    if (up_button_) up_button_->setEnabled(index && *index > 0);
    if (down_button_) down_button_->setEnabled(index && *index < rows - 1);
}

void TreeRowDrag::move_selected(int direction) {
    cancel();
    if (const auto index = selected_index()) {
        const QStringList rows = tree_->children();
        const int target = *index + direction;
        if (target >= 0 && target < rows.size()) drop_(rows[*index], rows[target]);
    }
    update_buttons();
}

void TreeRowDrag::press(const QPoint &position) {
    cancel();
    if (!tree_) return;
    const QString row = tree_->identify_row(position.y() - tree_->viewport()->y());
    if (row.isEmpty()) return;
    source_ = row;
    start_ = y_ = position.y();
}

// Returns true from the first move after a press on a row, even below the threshold, so the tree
// does not handle those moves itself. After a press at y 100, a move to 104 leaves the drag
// inactive, while 105 or 95 starts it.
bool TreeRowDrag::motion(int y) {
    if (!source_ || !tree_) return false;
    y_ = y;
    if (!active_ && std::abs(y - start_) >= DRAG_THRESHOLD) {
        active_ = true;
        tree_->viewport()->setCursor(Qt::SizeAllCursor);
    }
    if (active_ && !timer_) timer_ = toolkit::scheduler().after(this, SCROLL_TICK_MS, [this] { scroll(); });
    return true;
}

void TreeRowDrag::scroll() {
    // The shot that led here is spent; clearing its id first keeps cancel from cancelling it when
    // the drag has ended.
    timer_ = 0;
    if (!active_ || !tree_) return;
    QScrollBar *bar = tree_->verticalScrollBar();
    if (y_ < TOP_SCROLL_BAND) bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (y_ > tree_->height() - BOTTOM_SCROLL_BAND) bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    timer_ = toolkit::scheduler().after(this, SCROLL_TICK_MS, [this] { scroll(); });
}

bool TreeRowDrag::release(int y) {
    if (!tree_) {
        cancel();
        return false;
    }
    // A release beyond the tree is pulled back inside: at height 400, y 450 becomes 395 and y -10
    // becomes 25. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    const int clamped = std::clamp(y, RELEASE_TOP, std::max(RELEASE_TOP, tree_->height() - RELEASE_BOTTOM));
    const QString target = tree_->identify_row(clamped - tree_->viewport()->y());
    const bool was_active = active_;
    const std::optional<QString> source = source_;
    // The state was copied above because this clears it. It runs before the drop so that the
    // callback starts with no drag or timer pending.
    cancel();
    if (!was_active || !source || target.isEmpty() || target == *source || !tree_->exists(*source)) return false;
    drop_(*source, target);
    return true;
}

void TreeRowDrag::cancel() {
    if (timer_) toolkit::scheduler().cancel(timer_);
    timer_ = 0;
    source_.reset();
    active_ = false;
    if (tree_) tree_->viewport()->unsetCursor();
}

bool TreeRowDrag::eventFilter(QObject *watched, QEvent *event) {
    if (!tree_) return false;
    if (watched == tree_.data()) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) cancel();
        return false;
    }
    if (watched != tree_->viewport()) return false;
    // Positions are taken from the tree's own top, so that the bands count from its edge.
    const auto tree_y = [this](const QMouseEvent *e) {
        return tree_->viewport()->mapTo(tree_, e->position().toPoint()).y();
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) press({e->position().toPoint().x(), tree_y(e)});
        // The press is only noted, not consumed, so the tree still selects the row.
        return false;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        return (e->buttons() & Qt::LeftButton) && motion(tree_y(e));
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        return e->button() == Qt::LeftButton && release(tree_y(e));
    }
    default: return false;
    }
}

} // namespace eklo::book::editor
