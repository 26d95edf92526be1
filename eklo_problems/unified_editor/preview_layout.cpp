/*
 * Works out the preview window's size and corner and the side of its images from the image count
 * and the given rectangles, holding no state.
 */
#include "eklo_problems/unified_editor/preview_layout.h"

#include <algorithm>

namespace eklo::problems {

QSize preview_window_size(int images_on) { return {images_on >= 2 ? 740 : 390, 420}; }

int preview_image_side(int images_on, QSize window) {
    if (images_on <= 0) return 240;
    const QSize fallback = preview_window_size(images_on);
    int width = window.isValid() ? window.width() : fallback.width();
    int height = window.isValid() ? window.height() : fallback.height();
    if (width <= 20) width = fallback.width();
    if (height <= 20) height = fallback.height();
    // Each image gives up 24 pixels of width: two images in 740 by 420 get (740 - 48) / 2 = 346,
    // below both 360 and 420 - 60. In a very small window the floor of 130 wins.
    const int allowance = (width - 24 * images_on) / images_on;
    return std::max(130, std::min({360, allowance, height - 60}));
}

QPoint preview_origin(const QRect &work_area, QSize window) {
    // QRect::right() is x + width - 1, so the edge is summed here to keep the gap exact.
    const int right = work_area.x() + work_area.width();
    const int bottom = work_area.y() + work_area.height();
    return {std::max(work_area.left(), right - window.width() - PREVIEW_EDGE_GAP),
            std::max(work_area.top(), bottom - window.height() - PREVIEW_EDGE_GAP)};
}

} // namespace eklo::problems
