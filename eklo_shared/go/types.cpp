/*
 * Holds the range checks of BoardSize, which throw ValueError.
 */
#include "eklo_shared/go/types.h"

#include "eklo_core/errors.h"

namespace eklo::go {

BoardSize::BoardSize(int width, int height) : width_(width), height_(height) {
    if (width < MIN_BOARD_SIZE || height < MIN_BOARD_SIZE || width > MAX_BOARD_SIZE || height > MAX_BOARD_SIZE) {
        throw core::ValueError(
            QStringLiteral("Unsupported board size: %1x%2 (1 to %3 lines)").arg(width).arg(height).arg(MAX_BOARD_SIZE));
    }
}

int BoardSize::checked_index(const Point &p) const {
    // Must come before index: on 19x19, (22, 1) would give 1 * 21 + 22 = 43, the cell of (1, 2).
    if (!contains(p)) {
        throw core::ValueError(
            QStringLiteral("Point (%1, %2) is off the %3x%4 board").arg(p.x).arg(p.y).arg(width_).arg(height_));
    }
    return index(p);
}

} // namespace eklo::go
