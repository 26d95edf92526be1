#pragma once
// A diagram box without the caption printed under the board.
#include <opencv2/core.hpp>

#include <QRectF>

#include <vector>

namespace eklo::recognition {

// `box` and `captions` (printed caption lines) in points; `image` the page at `scale` (used to keep
// the board's last line inside). A caption line in the lower half of the box that overlaps it
// across cuts the box above it.
QRectF trim_bottom_caption(const cv::Mat &image, const QRectF &box, double scale, const std::vector<QRectF> &captions);

} // namespace eklo::recognition
