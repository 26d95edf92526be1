/*
 * Cleans up the diagram boxes found on a page image: drops duplicates, adds a margin, cuts
 * overlapping boxes apart and puts them in reading order. Overlap is measured by shared area and
 * closeness by the distance between centres. `_dedupe_diagram_boxes` and
 * `_resolve_final_box_overlaps` hand their result to `_sort_diagram_boxes_reading_order`, while
 * `_expand_diagram_boxes` keeps the order it was given. Expanding can make neighbours overlap,
 * which `_resolve_final_box_overlaps` is able to undo. No boxes are kept between calls.
 */
#include "eklo_book/editor/detection/box_geometry.h"

#include "eklo_core/logging.h"

#include <algorithm>
#include <numeric>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.detection"));
    return logger;
}

QString box_text(const QRectF &b) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
}

double intersection_area(const QRectF &a, const QRectF &b) {
    const double left = std::max(a.x(), b.x()), top = std::max(a.y(), b.y());
    const double right = std::min(a.x() + a.width(), b.x() + b.width());
    const double bottom = std::min(a.y() + a.height(), b.y() + b.height());
    // Boxes that only share an edge count as not overlapping, as do boxes with a negative width or
    // height.
    if (left >= right || top >= bottom) return 0.0;
    return (right - left) * (bottom - top);
}

} // namespace

// Shared area over joint area, from 0 to 1. Two 100 x 100 boxes shifted by 10 share 9000 of 11000,
// about 0.82.
double _calculate_overlap(const QRectF &a, const QRectF &b) {
    const double inter = intersection_area(a, b);
    if (inter <= 0) return 0.0;
    const double uni = a.width() * a.height() + b.width() * b.height() - inter;
    return uni > 0 ? inter / uni : 0.0;
}

double _calculate_distance(const QRectF &a, const QRectF &b) {
    return std::hypot(detect::centre_x(a) - detect::centre_x(b), detect::centre_y(a) - detect::centre_y(b));
}

// Groups the boxes into rows, then orders the rows from top to bottom and each row from left to
// right. A plain sort by y would let a few pixels of skew shuffle the boxes of one row.
Boxes _sort_diagram_boxes_reading_order(const Boxes &boxes) {
    if (boxes.empty()) return {};
    std::vector<double> heights;
    for (const QRectF &b : boxes)
        if (b.height() > 0) heights.push_back(b.height());
    // Boxes 100 high may sit 45 off the row's mean centre; for boxes 20 high, 0.45 gives only 9,
    // so the floor of 12 applies.
    const double tolerance = std::max(12.0, 0.45 * detect::median(heights));

    std::vector<size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), 0);
    // The grouping below depends on the order in which boxes arrive, so they are taken from the
    // top down.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const double ca = detect::centre_y(boxes[a]), cb = detect::centre_y(boxes[b]);
        if (ca != cb) return ca < cb;
        return boxes[a].x() < boxes[b].x();
    });

    struct RowOfBoxes {
        std::vector<size_t> members;
        double sum_cy = 0, top = 0, bottom = 0;
        // Never divides by zero, because a row is created with its first member.
        double mean() const { return sum_cy / static_cast<double>(members.size()); }
    };
    std::vector<RowOfBoxes> rows;
    for (const size_t i : order) {
        const QRectF &b = boxes[i];
        const double cy = detect::centre_y(b);
        RowOfBoxes *target = nullptr;
        // The first row that fits takes the box, even if a later row would be nearer.
        for (RowOfBoxes &row : rows) {
            if (std::abs(cy - row.mean()) <= tolerance) {
                target = &row;
                break;
            }
            // Catches boxes of unequal height. With two boxes at 0-100 and one at 0-300, the
            // tolerance is 45 and the tall box's centre is 100 away, but it covers the whole row
            // height of 100, above the 65 needed, and joins.
            const double overlap = std::min(b.y() + b.height(), row.bottom) - std::max(b.y(), row.top);
            if (overlap >= 0.65 * std::min(b.height(), row.bottom - row.top)) {
                target = &row;
                break;
            }
        }
        if (!target) {
            rows.push_back(RowOfBoxes{{i}, cy, b.y(), b.y() + b.height()});
            continue;
        }
        target->members.push_back(i);
        // The row's mean and extent move with each new member, so later boxes are compared with
        // the grown row.
        target->sum_cy += cy;
        target->top = std::min(target->top, b.y());
        target->bottom = std::max(target->bottom, b.y() + b.height());
    }
    // Means shift as boxes join, so the order in which the rows were created may no longer run
    // from top to bottom.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RowOfBoxes &a, const RowOfBoxes &b) { return a.mean() < b.mean(); });
    Boxes result;
    result.reserve(boxes.size());
    for (RowOfBoxes &row : rows) {
        std::stable_sort(row.members.begin(), row.members.end(),
                         [&](size_t a, size_t b) { return detect::centre_x(boxes[a]) < detect::centre_x(boxes[b]); });
        for (const size_t i : row.members) result.push_back(boxes[i]);
    }
    return result;
}

