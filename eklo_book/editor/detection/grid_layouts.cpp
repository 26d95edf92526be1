/*
 * Repairs lists of diagram boxes by geometry alone, without looking at pixels. The passes share
 * one scheme: medians give a typical box size, split_columns yields two column positions, and
 * group_rows gathers rows where a pass needs them. Guards on box count and column distance hand
 * the list back when no grid shows. Otherwise boxes are narrowed, pruned, split or added, using
 * column edges and median sizes, and the result is put into reading order. Nothing but the logger
 * outlives a call, so a pass depends only on its arguments.
 */
#include "eklo_book/editor/detection/grid_layouts.h"

#include "eklo_book/editor/detection/box_geometry.h"
#include "eklo_core/logging.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>

namespace eklo::book {

namespace {

using detect::centre_x;
using detect::centre_y;
using detect::median;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.detection"));
    return logger;
}

// Boxes with zero or negative width or height would pull the medians down and add centres that
// stand for no diagram. Callers that bail out return their unfiltered input, so such boxes vanish
// only when a correction goes ahead.
Boxes positive(const Boxes &boxes) {
    Boxes out;
    for (const QRectF &b : boxes)
        if (b.width() > 0 && b.height() > 0) out.push_back(b);
    return out;
}

// The measure is passed as a pointer to a QRectF getter, so widths, heights and left edges share
// this code. A median keeps one merged or stray box from shifting the typical value.
double median_of(const Boxes &boxes, double (QRectF::*field)() const) {
    std::vector<double> v;
    for (const QRectF &b : boxes) v.push_back((b.*field)());
    return median(v);
}

// A box centred exactly on split counts as left, so each box lands in one list. If all centres are
// equal, right stays empty, which is why callers check the lists before taking medians of them.
struct Columns {
    double split = 0;
    Boxes left, right;
};

Columns split_columns(const Boxes &boxes) {
    Columns c;
    c.split = detect::column_split(boxes);
    for (const QRectF &b : boxes) (centre_x(b) <= c.split ? c.left : c.right).push_back(b);
    return c;
}

// Boxes in order of their centre y, each joining the first row whose mean centre is near.
std::vector<Boxes> group_rows(const Boxes &boxes, double tolerance) {
    Boxes sorted = boxes;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QRectF &a, const QRectF &b) { return centre_y(a) < centre_y(b); });
    std::vector<Boxes> rows;
    std::vector<double> sums;
    // Since boxes arrive from top to bottom, new rows are opened in that order too.
    for (const QRectF &b : sorted) {
        bool placed = false;
        for (size_t r = 0; r < rows.size(); ++r) {
            // The distance is taken to the running mean of the row, not to its last member, which
            // stops a chain of small steps from merging rows. With tolerance 110, centres 100 and
            // 190 share a row of mean 145; a centre at 260 is 115 away and opens a new row, though
            // it is only 70 below its neighbour.
            if (std::abs(centre_y(b) - sums[r] / static_cast<double>(rows[r].size())) <= tolerance) {
                rows[r].push_back(b);
                sums[r] += centre_y(b);
                placed = true;
                break;
            }
        }
        if (!placed) {
            rows.push_back({b});
            sums.push_back(centre_y(b));
        }
    }
    return rows;
}

// The row must not be empty, because its size is the divisor; group_rows creates a row only
// together with its first box.
double row_mean_centre(const Boxes &row) {
    double sum = 0;
    for (const QRectF &b : row) sum += centre_y(b);
    return sum / static_cast<double>(row.size());
}

} // namespace

// Centres 100, 102, 300 and 304 give (102 + 300) / 2 = 201, between the columns, when both columns
// hold equally many boxes. An empty list gives 0, and a single box gives its own centre, which
// puts that box on the left.
double detect::column_split(const Boxes &boxes) {
    std::vector<double> cs;
    for (const QRectF &b : boxes) cs.push_back(centre_x(b));
    std::sort(cs.begin(), cs.end());
    const size_t n = cs.size();
    if (n == 0) return 0;
    if (n == 1) return cs[0];
    return (cs[n / 2 - 1] + cs[n / 2]) / 2.0;
}

