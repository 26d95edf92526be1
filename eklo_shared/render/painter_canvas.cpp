#include "eklo_shared/render/painter_canvas.h"

#include "eklo_core/errors.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace eklo::shared {

PainterCanvas::PainterCanvas(QPainter &painter, QColor background)
    : painter_(painter), background_(std::move(background)) {
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

void PainterCanvas::delete_all() {
    QPaintDevice *device = painter_.device();
    if (!device) return;
    painter_.save();
    painter_.resetTransform();
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    const double ratio = device->devicePixelRatioF();
    painter_.fillRect(QRectF(0, 0, device->width() / ratio + 1, device->height() / ratio + 1), background_);
    painter_.restore();
}

namespace {

// A device coordinate on the pixel grid: pixel centres for lines of an odd device width, pixel
// edges for even ones.
double snap_device(double device, double device_width) {
    const bool odd = static_cast<long>(std::lround(device_width)) % 2 == 1;
    return odd ? std::floor(device) + 0.5 : std::round(device);
}

} // namespace

void PainterCanvas::create_line(const QLineF &line, const CanvasPen &pen, const QStringList &) {
    if (!pen.color.isValid() || pen.width <= 0) return;
    const QTransform to_device = painter_.deviceTransform();
    QLineF l = line;
    double width = pen.width;
    // Axis lines under a plain scale and shift go on the device pixel grid.
    if (to_device.type() <= QTransform::TxScale && (l.x1() == l.x2() || l.y1() == l.y2())) {
        const bool vertical = l.x1() == l.x2();
        const double scale = vertical ? to_device.m11() : to_device.m22();
        const double device_width = qMax(1.0, std::round(pen.width * scale));
        QLineF d = to_device.map(l);
        if (vertical) {
            const double x = snap_device(d.x1(), device_width);
            d.setLine(x, d.y1(), x, d.y2());
        } else {
            const double y = snap_device(d.y1(), device_width);
            d.setLine(d.x1(), y, d.x2(), y);
        }
        l = to_device.inverted().map(d);
        width = device_width / scale;
    }
    QPen qpen(pen.color, width);
    qpen.setCapStyle(Qt::FlatCap);
    painter_.setPen(qpen);
    painter_.drawLine(l);
}

void PainterCanvas::set_outline(const CanvasPen &pen) {
    if (pen.color.isValid() && pen.width > 0) painter_.setPen(QPen(pen.color, pen.width));
    else painter_.setPen(Qt::NoPen);
}

void PainterCanvas::create_rectangle(const QRectF &rect, const QColor &fill, const CanvasPen &outline,
                                     const QStringList &) {
    set_outline(outline);
    painter_.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter_.drawRect(rect);
}

void PainterCanvas::create_oval(const QRectF &rect, const QColor &fill, const CanvasPen &outline,
                                const QStringList &) {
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

void PainterCanvas::create_text(const QPointF &centre, const QString &text, const CanvasFont &font,
                                const QColor &color, const QStringList &) {
    // Fonts need the font database of a GUI application; without one Qt aborts.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw eklo::core::RuntimeError(QStringLiteral("Drawing text needs a GUI application"));
    painter_.setFont(qt_font(font));
    painter_.setPen(color);
    const double span = 4096;
    painter_.drawText(QRectF(centre.x() - span / 2, centre.y() - span / 2, span, span), Qt::AlignCenter, text);
}

QImage make_canvas_image(QSize logical_size, double device_pixel_ratio, const QColor &background) {
    if (logical_size.isEmpty() || !(device_pixel_ratio > 0))
        throw eklo::core::ValueError(QStringLiteral("Image size must be positive"));
    const QSize pixels(qCeil(logical_size.width() * device_pixel_ratio),
                       qCeil(logical_size.height() * device_pixel_ratio));
    QImage image(pixels, QImage::Format_RGB32);
    image.setDevicePixelRatio(device_pixel_ratio);
    image.fill(background);
    return image;
}

} // namespace eklo::shared