Boxes _dedupe_diagram_boxes(const Boxes &boxes) {
    if (boxes.empty()) return boxes;
    const auto area = [](const QRectF &b) { return std::max(0.0, b.width()) * std::max(0.0, b.height()); };
    Boxes sorted = boxes;
    // Larger boxes go first, so the larger of two duplicates is the one kept; with equal areas it
    // is the one that came first in the input.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QRectF &a, const QRectF &b) { return area(a) > area(b); });
    Boxes kept;
    for (const QRectF &b : sorted) {
        // Also keeps empty boxes out of `kept`, which the divisions by width and height below rely
        // on.
        if (b.width() <= 0 || b.height() <= 0) continue;
        const QRectF *duplicate_of = nullptr;
        for (const QRectF &k : kept) {
            if (_calculate_overlap(b, k) >= 0.72) {
                duplicate_of = &k;
                break;
            }
            // Catches near copies that the area test misses: two 100 x 100 boxes shifted by 17
            // overlap by only 0.71, but their centres are within the limit of 18.
            const double near = std::max(8.0, 0.18 * std::min({b.width(), b.height(), k.width(), k.height()}));
            // The sizes must agree too, so a 60 x 60 box centred in a 100 x 100 one is not taken
            // for its duplicate (0.6 is below 0.72).
            const bool similar = std::min(b.width() / k.width(), k.width() / b.width()) >= 0.72 &&
                                 std::min(b.height() / k.height(), k.height() / b.height()) >= 0.72;
            if (similar && _calculate_distance(b, k) <= near) {
                duplicate_of = &k;
                break;
            }
        }
        if (duplicate_of) {
            if (core::logging_level() <= core::LogLevel::Debug)
                log().debug(QStringLiteral("[DIAGRAM_DETECTION] Dropped duplicate box %1 near %2")
                                .arg(box_text(b), box_text(*duplicate_of)));
            continue;
        }
        kept.push_back(b);
    }
    return _sort_diagram_boxes_reading_order(kept);
}

Boxes _expand_diagram_boxes(const Boxes &boxes, double margin_px, const QSize &image_size) {
    // The margin is rounded to whole pixels; if it is not finite or not above zero, the boxes come
    // back as they are, without clipping to the image.
    const double margin = std::isfinite(margin_px) ? detect::round_even(margin_px) : 0.0;
    if (margin <= 0 || boxes.empty()) return boxes;
    Boxes result;
    result.reserve(boxes.size());
    for (const QRectF &b : boxes) {
        double x = b.x() - margin, y = b.y() - margin;
        double w = b.width() + 2 * margin, h = b.height() + 2 * margin;
        if (image_size.isValid() && !image_size.isEmpty()) {
            // The far edges must be taken before x and y are clamped. With x 5, width 100 and
            // margin 10, x becomes -5 and the right edge 115; clamping x to 0 first would push
            // that edge to 120.
            const double right = std::min<double>(image_size.width(), x + w);
            const double bottom = std::min<double>(image_size.height(), y + h);
            x = std::max(0.0, x);
            y = std::max(0.0, y);
            // A box lying wholly off the image still gets a size of at least 1.
            w = std::max(1.0, right - x);
            h = std::max(1.0, bottom - y);
        }
        result.emplace_back(x, y, w, h);
    }
    return result;
}

