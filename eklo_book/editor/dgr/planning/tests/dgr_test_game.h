#pragma once
// The test game of the games workflow: move i (from 0) fills rows 0, 2, 4 ... of a 19 x 19 board
// left to right, black first, so nothing is ever captured.
#include <QChar>
#include <QString>

namespace eklo::book::testing::dgr_game {

inline QString move_point(int i) { return QString(QChar('a' + i % 19)) + QChar('a' + 2 * (i / 19)); }
inline char move_color(int i) { return i % 2 ? 'W' : 'B'; }

// The game's first `moves` moves as SGF.
inline QString game_sgf(int moves) {
    QString sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]");
    for (int i = 0; i < moves; ++i) sgf += QStringLiteral(";%1[%2]").arg(QChar(move_color(i)), move_point(i));
    return sgf + u')';
}

} // namespace eklo::book::testing::dgr_game
