#pragma once
// Positions of DGR diagrams: the printed position, the unnumbered stones, and the positions along
// a diagram's numbered moves, with the distance used to tell which position a diagram continues.
#include "eklo_problems/ingest/dgr/dgr_content.h"

namespace eklo::problems::dgr {

// Every stone the grid prints, numbered ones included.
Board printed_position(const DgrDiagram &grid);
// The setup stones of split content.
Board setup_position(const DgrContent &c);
Board setup_position(const QStringList &black, const QStringList &white);

// The moves that can be played from `start`: numbered stones on a point that is occupied when
// their turn comes are not moves (the diagram prints a stone that stood there).
QList<Move> playable_moves(const Board &start, const QList<Move> &moves, int width, int height);

// The position before the moves (the content's own setup) and after each playable move.
QList<Board> positions_along(const DgrContent &c, int width, int height);

// Points whose stone differs (present in one only, or of the other colour).
qsizetype position_distance(const Board &a, const Board &b);

} // namespace eklo::problems::dgr
