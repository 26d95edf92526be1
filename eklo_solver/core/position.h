#pragma once
// The position the solver's engine analyses: board size, set-up stones, the moves after them, the
// side to play and the komi of an SGF's main line.
#include <QList>
#include <QPoint>
#include <QString>

#include <optional>

namespace eklo::solver {

struct PlacedStone {
    QString color; // "B" or "W"
    QPoint point;  // 0-based, x from the left, y from the top; (-1, -1) for a pass
    bool operator==(const PlacedStone &) const = default;
};

struct Position {
    int size = 19;
    QList<PlacedStone> stones; // the root's AB and AW
    QList<PlacedStone> moves;  // the main line
    QString to_play = QStringLiteral("B");
    std::optional<double> komi;

    // The root's SZ, AB, AW, PL and KM and the main line's moves; the side to play is the one after the
    // last move, else PL's, else black. ValueError "SGF contains no game tree".
    static Position from_sgf(const QString &sgf_text);
    bool operator==(const Position &) const = default;
};

} // namespace eklo::solver
