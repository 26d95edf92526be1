#pragma once
// The eight symmetries of a board (rotations and reflections) applied to points, SGF point values,
// whole boards and whole SGF trees. Points are 0-based (x to the right, y down); a rotation by a
// quarter turn or a reflection in a diagonal swaps the width and the height of a board.
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/sgf/sgf_node.h"

#include <QPoint>
#include <QSize>

#include <array>

namespace eklo::shared {

enum class Symmetry {
    Identity,
    Rotate90, // a quarter turn clockwise
    Rotate180,
    Rotate270,      // a quarter turn counter-clockwise
    FlipHorizontal, // left and right exchanged
    FlipVertical,   // top and bottom exchanged
    Transpose,      // reflected in the diagonal from the top-left corner
    AntiTranspose,  // reflected in the diagonal from the top-right corner
};

inline constexpr std::array<Symmetry, 8> ALL_SYMMETRIES = {
    Symmetry::Identity,       Symmetry::Rotate90,     Symmetry::Rotate180, Symmetry::Rotate270,
    Symmetry::FlipHorizontal, Symmetry::FlipVertical, Symmetry::Transpose, Symmetry::AntiTranspose};

bool swaps_sides(Symmetry s);
Symmetry inverse(Symmetry s);
// The symmetry that applies `first` and then `second`.
Symmetry compose(Symmetry first, Symmetry second);

QSize transformed_size(int width, int height, Symmetry s);
QPoint transform_point(const QPoint &p, int width, int height, Symmetry s);

// A point ("pd") or rectangle ("aa:cc") of a width x height board; values that are not on the
// board (passes, "tt" on 19x19) come back unchanged.
QString transform_sgf_point(const QString &value, int width, int height, Symmetry s);

// A new board with every cell moved (types recomputed for the new size, stones and marks kept);
// captured stones and the ko memory are not carried over.
GoBoard transform_board(const GoBoard &board, Symmetry s);

// Moves every point of the tree (B, W, AB, AW, AE, TR, SQ, CR, MA, SL, TB, TW, DD, VW, both ends of
// AR and LN, the point part of LB) and swaps the root's SZ when the sides swap. The board size is
// read from the root's SZ (19 when absent); the tree is walked without recursion.
void transform_sgf_tree(SGFNode &root, Symmetry s);

} // namespace eklo::shared
