#pragma once
// A slow reference model of the frame replay's play for differential tests: the stone is set,
// then every neighbouring group of another value is flood-filled and taken when it has no liberty
// on the board. No suicide or ko test.
#include "eklo_shared/frames/frame_sequence.h"

#include <QSet>

namespace eklo::reader::reference {

using shared::StoneMap;

inline void reference_play(StoneMap &board, const QString &color, const std::optional<QPoint> &p, const QSize &size) {
    if (!p) return;
    board.insert(*p, color);
    const auto on_board = [&](const QPoint &q) {
        return q.x() >= 1 && q.x() <= size.width() && q.y() >= 1 && q.y() <= size.height();
    };
    const auto neighbours = [](const QPoint &q) {
        return QList<QPoint>{{q.x() - 1, q.y()}, {q.x() + 1, q.y()}, {q.x(), q.y() - 1}, {q.x(), q.y() + 1}};
    };
    for (const QPoint &n : neighbours(*p)) {
        if (!on_board(n) || !board.contains(n) || board.value(n) == color) continue;
        const QString other = board.value(n);
        QList<QPoint> group{n};
        QSet<QPoint> seen{n};
        bool free = false;
        for (qsizetype k = 0; k < group.size() && !free; ++k) {
            for (const QPoint &q : neighbours(group[k])) {
                if (!on_board(q) || seen.contains(q)) continue;
                if (!board.contains(q)) {
                    free = true;
                    break;
                }
                if (board.value(q) == other) {
                    seen.insert(q);
                    group.append(q);
                }
            }
        }
        if (!free) {
            for (const QPoint &q : group) board.remove(q);
        }
    }
}

} // namespace eklo::reader::reference