// Works in two stages: rows holding an over-tall box are rebuilt from standard cells, then one gap
// of about double pitch between row tops receives a new row. Two boxes per column and three rows
// are required as evidence of a grid. Repairs from the first stage are returned even when no row
// turns out to be missing.
Boxes _recover_regular_two_column_grid_rows(const Boxes &boxes, int max_diagrams) {
    if (boxes.size() < 4 || max_diagrams < 6 || max_diagrams % 2 != 0) return boxes;
    const double mw = median_of(boxes, &QRectF::width), mh = median_of(boxes, &QRectF::height);
    const Columns cols = split_columns(boxes);
    if (cols.left.size() < 2 || cols.right.size() < 2) return boxes;
    const double left_x = median_of(cols.left, &QRectF::x), right_x = median_of(cols.right, &QRectF::x);
    if (right_x - left_x < 0.75 * mw) return boxes;
    std::vector<Boxes> rows = group_rows(boxes, std::max(12.0, 0.55 * mh));
    if (rows.size() < 3) return boxes;

    Boxes repaired;
    std::vector<double> tops;
    for (const Boxes &row : rows) {
        std::vector<double> row_tops;
        double tallest = 0, shortest = 1e300;
        for (const QRectF &b : row) {
            row_tops.push_back(b.y());
            tallest = std::max(tallest, b.height());
            shortest = std::min(shortest, b.height());
        }
        const double spread = *std::max_element(row_tops.begin(), row_tops.end()) -
                              *std::min_element(row_tops.begin(), row_tops.end());
        // Both signs must show, uneven tops and uneven heights. With mh 200, tops 300 and 350 and
        // heights 250 and 200, the spread 50 exceeds 40 and 250 exceeds 1.18 * 200 = 236. The row
        // then takes the larger top, 350, which leaves out the extra strip above the taller box.
        const bool polluted = row.size() >= 2 && spread > 0.2 * mh && tallest > 1.18 * shortest;
        const double top = polluted ? *std::max_element(row_tops.begin(), row_tops.end()) : median(row_tops);
        tops.push_back(top);
        if (!polluted) {
            repaired.insert(repaired.end(), row.begin(), row.end());
            continue;
        }
        // A column receives a standard cell only if some box of the row is centred within 0.45
        // widths of it. The original boxes of such a row are not kept.
        for (const double column : {left_x, right_x}) {
            const double cc = column + mw / 2;
            const QRectF *nearest = nullptr;
            for (const QRectF &b : row)
                if (!nearest || std::abs(centre_x(b) - cc) < std::abs(centre_x(*nearest) - cc)) nearest = &b;
            if (nearest && std::abs(centre_x(*nearest) - cc) <= 0.45 * mw) repaired.emplace_back(column, top, mw, mh);
        }
    }
    Boxes result = _dedupe_diagram_boxes(repaired);

    std::vector<double> sorted_tops;
    // Rounding to a tenth of a pixel lets nearly equal tops collapse into one. The sort must
    // precede unique, which removes only adjacent duplicates.
    for (const double t : tops) sorted_tops.push_back(std::round(t * 10.0) / 10.0);
    std::sort(sorted_tops.begin(), sorted_tops.end());
    sorted_tops.erase(std::unique(sorted_tops.begin(), sorted_tops.end()), sorted_tops.end());
    if (sorted_tops.size() < 3) return _sort_diagram_boxes_reading_order(result);
    // The normal pitch is the smallest gap above 0.55 heights; smaller gaps are ignored, as they
    // are too short to separate two rows of diagrams. Without a usable gap there is nothing to
    // compare against, and only the repaired rows are returned.
    std::optional<double> normal;
    for (size_t i = 1; i < sorted_tops.size(); ++i) {
        const double gap = sorted_tops[i] - sorted_tops[i - 1];
        if (gap > 0.55 * mh && (!normal || gap < *normal)) normal = gap;
    }
    if (!normal) return _sort_diagram_boxes_reading_order(result);
    std::optional<double> missing;
    for (size_t i = 1; i < sorted_tops.size(); ++i) {
        const double gap = sorted_tops[i] - sorted_tops[i - 1];
        const double ratio = gap / *normal;
        // For tops 100, 400 and 1000 with height 250 the pitch is 300 and the second gap has ratio
        // 2, so a row is placed at 400 + 300 = 700. A gap of three pitches falls outside the range
        // and stays open. Only the first match is used.
        if (ratio >= 1.65 && ratio <= 2.45) {
            missing = sorted_tops[i - 1] + gap / 2;
            break;
        }
    }
    if (missing) {
        // The known tops are visited along with the missing one, so empty cells in existing rows
        // are filled as well. This happens only when a missing row was found.
        std::vector<double> all_tops = sorted_tops;
        all_tops.push_back(*missing);
        int inserted = 0;
        for (const double top : all_tops)
            for (const double column : {left_x, right_x}) {
                const QRectF cell(column, top, mw, mh);
                const bool covered = std::any_of(result.begin(), result.end(),
                                                 [&](const QRectF &b) { return _calculate_overlap(cell, b) > 0.35; });
                if (!covered) {
                    result.push_back(cell);
                    ++inserted;
                }
            }
        if (inserted > 0)
            log().info(QStringLiteral("[GRID_LAYOUT] Recovered %1 cell(s) in one missing internal two-column row")
                           .arg(inserted));
    }
    // Sorting before the cut means that boxes beyond max_diagrams are taken from the end of the
    // reading order, not from the cells appended last.
    result = _sort_diagram_boxes_reading_order(result);
    if (static_cast<int>(result.size()) > max_diagrams) result.resize(static_cast<size_t>(max_diagrams));
    return result;
}

