#pragma once
// Sharp lines: an axis-parallel line moved onto the device pixel grid, so that a line of n device
// pixels covers exactly n pixels instead of smearing over n + 1 half-covered ones.
#include <QLineF>
#include <QTransform>

namespace eklo::shared {

struct SnappedLine {
    QLineF line;  // in the caller's coordinates
    double width; // in the caller's coordinates, a whole number of device pixels (at least 1)
};

// Lines that are not parallel to an axis, or a transform beyond scaling and shifting, come back
// unchanged.
SnappedLine snap_to_device_pixels(const QLineF &line, double width, const QTransform &to_device);

} // namespace eklo::shared
