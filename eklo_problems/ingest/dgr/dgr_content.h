#pragma once
// What a DGR grid shows, split into SGF parts: setup stones, labels, marks and numbered moves; the
// board move the DGR tools replay with; gap filling of move numbers.
#include "eklo_problems/ingest/dgr/dgr_reader.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::problems::dgr {

// A position: two-letter SGF point -> 'B' or 'W'. Ordered, so that writing it is deterministic.
using Board = QMap<QString, QChar>;

struct Move {
    int number = 0;
    QChar color;   // 'B' or 'W'
    QString point; // two-letter SGF point; empty for a pass
    bool operator==(const Move &) const = default;
};

struct DgrContent {
    QStringList black; // setup points, in cell order
    QStringList white;
    QStringList labels; // "point:text", the text escaped for an SGF value
    QStringList triangles;
    QStringList squares;
    QList<QPair<QString, QString>> crosses; // ("MA" or "CR", point)
    QList<Move> moves;                      // numbered stones, by number (equal numbers in cell order)
};

// Splits the cells of a grid `width` wide. With numbered_as_setup every numbered stone is a setup
// stone of its colour labelled with its number; otherwise it is a move and nothing else of its cell
// counts. Cells whose column or row has no SGF letter (beyond 52) are left out.
DgrContent content(int width, const QList<DgrCell> &cells, bool numbered_as_setup);

// "LB[..]TR[..]SQ[..]CR[..]MA[..]": each property once with its values, empty lists left out.
// Labels are taken as already escaped.
QString markup(const QStringList &labels, const QStringList &triangles, const QStringList &squares,
               const QList<QPair<QString, QString>> &crosses);
QString markup(const DgrContent &c);

// Plays a stone on the board: a pass (empty point), an occupied point or a point off the board
// changes nothing. Otherwise the stone is placed and every orthogonally adjacent group of the other
// colour left without an empty neighbour inside width x height is removed. The mover's own group
// stays even without liberties, and there is no ko test. Returns the removed points.
QSet<QString> play_board_move(Board &board, QChar color, const QString &point, int width, int height);

// Whether the group of the stone at `point` has an empty neighbour on the board.
bool has_liberty(const Board &board, const QString &point, int width, int height);

// Moves in ascending number with every missing number between two moves filled by a pass; the
// passes alternate in colour, starting opposite to the move before the gap. Never fails.
QList<Move> with_tenuki_gaps(const QList<Move> &moves);

// The lowest move number printed on a stone of the file, or nullopt; the reading errors pass on.
std::optional<int> dgr_first_move_number(const QString &path);

QChar other_color(QChar color);

} // namespace eklo::problems::dgr
