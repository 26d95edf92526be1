#pragma once
// The position a diagram link prints: the last state of the link's display route, as the reader's
// diagram window shows it (captured stones stay drawn until a numbering reset, the printed move
// numbers, the marks in force at the route's end).
#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>

namespace eklo::sample {

struct BoardPicture {
    int width = 19;
    int height = 19;
    QHash<QPoint, QChar> stones; // 0-based (column, row from the top) -> 'B' or 'W'
    QHash<QPoint, int> numbers;  // printed move numbers
    QList<QPoint> triangles;
};

BoardPicture position_for_view(const QString &sgf, int n_var);

} // namespace eklo::sample
