/*
 * Works out which rectangle of the board the engine handles and writes its points as GTP vertices.
 * region_for_mode picks one of three calculations, from the stones, the board size or the stored
 * manual bounds, and the resulting EngineRegion can then be given to allowed_moves_tokens, which
 * lists the empty points through to_gtp_vertex. The calculations mark a region active only when it
 * leaves out at least one line of the board, and an inactive region yields no move list.
 */
#include "eklo_problems/input_problems/engine/engine_region.h"

#include "eklo_problems/katago_gtp/gtp_vertex.h"

#include <algorithm>

namespace eklo::problems::input {

int BoardStones::stone_count() const {
    return static_cast<int>(
        std::count_if(cells.begin(), cells.end(), [](go::Color c) { return c != go::Color::Empty; }));
}

EngineRegion calc_full_board_region(int width, int height) { return EngineRegion{1, 1, width, height, false}; }

EngineRegion calc_auto_region(const BoardStones &board) {
    // Starts with an inverted box, so the first stone found sets all four sides. Stones at (3,3)
    // and (5,4) on 19x19 give 3..5 by 3..4, grown to 2..6 by 2..5, which is {2, 2, 5, 4} and
    // active.
    int x1 = board.width + 1, y1 = board.height + 1, x2 = 0, y2 = 0;
    for (int y = 1; y <= board.height; ++y)
        for (int x = 1; x <= board.width; ++x)
            if (board.at(x, y) != go::Color::Empty) {
                x1 = std::min(x1, x);
                y1 = std::min(y1, y);
                x2 = std::max(x2, x);
                y2 = std::max(y2, y);
            }
    // Columns count from 1, so x2 is still 0 only when no stone was found.
    if (x2 == 0) return calc_full_board_region(board.width, board.height);
    x1 = std::max(1, x1 - 1);
    y1 = std::max(1, y1 - 1);
    x2 = std::min(board.width, x2 + 1);
    y2 = std::min(board.height, y2 + 1);
    EngineRegion region{x1, y1, x2 - x1 + 1, y2 - y1 + 1, false};
    region.active = region.rect_w < board.width || region.rect_h < board.height;
    return region;
}

EngineRegion calc_manual_region(const QVariantMap &engine_settings, int width, int height) {
    const auto read = [&](const char *key, int fallback) {
        bool ok = false;
        const int n = engine_settings.value(key).toString().toInt(&ok);
        return ok ? n : fallback;
    };
    // The "from" values come first because each is the lower limit of its "to": from 15 to 5
    // becomes 15..15, never a negative width. std::clamp needs low <= high, so width and height
    // must be at least 1.
    const int x1 = std::clamp(read("manual_from_x", 1), 1, width);
    const int y1 = std::clamp(read("manual_from_y", 1), 1, height);
    const int x2 = std::clamp(read("manual_to_x", 19), x1, width);
    const int y2 = std::clamp(read("manual_to_y", 19), y1, height);
    EngineRegion region{x1, y1, x2 - x1 + 1, y2 - y1 + 1, false};
    region.active = region.rect_w < width || region.rect_h < height;
    return region;
}

EngineRegion region_for_mode(const QString &mode, const QVariantMap &engine_settings, const BoardStones &board) {
    if (mode == "auto") return calc_auto_region(board);
    if (mode == "full") return calc_full_board_region(board.width, board.height);
    return calc_manual_region(engine_settings, board.width, board.height);
}

QString to_gtp_vertex(int ex, int ey, int w, int h) {
    Q_UNUSED(w);
    const int column = std::clamp(ex, 1, katago::GTP_MAX_COLUMNS);
    // GTP rows count from the bottom, so ey is flipped: with h = 19, ey = 4 gives row 16.
    return QLatin1Char(katago::GTP_COLUMNS[column - 1]) + QString::number(h - ey + 1);
}

std::optional<QStringList> allowed_moves_tokens(const BoardStones &board, const EngineRegion &region, bool region_board,
                                                int engine_w, int engine_h) {
    if (!region.active) return std::nullopt;
    QStringList tokens;
    for (int y = region.min_y; y < region.min_y + region.rect_h; ++y)
        for (int x = region.min_x; x < region.min_x + region.rect_w; ++x) {
            if (board.at(x, y) != go::Color::Empty) continue;
            // With min_x = 5, board column 7 becomes column 3 of the region board; engine_h must
            // then be that board's height for the row flip to fit.
            const int ex = region_board ? x - region.min_x + 1 : x;
            const int ey = region_board ? y - region.min_y + 1 : y;
            tokens.append(to_gtp_vertex(ex, ey, engine_w, engine_h));
        }
    if (tokens.isEmpty()) return std::nullopt;
    return tokens;
}

QString point_text(const go::Point &p) { return '(' + QString::number(p.x) + ',' + QString::number(p.y) + ')'; }

} // namespace eklo::problems::input
