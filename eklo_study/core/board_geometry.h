#pragma once
// The pixel geometry of a square study board of side s: margin = max(20, whole part of s × 0.03),
// cell = (s − 2 × margin) / 18 rounded down (at least 1). Point (x, y), 0-based, is centred at
// (margin + x × cell, margin + y × cell).
#include <optional>
#include <utility>

namespace eklo::study {

struct BoardGeometry {
    int board_size = 0;
    int margin = 0;
    int cell_size = 1;

    static BoardGeometry for_size(int board_size);
    double centre(int index) const { return margin + static_cast<double>(index) * cell_size; }
    // The point nearest to the pixel (halves to the even index), or nothing off the 19 lines.
    std::optional<std::pair<int, int>> point_at(double px, double py) const;
};

} // namespace eklo::study
