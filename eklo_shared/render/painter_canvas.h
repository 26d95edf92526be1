#pragma once
// A canvas that paints straight onto a QPainter (images for exports and previews, printers).
//
// Lines that run along an axis are put on the device pixel grid, so one-pixel lines stay one
// device pixel wide and sharp at any device pixel ratio. delete_all fills the painter's device
// with the background colour. Text needs a GUI application (RuntimeError otherwise).
#include "eklo_shared/render/board_canvas.h"

#include <QImage>

class QPainter;

namespace eklo::shared {

class PainterCanvas final : public BoardCanvas {
public:
    // The painter must stay active while the canvas is used.
    explicit PainterCanvas(QPainter &painter, QColor background = Qt::white);

    void delete_all() override;
    void create_line(const QLineF &line, const CanvasPen &pen, const QStringList &tags) override;
    void create_rectangle(const QRectF &rect, const QColor &fill, const CanvasPen &outline,
                          const QStringList &tags) override;
    void create_oval(const QRectF &rect, const QColor &fill, const CanvasPen &outline,
                     const QStringList &tags) override;
    void create_polygon(const QList<QPointF> &points, const QColor &fill, const CanvasPen &outline,
                        const QStringList &tags) override;
    void create_text(const QPointF &centre, const QString &text, const CanvasFont &font, const QColor &color,
                     const QStringList &tags) override;

private:
    void set_outline(const CanvasPen &pen);

    QPainter &painter_;
    QColor background_;
};

// An image of `logical_size` logical pixels at the device pixel ratio (its pixel size is the
// logical size times the ratio), filled with the background. ValueError "Image size must be
// positive" for an empty size or a ratio that is not above 0.
QImage make_canvas_image(QSize logical_size, double device_pixel_ratio, const QColor &background);

} // namespace eklo::shared
