#pragma once
// The drawing surface the board renderer draws on: a few primitives with tags, so the same drawing
// goes to a window's scene, to an image for exports, or to a recording for tests.
//
// Coordinates are logical pixels (the surface maps them to device pixels). Text is centred on its
// point. A colour that is not valid means "none" (no fill, no outline).
#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace eklo::shared {

struct CanvasFont {
    QString family = QStringLiteral("Arial");
    double size = 10; // points
    bool bold = false;

    bool operator==(const CanvasFont &) const = default;
};

// The Qt font of a canvas font: the family, then DejaVu Sans where the family is not installed; the
// size as pixels of a 96 dpi screen, so every surface draws text of the same size.
QFont qt_font(const CanvasFont &font);

struct CanvasPen {
    QColor color;     // invalid: no line
    double width = 1; // logical pixels
};

class BoardCanvas {
public:
    virtual ~BoardCanvas() = default;

    virtual void delete_all() = 0;
    virtual void create_line(const QLineF &line, const CanvasPen &pen, const QStringList &tags) = 0;
    virtual void create_rectangle(const QRectF &rect, const QColor &fill, const CanvasPen &outline,
                                  const QStringList &tags) = 0;
    virtual void create_oval(const QRectF &rect, const QColor &fill, const CanvasPen &outline,
                             const QStringList &tags) = 0;
    virtual void create_polygon(const QList<QPointF> &points, const QColor &fill, const CanvasPen &outline,
                                const QStringList &tags) = 0;
    virtual void create_text(const QPointF &centre, const QString &text, const CanvasFont &font, const QColor &color,
                             const QStringList &tags) = 0;
};

} // namespace eklo::shared
