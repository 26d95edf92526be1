/*
 * Shows footnote lines in a small panel that floats over its host, or over the viewport when the
 * host is or lies in a TagCanvas. update_overlaps() replaces the lines and then shows or hides the
 * panel. On a canvas, showing also depends on a hidden marker item whose id is kept in
 * canvas_window_id. Once that item is gone, recreate_canvas_window() must run before the panel can
 * appear again.
 */
#include "eklo_study/ui/overlap_overlay.h"

#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/tag_canvas.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace eklo::study {

namespace {
const QString WINDOW_TAG = QStringLiteral("overlap_window");
} // namespace

OverlapOverlay::OverlapOverlay(QWidget *parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QFrame { background: #fffacd; } QLabel { background: #fffacd; }"));
    setCursor(toolkit::cursor_shape(QStringLiteral("hand2")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(0);
    title_label = new QLabel(QStringLiteral("Overlaps:"), this);
    title_label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9, true));
    title_label->setStyleSheet(QStringLiteral("color: #333333"));
    title_label->setCursor(toolkit::cursor_shape(QStringLiteral("fleur")));
    title_label->installEventFilter(this);
    layout->addWidget(title_label);
    // The lines get a widget of their own, so update_overlaps() and lines() can treat every direct
    // label child as a line without touching the title.
    content_ = new QWidget(this);
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    content_layout_->setSpacing(2);
    layout->addWidget(content_);
    // Moves the panel into the viewport, so its positions count from the visible area. canvas()
    // still finds the canvas afterwards, because it climbs the parent chain from there.
    if (auto *c = canvas()) setParent(c->viewport());
    recreate_canvas_window();
    QFrame::hide();
}

toolkit::TagCanvas *OverlapOverlay::canvas() const {
    QWidget *p = parentWidget();
    while (p) {
        if (auto *c = qobject_cast<toolkit::TagCanvas *>(p)) return c;
        p = p->parentWidget();
    }
    return nullptr;
}

// The stored id outlives its item, so having an id is not enough; the canvas must still know the
// item.
bool OverlapOverlay::canvas_item_alive() const {
    auto *c = canvas();
    return c && canvas_window_id && c->item(*canvas_window_id) != nullptr;
}

void OverlapOverlay::recreate_canvas_window() {
    auto *c = canvas();
    if (!c) return;
    toolkit::ItemStyle style;
    style.tags = {WINDOW_TAG};
    // Before the canvas is laid out its width can be 1 or less. The size hint is used then, and
    // 900 if that gives nothing either, which puts the marker at x = 890.
    const int width = c->width() > 1 ? c->width() : (c->sizeHint().width() > 0 ? c->sizeHint().width() : 900);
    canvas_window_id = c->create_rectangle(width - 10, 10, width - 10, 10, style);
    c->set_visible(QString::number(*canvas_window_id), false);
    QFrame::hide();
}

QStringList OverlapOverlay::lines() const {
    QStringList result;
    for (auto *label : content_->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) result.append(label->text());
    return result;
}

void OverlapOverlay::update_overlaps(const QStringList &footnotes) {
    // Deleted at once rather than with deleteLater(), so the old labels are out of the layout
    // before the panel is measured and lines() does not report them.
    for (auto *label : content_->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) delete label;
    if (footnotes.isEmpty()) {
        hide_panel();
        return;
    }
    for (const QString &text : footnotes) {
        auto *line = new QLabel(text, content_);
        line->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9));
        line->setStyleSheet(QStringLiteral("color: #000000"));
        line->setContentsMargins(0, 1, 0, 1);
        content_layout_->addWidget(line);
    }
    show_panel();
}

void OverlapOverlay::place_top_right() {
    QWidget *host = parentWidget();
    if (!host) return;
    // The panel must take its new size first, because its width decides the position: in a host
    // 600 wide, a panel of 120 goes to x = 600 - 10 - 120 = 470.
    adjustSize();
    move(host->width() - 10 - width(), 10);
}

// A host without a canvas needs no marker, so the panel always shows there. Each call places it at
// the top right again, which undoes an earlier drag.
void OverlapOverlay::show_panel() {
    if (canvas() && !canvas_item_alive()) return; // the canvas was cleared since
    place_top_right();
    QFrame::show();
    raise();
}

void OverlapOverlay::hide_panel() { QFrame::hide(); }

bool OverlapOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched != title_label || !canvas()) return QFrame::eventFilter(watched, event);
    // The cast is valid only for mouse events, so the pointer may be read only inside the mouse
    // cases below.
    auto *mouse = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton) break;
        _dragging = true;
        _drag_start_x = mouse->position().toPoint().x();
        _drag_start_y = mouse->position().toPoint().y();
        return true;
    case QEvent::MouseMove:
        if (!_dragging) break;
        // Positions are relative to the title, which moves along with the panel, so the start
        // point stays fixed during a drag. Pressed at (5, 4) and moved to (12, 9), the panel
        // shifts by (7, 5) and the pointer is over (5, 4) of the title again.
        move(pos() +
             QPoint(mouse->position().toPoint().x() - _drag_start_x, mouse->position().toPoint().y() - _drag_start_y));
        return true;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton) _dragging = false;
        return true;
    default: break;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace eklo::study
