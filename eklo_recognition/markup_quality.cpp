/*
 * Checks a page's boxes against its boards and picks out those that can be saved unasked.
 * audit_markup compares in page pixels, leaves its verdict in the items and returns the page's
 * warnings. automatic_safe_items reads that verdict from the preview, so an item without one
 * counts as unverified. Duplicates have to be marked before the audit, as both steps pass over
 * them.
 */
#include "eklo_recognition/markup_quality.h"

#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/markup_duplicates.h"

#include <QVariantMap>

namespace eklo::recognition {

namespace {
double area(const QRectF &r) { return r.isEmpty() ? 0 : r.width() * r.height(); }
QString label_of(const QVariantMap &item) {
    const QVariant p = item.value(QStringLiteral("position"));
    return p.isValid() && !p.isNull() ? p.toString() : item.value(QStringLiteral("link_id")).toString();
}
} // namespace

QStringList audit_markup(const cv::Mat &grey, QVariantList &items, double scale,
                         const std::optional<std::vector<GridRegion>> &regions) {
    QStringList page_warnings;
    std::vector<QRectF> boxes(static_cast<size_t>(items.size()));
    std::vector<bool> region_used(regions ? regions->size() : 0, false);
    for (qsizetype i = 0; i < items.size(); ++i) {
        QVariantMap item = items[i].toMap();
        QStringList warnings;
        bool verified = false;
        const QRectF pt = item_box(item);
        const QRectF px(pt.x() * scale, pt.y() * scale, pt.width() * scale, pt.height() * scale);
        // Kept even for items skipped below, so that boxes and items share their indices in the
        // overlap pass.
        boxes[static_cast<size_t>(i)] = px;
        if (item.contains(QStringLiteral("duplicate_of")) || px.isEmpty()) {
            items[i] = item;
            continue;
        }
        // An empty list still counts as given: each box checked is then warned of holding no
        // board. Only nullopt leads to measuring inside the box.
        if (regions) {
            int inside = 0, cut = 0;
            for (size_t r = 0; r < regions->size(); ++r) {
                const QRectF rb = (*regions)[r].box;
                const double inter = area(px.intersected(rb));
                if (inter <= 0) continue;
                // For a region of 40000 square pixels, a shared area from 38800 up counts as whole
                // and from 4000 up as cut; less is ignored and leaves the region unused.
                if (inter >= 0.97 * area(rb)) {
                    ++inside;
                    region_used[r] = true;
                } else if (inter >= 0.1 * area(rb)) {
                    ++cut;
                    region_used[r] = true;
                }
            }
            if (cut) warnings << QStringLiteral("box cuts a board grid");
            if (!inside && !cut) warnings << QStringLiteral("no board grid inside the box");
            if (inside > 1) warnings << QStringLiteral("box holds %1 boards").arg(inside);
            verified = inside == 1 && !cut;
        } else if (!grey.empty()) {
            const cv::Rect r = cv::Rect(static_cast<int>(px.x()), static_cast<int>(px.y()),
                                        static_cast<int>(px.width()), static_cast<int>(px.height())) &
                               cv::Rect(0, 0, grey.cols, grey.rows);
            // A box wholly off the page clips to nothing, and the detector is not run on it.
            const GridInfo g = r.empty() ? GridInfo() : GridDetector().detect_grid(grey(r));
            verified = !g.empty() && g.columns() >= 3 && g.rows() >= 3;
            if (!verified) warnings << QStringLiteral("no board grid inside the box");
        }
        // With neither regions nor an image the item ends up unverified without a warning.
        item.insert(QStringLiteral("grid_verified"), verified);
        item.insert(QStringLiteral("warnings"), warnings);
        for (const QString &w : warnings) page_warnings << QStringLiteral("Box %1: %2").arg(label_of(item), w);
        items[i] = item;
    }
    for (qsizetype i = 0; i < items.size(); ++i)
        for (qsizetype j = i + 1; j < items.size(); ++j) {
            const QVariantMap a = items[i].toMap(), b = items[j].toMap();
            if (a.contains(QStringLiteral("duplicate_of")) || b.contains(QStringLiteral("duplicate_of"))) continue;
            // An overlap is told to the page only: the items' own warnings and grid_verified stay
            // as set above.
            if (box_iou(boxes[static_cast<size_t>(i)], boxes[static_cast<size_t>(j)]) > 0.1)
                page_warnings << QStringLiteral("Boxes %1 and %2 overlap").arg(label_of(a), label_of(b));
        }
    if (regions)
        for (size_t r = 0; r < regions->size(); ++r)
            if (!region_used[r]) {
                const QRectF rb = (*regions)[r].box;
                // Back to points, as the boxes are given: a region at 300 pixels with a scale of 2
                // is reported at 150.
                page_warnings << QStringLiteral("Board at (%1, %2) has no box")
                                     .arg(qRound(rb.x() / scale))
                                     .arg(qRound(rb.y() / scale));
            }
    return page_warnings;
}

QVariantList automatic_safe_items(const QVariantMap &preview, bool overwrite_saved) {
    QVariantList out;
    // A preview without this key counts as clean, since a missing value gives an empty list.
    const bool page_clean = preview.value(QStringLiteral("quality_issues")).toList().isEmpty();
    for (const QVariant &v : preview.value(QStringLiteral("items")).toList()) {
        const QVariantMap item = v.toMap();
        if (item.contains(QStringLiteral("duplicate_of"))) continue;
        const bool verified = item.value(QStringLiteral("grid_verified")).toBool();
        const bool own_warnings = !item.value(QStringLiteral("warnings")).toList().isEmpty();
        const QString kind = item.value(QStringLiteral("kind")).toString();
        // A new box also waits for a page without issues; a changed stored box needs
        // overwrite_saved but is held back only by its own verdict and warnings. Items of other
        // kinds are never taken.
        if (kind == u"missing") {
            if (verified && page_clean && !own_warnings) out << item;
        } else if (overwrite_saved && kind == u"existing" && item.value(QStringLiteral("changed")).toBool()) {
            if (verified && !own_warnings) out << item;
        }
    }
    return out;
}

} // namespace eklo::recognition
