#pragma once
// The board canvas of the windows: the renderer's items become tagged items of a TagCanvas, so
// windows can find, bind and raise them by tag ("stone", "markup", ...).
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_shared/render/board_canvas.h"

namespace eklo::shared {

class SceneBoardCanvas final : public BoardCanvas {
public:
    // The canvas is not owned and must outlive this adapter.
    explicit SceneBoardCanvas(eklo::toolkit::TagCanvas &canvas) : canvas_(canvas) {}

    eklo::toolkit::TagCanvas &canvas() const { return canvas_; }

    // Deletes every item of the canvas, also those the window added itself.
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
    eklo::toolkit::TagCanvas &canvas_;
};

} // namespace eklo::shared