// Narrows boxes wider than 1.25 median widths to a single column, keeping their top and height, so
// the number of boxes does not change. Column positions come from the regular boxes alone, because
// a merged box would distort them.
Boxes _normalize_exact_grid_outliers(const Boxes &boxes, int exact_count) {
    if (exact_count < 4 || exact_count % 2 != 0 || boxes.size() < 4) return boxes;
    const double mw = median_of(boxes, &QRectF::width);
    Boxes regular;
    for (const QRectF &b : boxes)
        if (b.width() <= 1.25 * mw) regular.push_back(b);
    if (regular.size() < 4) return boxes;
    const Columns cols = split_columns(regular);
    if (cols.left.empty() || cols.right.empty()) return boxes;
    const double left_x = median_of(cols.left, &QRectF::x), right_x = median_of(cols.right, &QRectF::x);
    if (right_x - left_x < 0.65 * mw) return boxes;
    Boxes result;
    for (const QRectF &b : boxes) {
        if (b.width() <= 1.25 * mw) {
            result.push_back(b);
            continue;
        }
        // With mw 200 and columns at x 50 and 300, a box from 50 to 500 has its centre at 275,
        // which is 125 from both column centres. The tie goes left, and the box becomes 50 to 250.
        const double dl = std::abs(centre_x(b) - (left_x + mw / 2)), dr = std::abs(centre_x(b) - (right_x + mw / 2));
        const double target = dl <= dr ? left_x : right_x;
        log().info(QStringLiteral("[EXACT_GRID] Cropped merged width %1 -> %2 at x=%3")
                       .arg(b.width(), 0, 'f', 1)
                       .arg(mw, 0, 'f', 1)
                       .arg(target, 0, 'f', 1));
        result.emplace_back(target, b.y(), mw, b.height());
    }
    return _sort_diagram_boxes_reading_order(result);
}

