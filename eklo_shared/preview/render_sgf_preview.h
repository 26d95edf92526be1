#pragma once
// The raster image of an SGF preview, for windows and exports.
#include "eklo_shared/preview/sgf_preview.h"

#include <QImage>
#include <QRect>

#include <optional>

namespace eklo::shared {

inline const QColor PREVIEW_BOARD_COLOR{0xDD, 0xBA, 0x74}; // "#DDBA74"

// A square image of image_size pixels of the preview (see build_sgf_preview): grid, star points on
// 9, 13 and 19 boards, stones with their move numbers, TR, SQ, CR and MA marks (not over a move
// number), LB labels (at most 4 characters; shown instead of a move number at their point) and the
// replay markers. It is drawn at three times max(image_size, 120) pixels and
// scaled down smoothly. `viewport` (x, y, width, height in board points, 0-based from the top
// left) limits the drawing to a window of the board. Needs a GUI application (for the fonts).
// ValueError "Invalid SGF", "Unsupported board size: {width}x{height}", "Viewport ({x}, {y},
// {width}, {height}) is outside {width}x{height} board" (a window off the board or under 2x2),
// "Image size must be positive", "Image size is too large: {n}" (above 10922, a third of the
// largest image side); RuntimeError when the drawing image cannot be allocated.
QImage render_sgf_preview(const QString &sgf, int image_size = 300, bool first_variation = false,
                          const std::optional<VariationPath> &variation_path = std::nullopt,
                          const std::optional<QRect> &viewport = std::nullopt, bool static_diagram = false);

// The same for a preview that is already built.
QImage render_preview_image(const SgfPreview &preview, int image_size = 300,
                            const std::optional<QRect> &viewport = std::nullopt);

} // namespace eklo::shared
