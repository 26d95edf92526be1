/*
 * Cuts a diagram box just above the highest caption line in its lower half, then moves the cut
 * back down where the board's grid, measured in the page image, reaches further.
 */
#include "eklo_recognition/markup_bounds.h"

#include "eklo_recognition/grid_detection.h"

#include <algorithm>
#include <cmath>

namespace eklo::recognition {

QRectF trim_bottom_caption(const cv::Mat &image, const QRectF &box, double scale, const std::vector<QRectF> &captions) {
    const QRectF b = box.normalized();
    double bottom = b.bottom();
    for (const QRectF &c : captions) {
        const double overlap = std::min(b.right(), c.right()) - std::max(b.left(), c.left());
        if (overlap < 0.3 * std::min(c.width(), b.width())) continue;
        if (c.top() < b.top() + 0.5 * b.height() || c.top() > b.bottom()) continue;
        // With a box from 100 to 300, a caption whose top is at 280 cuts at 279; one at 180 starts
        // above the middle and is passed over.
        bottom = std::min(bottom, c.top() - 1);
    }
    if (bottom >= b.bottom()) return b;
    // Never above the board's own lines: the grid found in the trimmed area decides.
    if (!image.empty() && scale > 0) {
        const cv::Rect px = cv::Rect(static_cast<int>(b.left() * scale), static_cast<int>(b.top() * scale),
                                     static_cast<int>(b.width() * scale), static_cast<int>(b.height() * scale)) &
                            cv::Rect(0, 0, image.cols, image.rows);
        if (!px.empty()) {
            const GridInfo g = GridDetector().detect_grid(image(px));
            if (!g.empty()) {
                // Lines count from the crop's top, hence px.y. A last line at 276 points with
                // cells of 12 moves the cut from 279 to 282, never past the old bottom.
                const double last = (px.y + g.h_lines.back()) / scale;
                const double half = g.cell_size / scale / 2;
                bottom = std::max(bottom, std::min(b.bottom(), last + half));
            }
        }
    }
    return QRectF(b.topLeft(), QPointF(b.right(), bottom));
}

} // namespace eklo::recognition
