/*
 * Snaps an axis-parallel line by mapping it to device space, rounding its width and cross position
 * there, and mapping it back.
 */
#include "eklo_shared/render/pixel_grid.h"

#include <QtGlobal>

#include <cmath>

namespace eklo::shared {

namespace {

// Pixel centres for lines of an odd device width, pixel edges for even ones.
double snap_device(double device, double device_width) {
    const bool odd = static_cast<long>(std::lround(device_width)) % 2 == 1;
    // Width 1 at 10.3 goes to 10.5 and fills pixel 10; width 2 at 10.3 goes to 10 and fills pixels
    // 9 and 10.
    return odd ? std::floor(device) + 0.5 : std::round(device);
}

} // namespace

SnappedLine snap_to_device_pixels(const QLineF &line, double width, const QTransform &to_device) {
    const bool vertical = line.x1() == line.x2();
    const bool horizontal = line.y1() == line.y2();
    if (to_device.type() > QTransform::TxScale || (!vertical && !horizontal)) return {line, width};
    const double scale = vertical ? to_device.m11() : to_device.m22();
    // A mirrored axis has a negative scale and is left alone.
    if (!(scale > 0)) return {line, width};
    // Width 1 at scale 1.5 becomes 2 device pixels, returned as about 1.33.
    const double device_width = qMax(1.0, std::round(width * scale));
    QLineF d = to_device.map(line);
    if (vertical) {
        const double x = snap_device(d.x1(), device_width);
        d.setLine(x, d.y1(), x, d.y2());
    } else {
        const double y = snap_device(d.y1(), device_width);
        d.setLine(d.x1(), y, d.x2(), y);
    }
    return {to_device.inverted().map(d), device_width / scale};
}

} // namespace eklo::shared
