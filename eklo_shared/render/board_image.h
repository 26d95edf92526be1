#pragma once
// A drawn board as an image, for exports and printing: the renderer's window at its own size.
#include "eklo_shared/board/go_board.h"

#include <QImage>
#include <QVariantMap>

namespace eklo::shared {

// The board drawn with the renderer's settings (see GoBoardRenderer) on an image of the drawing's
// logical size times the device pixel ratio, around it the appearance's background colour.
// Needs a GUI application when text is drawn. ValueError "Image size must be positive" for a ratio
// that is not above 0.
QImage render_board_image(const GoBoard &board, const QVariantMap &settings = {}, double device_pixel_ratio = 1,
                          double cell_size = 30, double margin = 40);

} // namespace eklo::shared
