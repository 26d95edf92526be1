/*
 * Paints each board item onto a caller's QPainter the moment it is requested, so later items cover
 * earlier ones and tags are ignored. Shapes set the painter's pen and brush afresh per call, lines
 * pass through the device pixel snapping first, and text is centred on its point. Nothing is
 * stored, so a redraw means clearing and issuing the calls again.
 */
#include "eklo_shared/render/painter_canvas.h"

#include "eklo_core/errors.h"
#include "eklo_shared/render/pixel_grid.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPolygonF>

namespace eklo::shared {

PainterCanvas::PainterCanvas(QPainter &painter, QColor background)
    : painter_(painter), background_(std::move(background)) {
    // These hints stay set on the caller's painter. The background is only stored here; nothing is
    // filled until delete_all runs.
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

void PainterCanvas::delete_all() {
    QPaintDevice *device = painter_.device();
    if (!device) return;
    painter_.save();
    // Without the reset, a caller's shift or scale would move the filled area off the device.
    // Source mode replaces the old pixels rather than blending a translucent background over them.
    painter_.resetTransform();
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    const double ratio = device->devicePixelRatioF();
    // For an image, width() counts device pixels while the painter works in logical ones: 301
    // pixels at ratio 2 give 150.5, and the extra 1 covers rounding at the edge.
    painter_.fillRect(QRectF(0, 0, device->width() / ratio + 1, device->height() / ratio + 1), background_);
    painter_.restore();
}

void PainterCanvas::create_line(const QLineF &line, const CanvasPen &pen, const QStringList &) {
    if (!pen.color.isValid() || pen.width <= 0) return;
    const SnappedLine snapped = snap_to_device_pixels(line, pen.width, painter_.deviceTransform());
    QPen qpen(pen.color, snapped.width);
    // Qt's default square cap would lengthen the line by half its width at both ends.
    qpen.setCapStyle(Qt::FlatCap);
    painter_.setPen(qpen);
    painter_.drawLine(snapped.line);
}

void PainterCanvas::set_outline(const CanvasPen &pen) {
    // Without NoPen, a shape with no outline would get the pen left by the previous call.
    if (pen.color.isValid() && pen.width > 0) painter_.setPen(QPen(pen.color, pen.width));
    else painter_.setPen(Qt::NoPen);
}

void PainterCanvas::create_rectangle(const QRectF &rect, const QColor &fill, const CanvasPen &outline,
                                     const QStringList &) {
    set_outline(outline);
    painter_.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter_.drawRect(rect);
}

void PainterCanvas::create_oval(const QRectF &rect, const QColor &fill, const CanvasPen &outline, const QStringList &) {
    set_outline(outline);
    painter_.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter_.drawEllipse(rect);
}

void PainterCanvas::create_polygon(const QList<QPointF> &points, const QColor &fill, const CanvasPen &outline,
                                   const QStringList &) {
    set_outline(outline);
    painter_.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter_.drawPolygon(QPolygonF(points));
}

void PainterCanvas::create_text(const QPointF &centre, const QString &text, const CanvasFont &font, const QColor &color,
                                const QStringList &) {
    // Fonts need the font database of a GUI application; without one Qt aborts.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw eklo::core::RuntimeError(QStringLiteral("Drawing text needs a GUI application"));
    painter_.setFont(qt_font(font));
    painter_.setPen(color);
    // The box reaches 2048 units to each side of the centre, so AlignCenter puts the text on that
    // point without measuring it first.
    const double span = 4096;
    painter_.drawText(QRectF(centre.x() - span / 2, centre.y() - span / 2, span, span), Qt::AlignCenter, text);
}

QImage make_canvas_image(QSize logical_size, double device_pixel_ratio, const QColor &background) {
    // Written as a negation so that a NaN ratio is rejected too.
    if (logical_size.isEmpty() || !(device_pixel_ratio > 0))
        throw eklo::core::ValueError(QStringLiteral("Image size must be positive"));
    // Rounding up keeps a fractional last pixel: 101 logical pixels at ratio 1.5 give 151.5, so
    // 152.
    const QSize pixels(qCeil(logical_size.width() * device_pixel_ratio),
                       qCeil(logical_size.height() * device_pixel_ratio));
    QImage image(pixels, QImage::Format_RGB32);
    image.setDevicePixelRatio(device_pixel_ratio);
    image.fill(background);
    return image;
}

} // namespace eklo::shared
