/*
 * Turns a target point into a square of board lines that holds it, and such a square into pixels.
 * create_hint() picks the placement, flush in a corner or randomly shifted, and the HintRegion
 * constructor slides the square back over the board edge. The result is also kept in hint_region,
 * which get_hint_region() hands out only while hints are enabled.
 */
#include "eklo_study/core/hint_system.h"

#include "eklo_core/logging.h"

#include <QString>

#include <algorithm>

namespace eklo::study {

namespace {

const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.hint_system"));
    return log;
}

// Places [centre - before, centre + after] on lines 0 .. last without changing its length.
std::pair<int, int> axis_span(int centre, int before, int after, int last) {
    int low = centre - before;
    int high = centre + after;
    // With last = 18, centre 1, 4 before and 5 after give -3..6, which slides to 0..9.
    if (low < 0) {
        high -= low;
        low = 0;
    } else if (high > last) {
        low -= high - last;
        high = last;
    }
    return {low, high};
}

} // namespace

HintRegion::HintRegion(int center_x_, int center_y_, int size_, int board_size_)
    : center_x(center_x_), center_y(center_y_), size(std::clamp(size_, 1, 10)), board_size(board_size_) {
    if (size == 1) {
        min_x = max_x = center_x;
        min_y = max_y = center_y;
        return;
    }
    // An even size has no middle line, so the extra one goes after the centre: size 10 takes 4
    // before and 5 after.
    const int before = (size - 1) / 2;
    const int after = size - 1 - before;
    std::tie(min_x, max_x) = axis_span(center_x, before, after, board_size - 1);
    std::tie(min_y, max_y) = axis_span(center_y, before, after, board_size - 1);
}

HintPixelRect hint_pixel_rect(const HintRegion &region, double margin, double cell_size) {
    const double half = cell_size / 2;
    HintPixelRect rect{margin + region.min_x * cell_size - half, margin + region.min_y * cell_size - half,
                       margin + region.max_x * cell_size + half - 1, margin + region.max_y * cell_size + half - 1};
    logger().debug(QStringLiteral("Hint bounds (%1, %2)-(%3, %4) at pixels (%5, %6)-(%7, %8), margin %9, cell %10")
                       .arg(region.min_x)
                       .arg(region.min_y)
                       .arg(region.max_x)
                       .arg(region.max_y)
                       .arg(rect.x1)
                       .arg(rect.y1)
                       .arg(rect.x2)
                       .arg(rect.y2)
                       .arg(margin)
                       .arg(cell_size));
    return rect;
}

HintSystem::HintSystem(int board_size_, std::optional<std::uint32_t> seed)
    : board_size(board_size_), random_(seed ? *seed : std::random_device{}()) {}

HintRegion HintSystem::corner_region(bool right, bool bottom, int size) const {
    const int last = board_size - 1;
    const int h = (size - 1) / 2;
    return HintRegion(right ? last - h : h, bottom ? last - h : h, size, board_size);
}

HintRegion HintSystem::create_hint(int target_x, int target_y, int size) {
    const int last = board_size - 1;
    const int x = std::clamp(target_x, 0, last);
    const int y = std::clamp(target_y, 0, last);
    size = std::min(size, 10);
    std::optional<HintRegion> region;
    if (size <= 1) {
        region.emplace(x, y, size, board_size);
    } else if (size == 10) {
        const int mid = board_size / 2;
        region = corner_region(x >= mid, y >= mid, size);
    } else {
        const int t = size - 1;
        if (x < t && y < t) {
            region = corner_region(false, false, size);
        } else if (x > last - t && y < t) {
            region = corner_region(true, false, size);
        } else if (x < t && y > last - t) {
            region = corner_region(false, true, size);
        } else if (x > last - t && y > last - t) {
            region = corner_region(true, true, size);
        } else {
            const int m = (size - 1) / 2;
            std::uniform_int_distribution<int> shift(-m, m);
            // Two statements fix the order of the draws, so a given seed repeats the same squares.
            const int dx = shift(random_);
            const int dy = shift(random_);
            // The shift is at most m, the number of lines before the centre, so the target stays
            // inside; clamping the centre only brings it nearer.
            region.emplace(std::clamp(x - dx, 0, last), std::clamp(y - dy, 0, last), size, board_size);
        }
    }
    hint_region = *region;
    return *region;
}

} // namespace eklo::study
