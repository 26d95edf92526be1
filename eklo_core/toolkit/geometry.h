#pragma once
// Window geometry strings "WxH+X+Y" (size of the window's inside, position of its frame), as the
// settings store them; "WxH" and "+X+Y" alone are accepted too. A negative position is written
// "+-8", and read from "+-8" or "-8".
#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

namespace eklo::toolkit {

struct WindowGeometry {
    std::optional<QSize> size;
    std::optional<QPoint> pos;
};

std::optional<WindowGeometry> parse_geometry(const QString &text);
QString format_geometry(const QSize &size, const QPoint &pos);

} // namespace eklo::toolkit
