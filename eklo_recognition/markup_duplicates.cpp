/*
 * Marks a stored box as a duplicate when most of it lies in another stored box, as large or
 * larger, round the same board. The mark names the other item's link_id.
 */
#include "eklo_recognition/markup_duplicates.h"

#include <QVariantMap>

namespace eklo::recognition {

QRectF item_box(const QVariantMap &item) {
    QVariantList v = item.value(QStringLiteral("proposed")).toList();
    if (v.size() < 4) v = item.value(QStringLiteral("stored")).toList();
    if (v.size() < 4) return {};
    // The corners may come in any order: area() would count negative sides as nothing.
    return QRectF(QPointF(v[0].toDouble(), v[1].toDouble()), QPointF(v[2].toDouble(), v[3].toDouble())).normalized();
}

namespace {
double area(const QRectF &r) { return r.isEmpty() ? 0 : r.width() * r.height(); }
bool holds(const QRectF &frame, const QRectF &board) {
    return area(board) > 0 && area(frame.intersected(board)) >= 0.6 * area(board);
}
} // namespace

int mark_redundant_frames(QVariantList &items, const std::vector<QRectF> &boxes) {
    int marked = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        QVariantMap a = items[i].toMap();
        // Only items with a stored box take part, yet the box compared is the proposed one where
        // there is one.
        if (a.contains(QStringLiteral("duplicate_of")) || a.value(QStringLiteral("stored")).toList().size() < 4)
            continue;
        const QRectF ra = item_box(a);
        for (qsizetype j = 0; j < items.size() && !a.contains(QStringLiteral("duplicate_of")); ++j) {
            if (i == j) continue;
            const QVariantMap b = items[j].toMap();
            if (b.contains(QStringLiteral("duplicate_of")) || b.value(QStringLiteral("stored")).toList().size() < 4)
                continue;
            const QRectF rb = item_box(b);
            if (area(ra) > area(rb) || area(ra.intersected(rb)) < 0.8 * area(ra)) continue;
            // With equal areas at 0 and 1, item 0 skips the pair and item 1 is marked on its turn,
            // so the two never mark each other.
            if (area(ra) == area(rb) && i < j) continue; // of two equal frames the first owns
            // Without detected boards the overlap alone decides.
            const bool same_board = boxes.empty() || std::any_of(boxes.begin(), boxes.end(), [&](const QRectF &d) {
                                        return holds(ra, d) && holds(rb, d);
                                    });
            if (!same_board) continue;
            a.insert(QStringLiteral("duplicate_of"), b.value(QStringLiteral("link_id")));
            // Written back at once, since later rounds read the list again and must not take a
            // marked item as owner.
            items[i] = a;
            ++marked;
        }
    }
    return marked;
}

} // namespace eklo::recognition
