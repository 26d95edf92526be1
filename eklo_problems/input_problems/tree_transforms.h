#pragma once
// Whole-tree transforms of a problem without a window: turns and mirrors of every position, move,
// own mark and setup value; shifts that lose what falls off the board; colour reversal; and the
// choice of the turn or mirror that puts a problem's stones into the lower-left corner. Every walk
// is iterative.
#include "eklo_problems/domain/problem_node.h"

#include <QString>

#include <functional>
#include <optional>

namespace eklo::problems::input {

// "rot_cw", "rot_ccw", "rot_180", "flip_h", "flip_v", "diag_main", "diag_anti"; any other kind maps
// every point to itself. Points are 1-based, rows from the top, on a board of w x h.
go::Point transform_coords(const QString &kind, int x, int y, int w, int h);
// Whether the kind exchanges the board's width and height.
bool transform_swaps_sides(const QString &kind);
// Where a corner view ("Top Left", ...) goes under the kind; an unlisted value stays.
QString transformed_corner(const QString &kind, const QString &part);

// A point map; none: the point falls off the board.
using PointMap = std::function<std::optional<go::Point>(const go::Point &)>;

// Every node's stored position onto a board of new_w x new_h with each stone and mark at its
// mapped point (positions are mapped, not replayed), move points, own mark points and AB/AW/AE
// values; a rectangle value becomes the rectangle spanned by its mapped corners, top-left first.
void map_tree(ProblemNode &root, const PointMap &map, int new_w, int new_h);
// The same for a shift by (dx, dy): what falls off the board is lost (a move becomes a pass); a
// rectangle's corners are shifted and its ranges clipped to the board, a value left with no point
// dropped and one with a single point written as that point.
void shift_tree(ProblemNode &root, int dx, int dy);

// Black stones of the root become white and white black; below the root every move colour and
// every position variant's AB and AW change places. Positions other than the root's are left to a
// rebuild.
void reverse_tree_colors(ProblemNode &root);

// Of the turns by 0, 90, 180 and 270 degrees, each alone and then followed by the main-diagonal
// mirror, the kind that moves the root's stones furthest left and then furthest down (the
// earlier turn and the unmirrored map winning ties). On a board whose sides differ only the four
// maps that keep its shape take part. Empty text: identity (also without stones).
QString normalizing_transform(const ProblemPosition &root_position);

} // namespace eklo::problems::input
