/*
 * Paints one stored picture unscaled at the top-left corner over a plain background, and passes
 * mouse presses and size changes on to callbacks that may be unset.
 */
#include "eklo_book/editor/dgr/mapping/dgr_mapping_canvas.h"

#include <QMouseEvent>
#include <QPainter>

namespace eklo::book::editor {

MappingCanvas::MappingCanvas(const QColor &background, QWidget *parent) : QWidget(parent), background_(background) {
    setAutoFillBackground(false);
}

void MappingCanvas::set_picture(const QImage &picture) {
    picture_ = picture;
    update();
}

void MappingCanvas::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The fill covers the whole widget because automatic background filling is switched off.
    painter.fillRect(rect(), background_);
    if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
}

void MappingCanvas::mousePressEvent(QMouseEvent *event) {
    if (on_click) on_click(event->position(), event->button());
}

void MappingCanvas::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (on_resize) on_resize();
}

} // namespace eklo::book::editor
