#pragma once
// The position a diagram link shows: view 0 is the root position; view n >= 1 is display frame n
// (the node marked "EKFR[n]" on the main line), with the moves since the previous frame numbered.
#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>

namespace eklo::sample {

struct BoardPicture {
    int width = 19;
    int height = 19;
    QHash<QPoint, QChar> stones; // 0-based (column, row from the top) -> 'B' or 'W'
    QHash<QPoint, int> numbers;  // move numbers of the stones played since the previous frame
    QList<QPoint> triangles;
};

BoardPicture position_for_view(const QString &sgf, int n_var);

} // namespace eklo::sample
