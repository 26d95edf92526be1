/*
 * Turns board drawing calls into tagged items on a TagCanvas. Rectangles, ovals and polygons share
 * one conversion of fill and pen into an item style, while lines and text build their own. Lines
 * alone are snapped to the device pixels of the view before they are added, so their position
 * depends on the pixel ratio at the time of the call.
 */
#include "eklo_shared/render/scene_board_canvas.h"

#include "eklo_shared/render/pixel_grid.h"

namespace eklo::shared {

namespace {

// The tag canvas draws a black outline unless told otherwise, and fills polygons black.
eklo::toolkit::ItemStyle style_of(const QColor &fill, const CanvasPen &outline, const QStringList &tags) {
    eklo::toolkit::ItemStyle style;
    style.fill = fill.isValid() ? fill : QColor(Qt::transparent);
    // Either condition turns the outline off: an invalid colour, or a width of 0 or less. Colour
    // and width are then reset together, so a pen of width 3 without a valid colour gives width 0.
    const bool drawn = outline.color.isValid() && outline.width > 0;
    style.outline = drawn ? outline.color : QColor(Qt::transparent);
    style.width = drawn ? outline.width : 0;
    style.tags = tags;
    return style;
}

} // namespace

void SceneBoardCanvas::delete_all() { canvas_.delete_items(QStringLiteral("all")); }

void SceneBoardCanvas::create_line(const QLineF &line, const CanvasPen &pen, const QStringList &tags) {
    if (!pen.color.isValid() || pen.width <= 0) return;
    // Canvas units are logical pixels of the view, so the device pixels are the ratio's multiples.
    const double ratio = canvas_.devicePixelRatioF();
    // The snapped width replaces the pen's, so position and thickness must be taken from the same
    // result.
    const SnappedLine snapped = snap_to_device_pixels(line, pen.width, QTransform::fromScale(ratio, ratio));
    eklo::toolkit::ItemStyle style;
    style.outline = pen.color;
    style.width = snapped.width;
    style.tags = tags;
    canvas_.create_line({snapped.line.p1(), snapped.line.p2()}, style);
}

void SceneBoardCanvas::create_rectangle(const QRectF &rect, const QColor &fill, const CanvasPen &outline,
                                        const QStringList &tags) {
    // The item takes two corners, not a size: a 540 by 540 rectangle at (40, 40) becomes 40, 40,
    // 580, 580.
    canvas_.create_rectangle(rect.left(), rect.top(), rect.right(), rect.bottom(), style_of(fill, outline, tags));
}

void SceneBoardCanvas::create_oval(const QRectF &rect, const QColor &fill, const CanvasPen &outline,
                                   const QStringList &tags) {
    canvas_.create_oval(rect.left(), rect.top(), rect.right(), rect.bottom(), style_of(fill, outline, tags));
}

void SceneBoardCanvas::create_polygon(const QList<QPointF> &points, const QColor &fill, const CanvasPen &outline,
                                      const QStringList &tags) {
    canvas_.create_polygon(QVector<QPointF>(points.begin(), points.end()), style_of(fill, outline, tags));
}

void SceneBoardCanvas::create_text(const QPointF &centre, const QString &text, const CanvasFont &font,
                                   const QColor &color, const QStringList &tags) {
    eklo::toolkit::ItemStyle style;
    style.font = qt_font(font); // the same glyphs as exported images
    style.fill = color;
    style.anchor = Qt::AlignCenter;
    style.tags = tags;
    canvas_.create_text(centre, text, style);
}

} // namespace eklo::shared
