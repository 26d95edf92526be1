#pragma once
// GoBoard and SGF: point names of the 1-based board points and the SGF of a board position.
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/sgf/sgf_node.h"

#include <QPoint>
#include <QString>

#include <optional>

namespace eklo::shared {

// "aa" for board point (1, 1) (the top-left); an empty text off the SGF range.
QString sgf_point_of(int x, int y);
// The 1-based board point of an SGF point on this board, or nullopt (passes included).
std::optional<QPoint> board_point_of(QStringView sgf_point, int num_x, int num_y);

// The root properties of the board's position: the header, AB and AW of its stones and TR, SQ,
// CR, MA and LB of its marks ("Label:<text>" gives LB). Other cell values are not SGF and are left
// out.
SgfProperties board_to_sgf_properties(const GoBoard &board);
// "(;FF[4]GM[1]CA[UTF-8]SZ[..]AB..)" of the position.
QString board_to_sgf(const GoBoard &board);

// Puts a node's setup on the board: AE clears, AB and AW place stones (ranges expanded), and the
// marks replace the points' marks. Points off the board are ignored.
void apply_sgf_setup(GoBoard &board, const SgfNodeView &node);

} // namespace eklo::shared
