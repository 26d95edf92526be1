#pragma once
// Two independent problems kept on one full board, one in each half, split into a top and a
// bottom SGF without moving any coordinate. Only one linear game tree is accepted.
#include <QList>
#include <QString>

#include <utility>

namespace eklo::problems {

struct HalfPoint {
    int x = 0, y = 0; // 0-based letter indexes
    bool operator==(const HalfPoint &) const = default;
};
struct HalfMove {
    QChar color; // 'B' or 'W'
    int x = 0, y = 0;
    bool operator==(const HalfMove &) const = default;
};

struct HorizontalSplit {
    QString name; // "Top" or "Bottom"
    QString sgf;
    int setup_count = 0;
    int move_count = 0;
    QList<HalfPoint> black_setup;
    QList<HalfPoint> white_setup;
    QList<HalfMove> moves;
    bool operator==(const HorizontalSplit &) const = default;
};

// A point is in the top half when its row is above height / 2 (integer division). ValueError
// "SGF variations are not supported by horizontal splitting" or "Invalid or empty SGF game tree".
std::pair<HorizontalSplit, HorizontalSplit> split_sgf_horizontally(const QString &sgf);

} // namespace eklo::problems
