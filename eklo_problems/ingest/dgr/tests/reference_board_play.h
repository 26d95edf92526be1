/*
 * Plays one stone on a Board in place and returns the enemy points it captures, as a simple result
 * to compare a faster implementation with. The play step looks at each neighbour of the new stone
 * and relies on the flood fill both to collect a group and to tell whether it has a liberty.
 */
#pragma once
// A slow reference model of the DGR board's play for differential tests: groups are flood-filled
// over the point texts; the mover's own group stays, there is no ko test.
#include "eklo_problems/ingest/dgr/dgr_content.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QSet>

namespace eklo::problems::dgr::reference {

// The start must be occupied and the group set empty on entry. The fill doesn't stop at the first
// liberty, so the set always ends up holding the whole group, ready for removal.
inline bool reference_group(const Board &board, const QString &start, int width, int height, QSet<QString> &group) {
    const QChar color = board.value(start);
    QStringList stack{start};
    group.insert(start);
    bool liberty = false;
    while (!stack.isEmpty()) {
        const QString p = stack.takeLast();
        for (const QString &n : shared::sgf::neighbors(p, width, height)) {
            const auto it = board.constFind(n);
            if (it == board.constEnd()) {
                liberty = true;
            } else if (*it == color && !group.contains(n)) {
                group.insert(n);
                stack.append(n);
            }
        }
    }
    return liberty;
}

// An empty point counts as having a liberty.
inline bool reference_has_liberty(const Board &board, const QString &point, int width, int height) {
    if (!board.contains(point)) return true;
    QSet<QString> group;
    return reference_group(board, point, width, height, group);
}

// An empty result means either a refused play (pass, occupied or off the board) or a play without
// captures; only the board tells them apart.
inline QSet<QString> reference_play(Board &board, QChar color, const QString &point, int width, int height) {
    QSet<QString> captured;
    if (point.isEmpty() || board.contains(point) || !shared::sgf::point(point, width, height)) return captured;
    // The stone goes down before the neighbours are examined, because it may fill their last
    // liberty.
    board.insert(point, color);
    const QChar enemy = color == u'B' ? QChar(u'W') : QChar(u'B');
    for (const QString &n : shared::sgf::neighbors(point, width, height)) {
        if (board.value(n) != enemy || captured.contains(n)) continue;
        QSet<QString> group;
        if (reference_group(board, n, width, height, group)) continue;
        for (const QString &p : std::as_const(group)) board.remove(p);
        captured.unite(group);
    }
    return captured;
}

} // namespace eklo::problems::dgr::reference
