#pragma once
// The engine region: the part of the board the engine works on, and the engine's view of the
// stones in it. Board points are (x, y), 1-based from the top left.
#include "eklo_shared/go/types.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace eklo::problems::input {

// The stones of the editor's board.
struct BoardStones {
    int width = 19;
    int height = 19;
    std::vector<go::Color> cells; // width * height, row by row from the top

    BoardStones(int w = 19, int h = 19) : width(w), height(h), cells(static_cast<size_t>(w * h), go::Color::Empty) {}
    go::Color at(int x, int y) const {
        if (x < 1 || y < 1 || x > width || y > height) return go::Color::Empty;
        return cells[static_cast<size_t>((y - 1) * width + (x - 1))];
    }
    void set(int x, int y, go::Color c) { cells[static_cast<size_t>((y - 1) * width + (x - 1))] = c; }
    int stone_count() const;
    bool operator==(const BoardStones &) const = default;
};

struct EngineRegion {
    int min_x = 1;
    int min_y = 1;
    int rect_w = 19;
    int rect_h = 19;
    bool active = false; // narrower or lower than the board

    bool contains(int x, int y) const { return x >= min_x && x < min_x + rect_w && y >= min_y && y < min_y + rect_h; }
    bool touches_edge(int board_w, int board_h) const {
        return min_x == 1 || min_y == 1 || min_x + rect_w - 1 == board_w || min_y + rect_h - 1 == board_h;
    }
    bool operator==(const EngineRegion &) const = default;
};

// The stones' bounding box grown by one line and clamped to the board; the whole board without
// stones.
EngineRegion calc_auto_region(const BoardStones &board);
EngineRegion calc_full_board_region(int width, int height);
// "manual_from_x" ... "manual_to_y" of the engine settings, clamped: from to 1..board, to to
// from..board.
EngineRegion calc_manual_region(const QVariantMap &engine_settings, int width, int height);
// By "region_mode": "auto", "full", anything else manual.
EngineRegion region_for_mode(const QString &mode, const QVariantMap &engine_settings, const BoardStones &board);

// A board point as the engine's log lines and status texts write it: "(x,y)".
QString point_text(const go::Point &p);

// The column letter of ex (clamped to 1..25) and the row h - ey + 1.
QString to_gtp_vertex(int ex, int ey, int w, int h);

// The region's empty points as vertices of the engine board (region-local on the region board),
// row by row from the top; none when the region is not active or no point is empty.
std::optional<QStringList> allowed_moves_tokens(const BoardStones &board, const EngineRegion &region, bool region_board,
                                                int engine_w, int engine_h);

} // namespace eklo::problems::input
