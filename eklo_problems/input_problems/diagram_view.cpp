/*
 * Works out which part of a Go board to show and carries that choice as a BoardViewSnapshot. The
 * snapshot comes either from a settings map or from the bounding box of a position's stones and
 * marks. The last function writes it back under the same keys that the first one reads, so both
 * sources feed the renderer alike. No state is kept between calls.
 */
#include "eklo_problems/input_problems/diagram_view.h"

#include "eklo_problems/input_problems/editor_settings.h"

#include <algorithm>

namespace eklo::problems::input {

namespace {
constexpr int VIEW_MARGIN = 2;
// The inner max holds the upper bound at 5 or more, because std::clamp is undefined when its upper
// bound lies below the lower one.
int clamp_lines(int v, int upper) { return std::clamp(v, 5, std::max(5, upper)); }
std::optional<int> int_setting(const QVariantMap &settings, const char *key) {
    bool ok = false;
    const int v = settings.value(key).toInt(&ok);
    if (!settings.contains(key) || !ok) return std::nullopt;
    return v;
}
std::optional<std::pair<int, int>> pair_setting(const QVariantMap &settings, const char *key) {
    const QVariantList l = settings.value(key).toList();
    if (l.size() != 2) return std::nullopt;
    bool ok1 = false, ok2 = false;
    const int a = l[0].toInt(&ok1), b = l[1].toInt(&ok2);
    if (!ok1 || !ok2) return std::nullopt;
    return std::pair{a, b};
}
} // namespace

BoardViewSnapshot capture_board_view(const QVariantMap &settings, int board_width, int board_height) {
    BoardViewSnapshot s;
    s.board_type = settings.value("board_type", "Full Board").toString();
    // Here the settings win over the board's own size, while go_board_size below takes the
    // arguments whatever the settings say.
    s.board_size = pair_setting(settings, "board_size").value_or(std::pair{board_width, board_height});
    if (settings.contains("board_part")) s.board_part = settings.value("board_part").toString();
    s.corner_size = pair_setting(settings, "corner_size");
    s.side_width = int_setting(settings, "side_width");
    s.center_size = int_setting(settings, "center_size");
    s.go_board_size = {board_width, board_height};
    return s;
}

std::optional<BoardViewSnapshot> fitted_diagram_view(const ProblemPosition &position, int board_width,
                                                     int board_height) {
    const int w = board_width > 0 ? board_width : 19;
    const int h = board_height > 0 ? board_height : 19;
    // The box starts inside out, so the first point taken sets all four edges; x2 still being 0
    // after both scans means nothing was found.
    int x1 = w + 1, x2 = 0, y1 = h + 1, y2 = 0;
    const auto take = [&](int x, int y) {
        x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
    };
    for (int x = 1; x <= std::min(w, position.width()); ++x) {
        for (int y = 1; y <= std::min(h, position.height()); ++y) {
            if (position.stones.color_at({x, y}) != go::Color::Empty) take(x, y);
        }
    }
    for (const auto &[p, mark] : position.marks) {
        if (!mark.isEmpty() && p.x >= 1 && p.x <= w && p.y >= 1 && p.y <= h) take(p.x, p.y);
    }
    if (x2 == 0) return std::nullopt;
    const int X1 = std::max(1, x1 - VIEW_MARGIN), X2 = std::min(w, x2 + VIEW_MARGIN);
    const int Y1 = std::max(1, y1 - VIEW_MARGIN), Y2 = std::min(h, y2 + VIEW_MARGIN);
    BoardViewSnapshot v;
    v.board_size = std::pair{w, h};
    v.go_board_size = {w, h};
    v.board_type = "Full Board";
    // On 19 lines the limit is 17: stones on columns 3 to 15 widen to 1 to 17 and give the full
    // board, columns 4 to 14 widen to 2 to 16 and do not.
    if (X2 - X1 + 1 >= w - 2 || Y2 - Y1 + 1 >= h - 2) return v;
    // Nearness is judged on the box without its margin. Left and right cannot both hold here, as
    // such a box widens to the full width and has returned above; the same goes for top and
    // bottom.
    const bool left = x1 <= 3, right = x2 >= w - 2, top = y1 <= 3, bottom = y2 >= h - 2;
    const auto corner = [&](const char *part, int cols, int rows) {
        v.board_type = "Corner";
        v.board_part = QString::fromLatin1(part);
        v.corner_size = std::pair{clamp_lines(cols, w), clamp_lines(rows, h)};
        return v;
    };
    const auto side = [&](const char *part, int lines, int upper) {
        v.board_type = "Side";
        v.board_part = QString::fromLatin1(part);
        v.side_width = clamp_lines(lines, upper);
        return v;
    };
    // Corners come before sides, since a corner box also passes a side test. Stones on columns 2
    // to 5 and rows 3 to 6 give "Top Left" with 7 columns and 8 rows.
    if (top && left) return corner("Top Left", X2, Y2);
    if (top && right) return corner("Top Right", w - X1 + 1, Y2);
    if (bottom && left) return corner("Bottom Left", X2, h - Y1 + 1);
    if (bottom && right) return corner("Bottom Right", w - X1 + 1, h - Y1 + 1);
    if (left) return side("Left", X2, w);
    if (right) return side("Right", w - X1 + 1, w);
    if (top) return side("Top", Y2, h);
    if (bottom) return side("Bottom", h - Y1 + 1, h);
    // A group that touches no edge zone keeps the full board; center_size is not set by this
    // function.
    return v;
}

// Apart from the board type, a field without a value leaves the map's earlier entry in place.
void apply_view_to_render_settings(const BoardViewSnapshot &view, QVariantMap &r) {
    r["board_type"] = view.board_type.isEmpty() ? QStringLiteral("Full Board") : view.board_type;
    if (view.board_size) r["board_size"] = QVariantList{view.board_size->first, view.board_size->second};
    if (view.board_part) r["board_part"] = *view.board_part;
    if (view.corner_size) r["corner_size"] = QVariantList{view.corner_size->first, view.corner_size->second};
    if (view.side_width) r["side_width"] = *view.side_width;
    if (view.center_size) r["center_size"] = *view.center_size;
}

} // namespace eklo::problems::input
