/*
 * Turns split diagram content into boards, replays numbered moves on them and counts how far two
 * boards differ.
 */
#include "eklo_problems/ingest/dgr/dgr_position.h"

namespace eklo::problems::dgr {

// White goes in last, so a point in both lists ends up white.
Board setup_position(const QStringList &black, const QStringList &white) {
    Board b;
    for (const QString &p : black) b.insert(p, u'B');
    for (const QString &p : white) b.insert(p, u'W');
    return b;
}

Board setup_position(const DgrContent &c) { return setup_position(c.black, c.white); }

Board printed_position(const DgrDiagram &grid) { return setup_position(content(grid.width, grid.cells, true)); }

QList<Move> playable_moves(const Board &start, const QList<Move> &moves, int width, int height) {
    Board board = start;
    QList<Move> out;
    for (const Move &m : moves) {
        // Tested on the board as it stands after the earlier moves, so a point emptied by a
        // capture can be played again.
        if (board.contains(m.point)) continue;
        play_board_move(board, m.color, m.point, width, height);
        out.append(m);
    }
    return out;
}

QList<Board> positions_along(const DgrContent &c, int width, int height) {
    Board board = setup_position(c);
    QList<Board> out{board};
    for (const Move &m : playable_moves(board, c.moves, width, height)) {
        play_board_move(board, m.color, m.point, width, height);
        out.append(board);
    }
    return out;
}

// A recoloured point is counted by the first loop only: black dd against white dd and black pp
// gives 1 + 1 = 2.
qsizetype position_distance(const Board &a, const Board &b) {
    qsizetype d = 0;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || *other != *it) ++d;
    }
    for (auto it = b.cbegin(); it != b.cend(); ++it) {
        if (!a.contains(it.key())) ++d;
    }
    return d;
}

} // namespace eklo::problems::dgr