// Prunes crowded rows down to two boxes. The early exits return the input as it came, while a
// completed pass returns only boxes of positive size.
Boxes _normalize_exact_two_column_rows(const Boxes &input, int exact_count) {
    if (exact_count < 4 || exact_count % 2 != 0) return input;
    const Boxes boxes = positive(input);
    if (boxes.size() < 4) return input;
    const double mw = median_of(boxes, &QRectF::width), mh = median_of(boxes, &QRectF::height);
    const Columns cols = split_columns(boxes);
    if (cols.left.empty() || cols.right.empty()) return input;
    std::vector<double> lc, rc;
    for (const QRectF &b : cols.left) lc.push_back(centre_x(b));
    for (const QRectF &b : cols.right) rc.push_back(centre_x(b));
    const double left_c = median(lc), right_c = median(rc);
    if (right_c - left_c < 0.65 * mw) return input;
    Boxes result;
    int dropped = 0;
    for (const Boxes &row : group_rows(boxes, std::max(12.0, 0.55 * mh))) {
        // One or two boxes pass unchanged, even if both stand in the same column; this pass never
        // adds or moves a box.
        if (row.size() <= 2) {
            result.insert(result.end(), row.begin(), row.end());
            continue;
        }
        std::vector<const QRectF *> in_left, in_right;
        for (const QRectF &b : row)
            (std::abs(centre_x(b) - left_c) <= std::abs(centre_x(b) - right_c) ? in_left : in_right).push_back(&b);
        // The largest area wins, so a fragment loses to the fuller box. Equal areas are settled by
        // distance to the column centre, and a complete tie keeps the earlier box. The list must
        // not be empty, since the result would be null and is dereferenced below.
        const auto best_of = [](const std::vector<const QRectF *> &members, double column_centre) {
            const QRectF *best = nullptr;
            for (const QRectF *b : members) {
                if (!best) {
                    best = b;
                    continue;
                }
                const double area = b->width() * b->height(), best_area = best->width() * best->height();
                if (area > best_area || (area == best_area && std::abs(centre_x(*b) - column_centre) <
                                                                  std::abs(centre_x(*best) - column_centre)))
                    best = b;
            }
            return best;
        };
        Boxes kept;
        if (!in_left.empty() && !in_right.empty()) {
            kept.push_back(*best_of(in_left, left_c));
            kept.push_back(*best_of(in_right, right_c));
        } else {
            // All boxes lean to one column, so there is no left and right pair to choose and the
            // two largest stay. At least three boxes reach this point, which makes both index
            // reads valid.
            std::vector<const QRectF *> members;
            for (const QRectF &b : row) members.push_back(&b);
            std::stable_sort(members.begin(), members.end(), [](const QRectF *a, const QRectF *b) {
                return a->width() * a->height() > b->width() * b->height();
            });
            kept.push_back(*members[0]);
            kept.push_back(*members[1]);
        }
        // A copy of a kept box goes without being counted.
        for (const QRectF &b : row)
            if (std::find(kept.begin(), kept.end(), b) == kept.end()) ++dropped;
        result.insert(result.end(), kept.begin(), kept.end());
    }
    if (dropped > 0)
        log().info(QStringLiteral("[EXACT_GRID] Dropped %1 extra box(es) from a 2-column row").arg(dropped));
    return _sort_diagram_boxes_reading_order(result);
}

// Replaces a box that spans both columns by two standard cells. At least four regular boxes, two
// per column, must show where the columns are; the wide box itself gives no evidence for them.
Boxes _split_wide_two_column_grid_boxes(const Boxes &boxes) {
    if (boxes.size() < 5) return boxes;
    const double mw = median_of(boxes, &QRectF::width);
    Boxes regular;
    int wide = 0;
    // Widths between 1.3 and 1.65 medians fall into neither class: they do not shape the columns
    // and are not split.
    for (const QRectF &b : boxes) {
        if (b.width() <= 1.3 * mw) regular.push_back(b);
        if (b.width() >= 1.65 * mw) ++wide;
    }
    if (regular.size() < 4 || wide < 1) return boxes;
    const Columns cols = split_columns(regular);
    if (cols.left.size() < 2 || cols.right.size() < 2) return boxes;
    const double left_x = median_of(cols.left, &QRectF::x), right_x = median_of(cols.right, &QRectF::x);
    const double bw = median_of(regular, &QRectF::width), bh = median_of(regular, &QRectF::height);
    if (right_x - left_x < 0.75 * bw) return boxes;
    Boxes result;
    int split = 0;
    for (const QRectF &b : boxes) {
        if (b.width() < 1.65 * mw) {
            result.push_back(b);
            continue;
        }
        // With bw 200 and columns at 50 and 300, covering both means starting at 110 or less and
        // reaching at least 450. A box that is wide but shifted to one side fails this.
        const auto covers = [&](double column) {
            return b.x() <= column + 0.3 * bw && b.x() + b.width() >= column + 0.75 * bw;
        };
        const double ratio = b.height() / std::max(bh, 1.0);
        const double row_tolerance = std::max(10.0, 0.45 * bh);
        // A regular box at the same height shows that the row already has a diagram of its own,
        // and a new cell could land on top of it, so the wide box is then left whole.
        const bool beside_regular = std::any_of(regular.begin(), regular.end(), [&](const QRectF &r) {
            return r != b && std::abs(centre_y(r) - centre_y(b)) <= row_tolerance;
        });
        if (covers(left_x) && covers(right_x) && ratio >= 0.65 && ratio <= 1.35 && !beside_regular) {
            // Both cells take the median size and only the top of the wide box, so the space
            // between the columns belongs to neither.
            result.emplace_back(left_x, b.y(), bw, bh);
            result.emplace_back(right_x, b.y(), bw, bh);
            ++split;
        } else {
            result.push_back(b);
        }
    }
    if (split > 0)
        log().info(
            QStringLiteral("[GRID_LAYOUT] Split %1 merged double-width row(s) using two-column neighbours").arg(split));
    return _sort_diagram_boxes_reading_order(result);
}

