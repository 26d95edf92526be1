/*
 * Stores each drawing call as an item appended to one list, so list order is drawing order. The
 * queries filter that list by tag or kind and keep the order.
 */
#include "eklo_shared/render/recording_canvas.h"

#include <QPolygonF>

namespace eklo::shared {

void RecordingCanvas::delete_all() {
    // Only the items go; the clear count keeps growing, so it shows how many redraws took place.
    items_.clear();
    ++clears_;
}

void RecordingCanvas::create_line(const QLineF &line, const CanvasPen &pen, const QStringList &tags) {
    // Fields a kind does not use keep their defaults, so check the kind before reading the
    // geometry.
    RecordedItem item;
    item.kind = RecordedItem::Kind::Line;
    item.line = line;
    item.pen = pen;
    item.tags = tags;
    items_.append(std::move(item));
}

void RecordingCanvas::create_rectangle(const QRectF &rect, const QColor &fill, const CanvasPen &outline,
                                       const QStringList &tags) {
    RecordedItem item;
    item.kind = RecordedItem::Kind::Rectangle;
    item.rect = rect;
    item.fill = fill;
    item.pen = outline;
    item.tags = tags;
    items_.append(std::move(item));
}

void RecordingCanvas::create_oval(const QRectF &rect, const QColor &fill, const CanvasPen &outline,
                                  const QStringList &tags) {
    RecordedItem item;
    item.kind = RecordedItem::Kind::Oval;
    // The rectangle is the one passed in; the outline's width is not added to it.
    item.rect = rect;
    item.fill = fill;
    item.pen = outline;
    item.tags = tags;
    items_.append(std::move(item));
}

void RecordingCanvas::create_polygon(const QList<QPointF> &points, const QColor &fill, const CanvasPen &outline,
                                     const QStringList &tags) {
    RecordedItem item;
    item.kind = RecordedItem::Kind::Polygon;
    item.points = points;
    // Computed from the corner points alone, so a thick outline reaches beyond it. An empty point
    // list gives an empty rectangle.
    item.rect = QPolygonF(points).boundingRect();
    item.fill = fill;
    item.pen = outline;
    item.tags = tags;
    items_.append(std::move(item));
}

void RecordingCanvas::create_text(const QPointF &centre, const QString &text, const CanvasFont &font,
                                  const QColor &color, const QStringList &tags) {
    RecordedItem item;
    item.kind = RecordedItem::Kind::Text;
    item.centre = centre;
    item.text = text;
    item.font = font;
    // The text colour is kept in the fill field, and the pen stays at its default. No text extent
    // is measured, so rect stays empty.
    item.fill = color;
    item.tags = tags;
    items_.append(std::move(item));
}

QList<RecordedItem> RecordingCanvas::with_tag(const QString &tag) const {
    QList<RecordedItem> out;
    // Returns copies, which stay valid after a later delete_all; no match gives an empty list.
    for (const RecordedItem &item : items_)
        if (item.has_tag(tag)) out.append(item);
    return out;
}

QList<RecordedItem> RecordingCanvas::of_kind(RecordedItem::Kind kind) const {
    QList<RecordedItem> out;
    for (const RecordedItem &item : items_)
        if (item.kind == kind) out.append(item);
    return out;
}

} // namespace eklo::shared
