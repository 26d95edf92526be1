#pragma once
// The visible part of the board: the user's own view as the settings hold it, and the view fitted
// to a diagram's stones and marks (a corner, a side or the whole board).
#include "eklo_problems/domain/problem_node.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace eklo::problems::input {

struct BoardViewSnapshot {
    QString board_type;
    std::optional<QString> board_part;
    std::optional<std::pair<int, int>> corner_size;
    std::optional<int> side_width;
    std::optional<int> center_size;
    std::optional<std::pair<int, int>> board_size;
    std::pair<int, int> go_board_size{19, 19};
    bool operator==(const BoardViewSnapshot &) const = default;
};

// The user's view from the settings; the board's own size where the settings name none.
BoardViewSnapshot capture_board_view(const QVariantMap &settings, int board_width, int board_height);

// The view fitted, with a margin of two lines, to the points of `position` that hold a stone or a
// mark; none for an empty position.
std::optional<BoardViewSnapshot> fitted_diagram_view(const ProblemPosition &position, int board_width,
                                                     int board_height);

// The settings of the board renderer that show the snapshot (the user's settings are not touched).
void apply_view_to_render_settings(const BoardViewSnapshot &view, QVariantMap &render_settings);

} // namespace eklo::problems::input
