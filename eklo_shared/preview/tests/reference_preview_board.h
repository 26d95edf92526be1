#pragma once
// A slow reference model of the preview's replay board for differential tests: a move on a free
// point takes the opposing chains left without liberties, then the mover's own chain when it has
// none; a move on an occupied point or off the board changes nothing.
#include "eklo_shared/sgf/sgf_points.h"

#include <QHash>
#include <QPoint>
#include <QSet>

#include <vector>

namespace eklo::shared::reference {

class ReferencePreviewBoard {
public:
    ReferencePreviewBoard(int width, int height) : width_(width), height_(height) {}

    QHash<QPoint, QString> stones; // 0-based point -> "B" or "W"

    void play(const QString &point, const QString &color) {
        const auto p = sgf::point(point, width_, height_);
        if (!p || stones.contains(*p)) return;
        stones[*p] = color;
        const QString other = color == u"B" ? QStringLiteral("W") : QStringLiteral("B");
        for (const QPoint &n : sgf::neighbors(*p, width_, height_)) {
            if (stones.value(n) == other) take_if_dead(n);
        }
        take_if_dead(*p);
    }

private:
    void take_if_dead(const QPoint &start) {
        const QString color = stones.value(start);
        std::vector<QPoint> chain{start};
        QSet<QPoint> seen{start};
        for (size_t k = 0; k < chain.size(); ++k) {
            for (const QPoint &n : sgf::neighbors(chain[k], width_, height_)) {
                if (!stones.contains(n)) return;
                if (stones.value(n) == color && !seen.contains(n)) {
                    seen.insert(n);
                    chain.push_back(n);
                }
            }
        }
        for (const QPoint &q : chain) stones.remove(q);
    }

    int width_;
    int height_;
};

} // namespace eklo::shared::reference
