#pragma once
// Sizes and placement of the editor's floating preview window, apart from the window itself.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace eklo::problems {

inline constexpr int PREVIEW_DELAY_MS = 90;
inline constexpr QSize PREVIEW_MIN_SIZE{320, 280};
inline constexpr int PREVIEW_WIDEN_BELOW = 650;
inline constexpr int PREVIEW_EDGE_GAP = 12;

// The size a new window gets and the least one it is placed with: 740 by 420 for two images, 390 by
// 420 for one.
QSize preview_window_size(int images_on);

// The side of each image for a window of that size (an invalid size: no window yet): 240 for no
// image; a width or height of 20 or less stands for the default size.
int preview_image_side(int images_on, QSize window);

// Top-left corner that puts a window of that size 12 pixels from the work area's right and bottom
// edges, never beyond its left or top edge.
QPoint preview_origin(const QRect &work_area, QSize window);

} // namespace eklo::problems
