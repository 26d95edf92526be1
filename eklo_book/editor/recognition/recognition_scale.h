#pragma once
// A finer render of a crop for the recognisers. At 2 pixels per point the boards of a normal book
// are 12-20 pixels a line and their numbers 6-8 pixels high, too small to read: the same box is
// rendered again at a scale where the spacing is at least RECOGNITION_MIN_SPACING pixels, the
// recognisers work on that copy, and what they measure in pixels comes back to the stored crop's.
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_recognition/types.h"

#include <QVariantMap>

namespace eklo::book {

// Pixels between lines for the recognisers. Numbers of three digits on stones, set at 6-9 pt in
// books, read reliably from about 34 pixels a line (24 loses half the numbers of a late game).
inline constexpr double RECOGNITION_MIN_SPACING = 34.0;

// The scale (pixels per point) the recognisers want for a crop cut at RECOGNITION_RENDER_SCALE
// whose grid lines lie `spacing` pixels apart; nothing when the crop is fine as it is.
std::optional<double> finer_recognition_scale(double spacing);

// The crop of `box` (points, the margin added on every side) from a page rendered at `scale`,
// and its pixel corners in that page.
cv::Mat cut_recognition_box(const cv::Mat &page, double scale, const QRectF &box, std::array<int, 4> &corners);

// Pixels of the stored crop to pixels of the finer one and back (one axis: 0 x, 1 y).
double to_recognition_pixels(const RecognitionItem &item, double crop_pixel, int axis);
double to_crop_pixels(const RecognitionItem &item, double recognition_pixel, int axis);

// The recognisers' settings with the PDF hints, the learnt stone diameter and the grid origin in
// pixels of the item's finer crop; unchanged for an item without one.
QVariantMap settings_in_recognition_pixels(const QVariantMap &settings, const RecognitionItem &item);
// A grid measured on the finer crop in pixels of the stored crop.
recognition::GridInfo grid_in_crop_pixels(const recognition::GridInfo &grid, const RecognitionItem &item);

} // namespace eklo::book
