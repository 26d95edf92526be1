#pragma once
// The eight board symmetries of the joseki mode on 19 lines, tree points 1-based: 0 identity,
// 1 mirror left-right, 2 mirror top-bottom, 3 half turn, 4 main diagonal, 5 quarter turn
// clockwise, 6 quarter turn anticlockwise, 7 anti-diagonal. An index outside 0..7 acts as 0.
#include <QList>
#include <QPoint>
#include <QString>

namespace eklo::study {

QPoint apply_symmetry(int x, int y, int index);
// The eight images in index order.
QList<QPoint> symmetric_positions(int x, int y);
// The index that undoes this one (each is its own inverse except 5 and 6).
int inverse_symmetry(int index);
// The replay start message's corner name: index modulo 4 gives Top-Left, Top-Right, Bottom-Left,
// Bottom-Right.
QString symmetry_corner_name(int index);
// Points as SGF letters ("dd"); off-board coordinates give "??".
QString sgf_letters(int x, int y);

} // namespace eklo::study
