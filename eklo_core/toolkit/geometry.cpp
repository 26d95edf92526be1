/*
 * Converts between window geometry text and a size and position, either of which may be absent
 * when read.
 */
#include "eklo_core/toolkit/geometry.h"

#include <QRegularExpression>

namespace eklo::toolkit {

std::optional<WindowGeometry> parse_geometry(const QString &text) {
    static const QRegularExpression re(QStringLiteral("^\\s*(?:(\\d+)x(\\d+))?(?:([+-]-?\\d+)([+-]-?\\d+))?\\s*$"));
    const auto m = re.match(text);
    // Both parts of the pattern are optional, so blank text matches it and has to be refused
    // separately.
    if (!m.hasMatch() || text.trimmed().isEmpty()) return std::nullopt;
    WindowGeometry g;
    if (!m.captured(1).isEmpty()) {
        const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
        // Also refuses numbers too large for int, as toInt() gives 0 for them.
        if (w <= 0 || h <= 0) return std::nullopt;
        g.size = QSize(w, h);
    }
    if (!m.captured(3).isEmpty()) {
        auto coord = [](QString s) {
            if (s.startsWith(u'+')) s.remove(0, 1);
            return s.toInt();
        };
        g.pos = QPoint(coord(m.captured(3)), coord(m.captured(4)));
    }
    return g;
}

QString format_geometry(const QSize &size, const QPoint &pos) {
    // The plus signs are fixed, so x = -8 comes out as "+-8", which parse_geometry() reads back.
    return QStringLiteral("%1x%2+%3+%4").arg(size.width()).arg(size.height()).arg(pos.x()).arg(pos.y());
}

} // namespace eklo::toolkit
