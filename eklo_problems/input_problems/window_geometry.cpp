/*
 * Turns the board's size into pixel sizes for the canvas and the window, and decides when a window
 * has to change. The canvas size comes first; the window width and height are worked out from it,
 * and fitted_geometry compares a desired size with the current window. Two functions convert a
 * geometry to and from text. No state is kept here: the width cap belongs to the caller and is
 * changed in place.
 */
#include "eklo_problems/input_problems/window_geometry.h"

#include "eklo_problems/input_problems/editor_settings.h"

#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace eklo::problems::input {

PixelSize desired_canvas_dimensions(const CanvasExtent &extent) {
    const double margin = extent.margin.value_or(40);
    const double cell = std::max(extent.cell.value_or(30), static_cast<double>(extent.preferred_cell));
    int columns = extent.board_columns > 0 ? extent.board_columns : 19;
    int rows = extent.board_rows > 0 ? extent.board_rows : 19;
    if (!extent.full_board_forced && extent.margin && extent.visible_columns && extent.visible_rows) {
        columns = *extent.visible_columns;
        rows = *extent.visible_rows;
    }
    // n points span n - 1 cells: 19 points with the default margin 40 and cell 30 give 80 + 18 *
    // 30 = 620. A single point still gets one cell.
    const auto side = [&](int points) { return static_cast<int>(2 * margin + std::max(points - 1, 1) * cell); };
    return {side(columns), side(rows)};
}

int recommended_window_width(int canvas_width, int right_min_width) { return canvas_width + 8 + right_min_width + 30; }

int desired_window_height(int canvas_height, int screen_height) {
    const int wanted = std::max(canvas_height + 4, 330) + 160;
    const int screen_cap = static_cast<int>(std::floor(0.9 * screen_height));
    // The minimum is applied again after the screen cap, so it wins on a small screen: a canvas of
    // 620 wants 784, a 700-pixel screen caps that at 630, and the result is 680.
    return std::max(std::min(std::max(wanted, MIN_WINDOW_HEIGHT), screen_cap), MIN_WINDOW_HEIGHT);
}

std::optional<WindowGeometry> parse_window_geometry(const QString &text) {
    static const QRegularExpression form(QStringLiteral(R"(^(\d+)x(\d+)([+-]-?\d+)([+-]-?\d+)$)"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const auto offset = [](QString s) {
        // "+-5" becomes "-5" before the conversion; a plain "-5" passes through unchanged.
        if (s.startsWith(QStringLiteral("+"))) s.remove(0, 1);
        return s.toInt();
    };
    return WindowGeometry{m.captured(1).toInt(), m.captured(2).toInt(), offset(m.captured(3)), offset(m.captured(4))};
}

QString window_geometry_text(const WindowGeometry &g) {
    const auto offset = [](int v) { return v < 0 ? QString::number(v) : QStringLiteral("+%1").arg(v); };
    return QStringLiteral("%1x%2").arg(g.width).arg(g.height) + offset(g.left) + offset(g.top);
}

std::optional<WindowGeometry> fitted_geometry(const WindowGeometry &current, int desired_width, int desired_height) {
    if (std::abs(current.width - desired_width) <= 5 && std::abs(current.height - desired_height) <= 5) {
        return std::nullopt;
    }
    return WindowGeometry{desired_width, desired_height, std::max(40, current.left), std::max(40, current.top)};
}

bool offer_width_cap(std::optional<int> &cap, const QVariant &width) {
    bool ok = false;
    const double value = width.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return false;
    const int w = static_cast<int>(value);
    if (w <= 0) return false;
    // With a cap of 800, a width of 801 is refused and 802 accepted.
    if (cap && w <= *cap + 1) return false;
    cap = w;
    return true;
}

bool restored_geometry_fits(const QVariantMap &settings) {
    if (saved_geometry(settings).isEmpty()) return false;
    bool cell_ok = false, saved_ok = false;
    const double cell = settings.value("cell_size").toDouble(&cell_ok);
    const double saved = settings.value("geometry_cell_size").toDouble(&saved_ok);
    if (!cell_ok || !saved_ok || cell != saved) return false;
    const QString type = settings.value("board_type", QStringLiteral("Full Board")).toString();
    // A missing board_type counts as "Full Board", while a missing geometry_board_type reads as
    // empty text and does not match it.
    return settings.value("geometry_board_type").toString() == type;
}

} // namespace eklo::problems::input
