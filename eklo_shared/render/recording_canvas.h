#pragma once
// A canvas that keeps what was drawn, for tests and for measuring a drawing.
#include "eklo_shared/render/board_canvas.h"

#include <QList>

namespace eklo::shared {

struct RecordedItem {
    enum class Kind { Line, Rectangle, Oval, Polygon, Text };
    Kind kind = Kind::Line;
    QLineF line;           // lines
    QRectF rect;           // rectangles and ovals; the bounding box of polygons
    QList<QPointF> points; // polygons
    QPointF centre;        // text
    QString text;
    CanvasFont font;
    QColor fill;
    CanvasPen pen; // the outline, or the line's pen
    QStringList tags;

    bool has_tag(const QString &tag) const { return tags.contains(tag); }
};

class RecordingCanvas final : public BoardCanvas {
public:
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

    const QList<RecordedItem> &items() const { return items_; }
    QList<RecordedItem> with_tag(const QString &tag) const;
    QList<RecordedItem> of_kind(RecordedItem::Kind kind) const;
    // How many times delete_all was called.
    int clears() const { return clears_; }

private:
    QList<RecordedItem> items_;
    int clears_ = 0;
};

} // namespace eklo::shared
