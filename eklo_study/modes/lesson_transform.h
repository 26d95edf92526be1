#pragma once
// Where a lesson variation stands in one repetition of the lessons mode: a board symmetry (0..7)
// followed by a corner flip (0 none, 1 x, 2 y, 3 both), and the other images of a move that
// still count as right. Moves off the board (a tenuki at -1, -1) keep their place.
#include <QList>
#include <QPoint>
#include <QString>

#include <tuple>

namespace eklo::study {

// (colour letter, x, y), 1-based points; the same form as a joseki move entry.
using LessonMove = std::tuple<QString, int, int>;

QPoint corner_flip(const QPoint &p, int corner);
// The point under the symmetry, then the corner flip.
QPoint transform_point(int x, int y, int symmetry, int corner);
QList<LessonMove> transform_variation(const QList<LessonMove> &moves, int symmetry, int corner);
// Images of an untransformed move that count as right besides its expected point: for the first
// move of a repetition the other three corners of its image, for a later move the images under
// the seven other symmetries in the repetition's corner.
QList<QPoint> accepted_images(int x, int y, bool first_move, int symmetry, int corner);

} // namespace eklo::study