// Each pass takes the pair with the largest shared area and shortens one of the two, or drops one
// if neither can be shortened enough. The minimum sizes are given before scaling and are
// multiplied by `scale` here; a scale of zero or less counts as 1.
Boxes _resolve_final_box_overlaps(const Boxes &input, double min_width, double min_height, double scale) {
    if (input.size() < 2) return input;
    Boxes boxes;
    for (const QRectF &b : input)
        if (b.width() > 0 && b.height() > 0) boxes.push_back(b);
    if (boxes.size() < 2) return boxes;
    const double s = scale > 0 ? scale : 1.0;
    const double min_w = std::max(1.0, min_width * s), min_h = std::max(1.0, min_height * s);
    // The space left between separated boxes is 2% of the smaller minimum side, held between 1 and
    // 3 pixels; a minimum of 100 gives 2.
    const double gap = std::max(1.0, std::min(3.0, 0.02 * std::min(min_w, min_h)));
    // Aligning a pair further down can create a new overlap with a third box, so the number of
    // passes is capped (10 for five boxes). The loop stops there even if an overlap remains.
    const size_t passes = std::max<size_t>(1, 2 * boxes.size());

    for (size_t pass = 0; pass < passes; ++pass) {
        std::vector<double> ws, hs;
        for (const QRectF &b : boxes) {
            ws.push_back(b.width());
            hs.push_back(b.height());
        }
        // Taken again on each pass, because cuts and drops change the sizes.
        const double mw = detect::median(ws), mh = detect::median(hs);
        // How far a box is from the page's typical size: 120 x 100 against medians of 100 x 100
        // gives 0.2.
        const auto deviation = [&](const QRectF &b) {
            return std::abs(b.width() - mw) / std::max(mw, 1.0) + std::abs(b.height() - mh) / std::max(mh, 1.0);
        };
        double best = 0;
        size_t bi = 0, bj = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const double inter = intersection_area(boxes[i], boxes[j]);
                if (inter > best) {
                    best = inter;
                    bi = i;
                    bj = j;
                }
            }
        if (best <= 0) break;
        const QRectF first = boxes[bi], second = boxes[bj];
        // The cut runs across the axis on which the centres lie further apart; a tie counts as
        // side by side.
        const bool horizontal = std::abs(detect::centre_x(first) - detect::centre_x(second)) >=
                                std::abs(detect::centre_y(first) - detect::centre_y(second));
        // `low` is the left (or top) box, `high` the right (or bottom) one.
        bool first_is_low;
        if (horizontal) first_is_low = detect::centre_x(first) <= detect::centre_x(second);
        else first_is_low = detect::centre_y(first) <= detect::centre_y(second);
        const size_t low_i = first_is_low ? bi : bj, high_i = first_is_low ? bj : bi;
        const QRectF low = boxes[low_i], high = boxes[high_i];
        // Two alternatives are prepared: end the low box before the high one, or start the high
        // box after the low one. With x 0 and 90, widths of 100 and a gap of 2, the first leaves
        // the low box 88 wide and the second starts the high box at 102, also 88 wide.
        QRectF a_low = low, b_high = high;
        if (horizontal) {
            a_low.setWidth(high.x() - gap - low.x());
            const double nx = low.x() + low.width() + gap;
            b_high = QRectF(nx, high.y(), high.x() + high.width() - nx, high.height());
        } else {
            a_low.setHeight(high.y() - gap - low.y());
            const double ny = low.y() + low.height() + gap;
            b_high = QRectF(high.x(), ny, high.width(), high.y() + high.height() - ny);
        }
        const auto valid = [&](const QRectF &b) { return b.width() >= min_w && b.height() >= min_h; };
        const bool a_ok = valid(a_low), b_ok = valid(b_high);
        if (!a_ok && !b_ok) {
            // The box less like the rest goes; on a tie it is the first of the pair. Erasing
            // shifts the indexes, so the next pass searches for its pair anew.
            const size_t drop = deviation(second) > deviation(first) ? bj : bi;
            log().info(QStringLiteral("[DIAGRAM_DETECTION] Dropped overlapping final box %1; no safe disjoint boundary")
                           .arg(box_text(boxes[drop])));
            boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(drop));
            continue;
        }
        // Each cost covers both boxes as they would stand after that cut. The 0 for a cut that is
        // not valid is never compared, since the choice below checks validity first.
        const double cost_a = a_ok ? deviation(a_low) + deviation(high) : 0;
        const double cost_b = b_ok ? deviation(low) + deviation(b_high) : 0;
        QRectF new_low = low, new_high = high;
        if (a_ok && (!b_ok || cost_a <= cost_b)) new_low = a_low;
        else new_high = b_high;
        // A pair that differs much in the other dimension is aligned on the box that fits the layout.
        if (horizontal) {
            const double taller = std::max(new_low.height(), new_high.height());
            const double shorter = std::min(new_low.height(), new_high.height());
            // With a median height of 100, boxes 100 and 140 high whose tops differ by 30 meet
            // both limits, and the 140 one takes the top and height of the other.
            if (taller >= 1.3 * shorter && std::abs(new_low.y() - new_high.y()) >= 0.12 * mh) {
                const bool trust_low = std::abs(new_low.height() - mh) <= std::abs(new_high.height() - mh);
                QRectF &other = trust_low ? new_high : new_low;
                const QRectF &trusted = trust_low ? new_low : new_high;
                // setY moves the top edge and keeps the bottom, which changes the height, so the
                // height has to be set after it. The same goes for setX and setWidth below.
                other.setY(trusted.y());
                other.setHeight(trusted.height());
            }
        } else {
            const double wider = std::max(new_low.width(), new_high.width());
            const double narrower = std::min(new_low.width(), new_high.width());
            if (wider >= 1.3 * narrower && std::abs(new_low.x() - new_high.x()) >= 0.12 * mw) {
                const bool trust_low = std::abs(new_low.width() - mw) <= std::abs(new_high.width() - mw);
                QRectF &other = trust_low ? new_high : new_low;
                const QRectF &trusted = trust_low ? new_low : new_high;
                other.setX(trusted.x());
                other.setWidth(trusted.width());
            }
        }
        // Written back to the places they came from, so the remaining boxes keep their indexes.
        boxes[low_i] = new_low;
        boxes[high_i] = new_high;
        if (core::logging_level() <= core::LogLevel::Debug)
            log().debug(
                QStringLiteral("[DIAGRAM_DETECTION] Separated overlapping final boxes %1 and %2").arg(bi).arg(bj));
    }
    return _sort_diagram_boxes_reading_order(boxes);
}

} // namespace eklo::book