// Adds cells only in rows that already hold a box, so a wholly empty row stays empty and the
// result can still be short of exact_count. With exact_count 6 and rows of 2, 2 and 1 boxes, the
// sixth cell goes beside the lone box.
Boxes _complete_exact_grid_layout(const Boxes &input, int exact_count, double overlap_threshold) {
    if (exact_count < 4 || exact_count % 2 != 0) return input;
    const Boxes boxes = positive(input);
    if (boxes.size() < 4 || static_cast<int>(boxes.size()) >= exact_count) return input;
    const double mw = median_of(boxes, &QRectF::width), mh = median_of(boxes, &QRectF::height);
    const Columns cols = split_columns(boxes);
    if (cols.left.empty() || cols.right.empty()) return input;
    const double left_x = median_of(cols.left, &QRectF::x), right_x = median_of(cols.right, &QRectF::x);
    if (std::abs(right_x - left_x) < 0.65 * mw) return input;
    std::vector<Boxes> rows = group_rows(boxes, std::max(12.0, 0.42 * mh));
    if (rows.size() < 2) return input;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Boxes &a, const Boxes &b) { return row_mean_centre(a) < row_mean_centre(b); });
    const size_t grid_rows = static_cast<size_t>(exact_count / 2);
    // Surplus rows at the bottom are dropped as places to fill, but their boxes remain in list and
    // still count towards exact_count.
    if (rows.size() > grid_rows) rows.resize(grid_rows);
    Boxes list = boxes;
    for (const Boxes &row : rows) {
        std::vector<double> tops;
        for (const QRectF &b : row) tops.push_back(b.y());
        const double top = median(tops);
        for (const double column : {left_x, right_x}) {
            const QRectF cell(column, top, mw, mh);
            // Testing against the growing list, not the original boxes, keeps a new cell from
            // overlapping one added earlier beyond the threshold.
            const bool blocked = std::any_of(list.begin(), list.end(), [&](const QRectF &b) {
                return _calculate_overlap(cell, b) > overlap_threshold;
            });
            if (blocked) continue;
            list.push_back(cell);
            log().info(QStringLiteral("[EXACT_GRID] Filled missing 2x%1 cell: x=%2 y=%3 w=%4 h=%5")
                           .arg(grid_rows)
                           .arg(cell.x(), 0, 'f', 1)
                           .arg(cell.y(), 0, 'f', 1)
                           .arg(cell.width(), 0, 'f', 1)
                           .arg(cell.height(), 0, 'f', 1));
            // Filling runs from the top row down, left before right, and stops at the expected
            // count, so upper gaps take precedence over lower ones.
            if (static_cast<int>(list.size()) >= exact_count) {
                Boxes sorted = _sort_diagram_boxes_reading_order(list);
                sorted.resize(static_cast<size_t>(exact_count));
                return sorted;
            }
        }
    }
    Boxes sorted = _sort_diagram_boxes_reading_order(list);
    if (static_cast<int>(sorted.size()) > exact_count) sorted.resize(static_cast<size_t>(exact_count));
    return sorted;
}

} // namespace eklo::book
