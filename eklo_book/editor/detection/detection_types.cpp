/*
 * Small numeric helpers: the median and quantile sort their own copy of the values and give 0 for
 * an empty list, and a box comparison works within a tolerance.
 */
#include "eklo_book/editor/detection/detection_types.h"

#include <algorithm>

namespace eklo::book::detect {

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // Interpolates between neighbours: for 10, 20, 30, 40 and `q` 0.25 the position is 0.75,
    // giving 17.5. `q` must lie in 0 to 1, or the index leaves the list.
    const double pos = (static_cast<double>(values.size()) - 1.0) * q;
    const size_t lo = static_cast<size_t>(std::floor(pos));
    const size_t hi = std::min(values.size() - 1, lo + 1);
    return values[lo] + (values[hi] - values[lo]) * (pos - static_cast<double>(lo));
}

bool same_box(const QRectF &a, const QRectF &b, double tolerance) {
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance &&
           std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

} // namespace eklo::book::detect
