/*
 * Stores one image and paints it at its own size in the middle of the widget; scaling is left to
 * the caller, which can register a handler for size changes.
 */
#include "eklo_problems/dgr_viewer/preview_canvas.h"

#include <QPainter>
#include <QResizeEvent>

namespace eklo::problems::dgr_viewer {

PreviewCanvas::PreviewCanvas(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Qt fills the widget with the palette's Window colour only when this is set.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, CANVAS_BACKGROUND);
    setPalette(colours);
}

void PreviewCanvas::set_image(const QImage &picture) {
    image_ = picture;
    update();
}

QRect PreviewCanvas::image_rect() const {
    if (image_.isNull()) return {};
    const QSize size = image_.size();
    // An image 500 wide in a canvas of 701 starts at 100; a larger image starts at a negative
    // offset and is cut on both sides.
    return {QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

void PreviewCanvas::paintEvent(QPaintEvent *) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(image_rect().topLeft(), image_);
}

void PreviewCanvas::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (event->size() != event->oldSize() && on_resize_) on_resize_();
}

} // namespace eklo::problems::dgr_viewer
