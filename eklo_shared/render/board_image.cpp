/*
 * Draws a board into an image without a window. The renderer starts with no canvas, because the
 * image's size is known only after update_view has fixed the visible window; the canvas is then
 * attached and draw_board fills it.
 */
#include "eklo_shared/render/board_image.h"

#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/painter_canvas.h"

#include <QPainter>

#include <cmath>

namespace eklo::shared {

QImage render_board_image(const GoBoard &board, const QVariantMap &settings, double device_pixel_ratio,
                          double cell_size, double margin) {
    GoBoardRenderer renderer(nullptr, &board, std::make_shared<QVariantMap>(settings), cell_size, margin);
    renderer.update_view();
    const QSizeF size = renderer.drawing_size();
    // Rounded up, so a fractional size cuts nothing off.
    QImage image = make_canvas_image(QSize(qCeil(size.width()), qCeil(size.height())), device_pixel_ratio,
                                     renderer.appearance.background_color);
    QPainter painter(&image);
    PainterCanvas canvas(painter, renderer.appearance.background_color);
    renderer.canvas = &canvas;
    renderer.draw_board();
    return image;
}

} // namespace eklo::shared
