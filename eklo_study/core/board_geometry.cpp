/*
 * Derives margin and cell size from the board's pixel side and maps a pixel back to its nearest
 * point.
 */
#include "eklo_study/core/board_geometry.h"

#include <algorithm>
#include <cmath>

namespace eklo::study {

BoardGeometry BoardGeometry::for_size(int board_size) {
    BoardGeometry g;
    g.board_size = board_size;
    g.margin = std::max(20, static_cast<int>(board_size * 0.03));
    // A side of 600 gives margin 20 and cell 560 / 18 = 31. The minimum of 1 keeps point_at from
    // dividing by zero.
    g.cell_size = std::max(1, (board_size - 2 * g.margin) / 18);
    return g;
}

std::optional<std::pair<int, int>> BoardGeometry::point_at(double px, double py) const {
    // nearbyint rounds halves to the even integer in the default rounding mode.
    const double x = std::nearbyint((px - margin) / cell_size);
    const double y = std::nearbyint((py - margin) / cell_size);
    if (x < 0 || x > 18 || y < 0 || y > 18) return std::nullopt;
    return std::pair{static_cast<int>(x), static_cast<int>(y)};
}

} // namespace eklo::study
