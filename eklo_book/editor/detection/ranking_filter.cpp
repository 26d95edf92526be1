/*
 * Turns the raw candidates of a page into its final board boxes in reading order. Candidates are
 * scored and selected, pieces give way to whole boards, and a recognised regular layout may
 * replace that selection outright. The boxes are then fitted to their grids, held to the size
 * limits, split, freed of overlaps and completed to regular rows. An exact count steers the
 * normalising and completing steps, while up-to mode ends by dropping boxes without board lines.
 * The order matters, since completion works on cleaned boxes and the boxes it adds are refined and
 * checked afterwards.
 */
#include "eklo_book/editor/detection/ranking_filter.h"

#include "eklo_book/editor/detection/box_geometry.h"
#include "eklo_book/editor/detection/candidate_detectors.h"
#include "eklo_book/editor/detection/candidate_selection.h"
#include "eklo_book/editor/detection/edge_stones.h"
#include "eklo_book/editor/detection/grid_layouts.h"
#include "eklo_book/editor/detection/grid_refinement.h"
#include "eklo_book/editor/detection/text_layout_hints.h"
#include "eklo_core/logging.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace eklo::book {

namespace {

using detect::centre_x;
using detect::median;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.detection"));
    return logger;
}

// The aggressive boxes stand in two columns of equal boards (the columns may differ in length).
bool aggressive_two_columns(const Boxes &boxes) {
    std::vector<double> ws, hs;
    for (const QRectF &b : boxes) {
        ws.push_back(b.width());
        hs.push_back(b.height());
    }
    // Each box must stay within 28 percent of the median in both directions: at a median width of
    // 100, widths from 72 to 128 pass, and one box outside rejects the whole layout.
    const double mw = std::max(median(ws), 1.0), mh = std::max(median(hs), 1.0);
    for (const QRectF &b : boxes)
        if (b.width() < 0.72 * mw || b.width() > 1.28 * mw || b.height() < 0.72 * mh || b.height() > 1.28 * mh)
            return false;
    const double split = detect::column_split(boxes);
    std::vector<double> left, right;
    for (const QRectF &b : boxes) (centre_x(b) <= split ? left : right).push_back(centre_x(b));
    // The size tests come first, so no median is taken of an empty column. At a median width of
    // 100, column centres at 60 and 140 pass with a gap of 80, while 60 and 130 do not.
    return left.size() >= 2 && right.size() >= 2 && median(right) - median(left) >= 0.8 * median(ws);
}

// A selected box that is a piece of a board (its lines broken by stones and labels) gives way to
// the best plausible candidate that holds it and no other selected box: the whole board.
Boxes whole_boards_for_pieces(const Boxes &selected, const ScoredCandidates &scored, double min_score) {
    // The copy is edited while it is walked, so later pieces are compared with boards already put
    // in place by earlier rounds.
    Boxes out = selected;
    const auto area_of = [](const QRectF &b) { return std::max(b.width() * b.height(), 1.0); };
    for (size_t i = 0; i < out.size(); ++i) {
        const QRectF piece = out[i];
        const double piece_area = area_of(piece);
        const ScoredCandidate *best = nullptr;
        std::vector<size_t> best_held;
        for (const ScoredCandidate &c : scored) {
            if (!_is_reasonable_candidate(&c, min_score)) continue;
            const QRectF box = c.box();
            const double area = box.width() * box.height();
            // The area must clearly exceed the piece, which rules out the piece itself and near
            // copies of it. For a piece of 100 by 50 a candidate needs more than 5750 in area and
            // must cover at least 4500 of the piece.
            if (area <= piece_area * 1.15) continue;
            const QRectF common = box.intersected(piece);
            if (common.width() * common.height() < 0.9 * piece_area) continue;
            // Every selected box it holds must be a piece too: mostly inside it ...
            std::vector<size_t> held{i};
            // Index i stays first in the held list, and the erasing below relies on that.
            double held_area = piece_area;
            bool pieces = true;
            for (size_t j = 0; j < out.size() && pieces; ++j) {
                // The centre decides whether a selected box is held. A held box with less than 80
                // percent of its area inside disqualifies the candidate, because it is a board of
                // its own rather than a fragment.
                if (j == i || !box.contains(out[j].center())) continue;
                const QRectF inside = box.intersected(out[j]);
                pieces = inside.width() * inside.height() >= 0.8 * area_of(out[j]);
                held.push_back(j);
                held_area += area_of(out[j]);
            }
            // ... and the pieces hang together: each touches or overlaps another, in one chain.
            std::vector<bool> reached(held.size(), false);
            reached[0] = true;
            // Spreads from the first piece until a pass reaches nothing new. If A touches B and B
            // touches C, all three are reached even though A and C are apart. A piece held alone
            // passes at once.
            for (bool grew = true; grew && pieces;) {
                grew = false;
                for (size_t a = 0; a < held.size(); ++a)
                    for (size_t b = 0; b < held.size(); ++b)
                        if (reached[a] && !reached[b] && !apart(out[held[a]], out[held[b]])) reached[b] = grew = true;
            }
            pieces = pieces && std::all_of(reached.begin(), reached.end(), [](bool r) { return r; });
            // The board may be at most three times as large as its pieces together: pieces of 5000
            // and 4000 allow up to 27000. Without the cap a small fragment could be swapped for a
            // box round much of the page.
            if (!pieces || area > 3.0 * held_area) continue;
            // On equal scores the candidate earlier in the list stays. The held indices are saved
            // with it, and they remain valid because nothing is erased until the search is over.
            if (!best || c.score > best->score) {
                best = &c;
                best_held = held;
            }
        }
        if (!best) continue;
        log().debug(QStringLiteral("[DIAGRAM_DETECTION] %1 piece(s) taken into the whole board %2,%3 %4x%5")
                        .arg(best_held.size())
                        .arg(best->x)
                        .arg(best->y)
                        .arg(best->w)
                        .arg(best->h));
        out[i] = best->box();
        // Erasing from the highest index down keeps the remaining indices right. Position i is
        // left out of the sort because its box was replaced, not removed.
        std::sort(best_held.begin() + 1, best_held.end(), std::greater<>());
        for (size_t k = 1; k < best_held.size(); ++k) {
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(best_held[k]));
            // Follows the replaced board as boxes before it vanish, so that the loop neither skips
            // nor repeats one. With i at 3 and 5 and 1 also held, erasing 5 changes nothing and
            // erasing 1 moves i to 2.
            if (best_held[k] < i) --i;
        }
    }
    return out;
}

// A box holds a board when long lines run across all of it both ways: in each third of its width
// at least three horizontal lines cross that third, and in each third of its height three
// vertical ones. Outlines found in the noise of a scan, boxes that span the gap between two
// boards, and the cells that grid completion guesses in up-to mode can stand over blank paper or
// text: they are not boards. Dark ink counts whole: the adaptive mask keeps only the rim of a
// black stone, and on a dense board of hairlines, where white stones cover the lines between,
// the lines then ran through too few stones to cross a third.
bool holds_board_lines(const cv::Mat &gray, const QRectF &box) {
    const cv::Rect r = cv::Rect(static_cast<int>(box.x()), static_cast<int>(box.y()), static_cast<int>(box.width()),
                                static_cast<int>(box.height())) &
                       cv::Rect(0, 0, gray.cols, gray.rows);
    // A box wholly off the image is clipped to nothing and fails here. From 12 pixels on, each
    // third is at least 4 pixels across.
    if (r.width < 12 || r.height < 12) return false;
    cv::Mat ink = detect::ink_mask(gray(r).clone(), 15, 8);
    ink.setTo(255, gray(r) < 96);
    // Thickened across their run, the lines of a page turned by a degree or two stay unbroken.
    cv::Mat thick_h, thick_v;
    cv::dilate(ink, thick_h, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 5)));
    cv::dilate(ink, thick_v, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 1)));
    for (int k = 0; k < 3; ++k) {
        const int x0 = k * r.width / 3, x1 = (k + 1) * r.width / 3;
        const int y0 = k * r.height / 3, y1 = (k + 1) * r.height / 3;
        const int sw = x1 - x0, sh = y1 - y0;
        // For a box 100 pixels wide the first third is 33 wide, the opening length 13 and the row
        // threshold 13.2. Judging thirds separately means that lines on one side cannot vouch for
        // a blank other side.
        const cv::Mat h = detect::open_horizontal(thick_h.colRange(x0, x1).clone(), std::max(3, sw * 2 / 5));
        const cv::Mat v = detect::open_vertical(thick_v.rowRange(y0, y1).clone(), std::max(3, sh * 2 / 5));
        if (detect::band_centers(detect::row_counts(h), 0.4 * sw).size() < 3 ||
            detect::band_centers(detect::column_counts(v), 0.4 * sh).size() < 3)
            return false;
    }
    return true;
}

} // namespace

Boxes _smart_filter_candidates(const Candidates &candidates, double img_w, double img_h, double min_width,
                               double min_height, double max_width, double max_height, int max_diagrams,
                               double min_score, double overlap_threshold, bool exact_count_enabled, int exact_count,
                               double min_distance, const cv::Mat &gray, double scale, const TextHints &text_hints) {
    // No candidates means no boxes, even when an exact count is asked for: completion needs boxes
    // to start from.
    if (candidates.empty()) return {};
    const double s = scale > 0 ? scale : 1.0;
    Candidates unique;
    // Repeats are dropped before scoring, and the first of equal candidates keeps its place.
    for (const Candidate &c : candidates)
        if (std::find(unique.begin(), unique.end(), c) == unique.end()) unique.push_back(c);
    ScoredCandidates scored;
    for (const Candidate &c : unique) {
        if (c.w < min_width || c.h < min_height) continue;
        scored.push_back({c.x, c.y, c.w, c.h,
                          _calculate_go_diagram_score(c.x, c.y, c.w, c.h, c.source, img_w, img_h, min_width, min_height,
                                                      gray, scale),
                          c.source});
    }
    sort_by_score(scored);
    // The full scored list is passed along with the selection, because the whole board may be a
    // candidate that the selection left out.
    Boxes boxes = whole_boards_for_pieces(_smart_selection_strategy(scored, max_diagrams, min_score, overlap_threshold,
                                                                    exact_count_enabled, exact_count, min_distance),
                                          scored, min_score);

    // Holds the boxes of a recognised layout. Once filled, it shuts out the aggressive layout
    // below and spares its boxes the first refinement, the splitting of merged boxes and the
    // growth to edge stones.
    Boxes protected_boxes;
    Boxes vertical;
    for (const ScoredCandidate &c : scored)
        if (c.source == source_tag::VERTICAL_GRID_CLUSTER && _is_reasonable_candidate(&c, min_score))
            vertical.push_back(c.box());
    // Three vertical-grid boxes are enough whatever the exact count is, and they replace the
    // selection entirely. Boards still missing are left to the completion steps further down.
    if (exact_count_enabled && vertical.size() >= 3) {
        boxes = vertical;
        protected_boxes = vertical;
        log().info(
            QStringLiteral("[DIAGRAM_DETECTION] Using %1 vertical-grid candidates directly for single-column layout")
                .arg(vertical.size()));
    }

    Boxes aggressive;
    for (const ScoredCandidate &c : scored)
        if (c.source == source_tag::AGGRESSIVE) aggressive.push_back(c.box());
    // Duplicates go first, so the count tested below is of distinct boxes.
    aggressive = _trim_grid_candidates_below_task_numbers(_dedupe_diagram_boxes(aggressive), text_hints, min_height,
                                                          scale);
    const int limit = exact_count_enabled ? exact_count : max_diagrams;
    const int n_aggressive = static_cast<int>(aggressive.size());
    // With an exact count of 8, four to eight boxes qualify. In up-to mode the number must equal
    // the maximum and the maximum be at least 6, so a partly found layout never overrides the
    // selection there.
    if ((exact_count_enabled || (max_diagrams >= 6 && n_aggressive == max_diagrams)) && protected_boxes.empty() &&
        n_aggressive >= 4 && n_aggressive <= limit) {
        try {
            if (aggressive_two_columns(aggressive)) {
                boxes = aggressive;
                protected_boxes = aggressive;
                log().info(
                    QStringLiteral("[DIAGRAM_DETECTION] Using %1 aggressive lattice candidates directly for regular "
                                   "two-column layout")
                        .arg(aggressive.size()));
            }
        } catch (const std::exception &e) {
            // An exception from the layout test costs only this shortcut: the boxes selected
            // earlier stay in use.
            log().debug(QStringLiteral("[DIAGRAM_DETECTION] Could not validate aggressive lattice layout: %1")
                            .arg(QString::fromUtf8(e.what())));
        }
    }

    for (QRectF &b : boxes) {
        const bool kept = std::any_of(protected_boxes.begin(), protected_boxes.end(),
                                      [&](const QRectF &p) { return detect::same_box(b, p, 1.0); });
        if (!kept)
            b = _refine_candidate_to_grid_bounds(gray, b, scale, min_width, min_height, max_width, max_height, img_w,
                                                 img_h);
    }
    if (!protected_boxes.empty()) {
        log().info(QStringLiteral("[DIAGRAM_DETECTION] Keeping %1 structured grid boxes without contour expansion")
                       .arg(boxes.size()));
    } else {
        // Splitting comes before the growth to edge stones so that each separated board is grown
        // by itself.
        boxes = _split_merged_vertical_diagram_boxes(gray, boxes, scale, min_width, min_height);
        boxes = _expand_final_boxes_to_edge_stones(gray, boxes, scale, img_w, img_h);
    }
    boxes = _dedupe_diagram_boxes(boxes);

    // The lower limits never fall under one pixel and the upper ones never under the lower: a
    // minimum of 50 and a maximum of 40 at scale 2 give 100 for both.
    const double wmin = std::max(1.0, min_width * s), hmin = std::max(1.0, min_height * s);
    const double wmax = std::max(wmin, max_width * s), hmax = std::max(hmin, max_height * s);
    Boxes sized;
    for (const QRectF &b : boxes) {
        if (b.width() >= wmin && b.width() <= wmax && b.height() >= hmin && b.height() <= hmax) {
            sized.push_back(b);
        } else if (core::logging_level() <= core::LogLevel::Debug) {
            log().debug(
                QStringLiteral("[DIAGRAM_DETECTION] Dropped refined box outside size limits: %1x%2, limits %3x%4-%5x%6")
                    .arg(b.width(), 0, 'f', 1)
                    .arg(b.height(), 0, 'f', 1)
                    .arg(wmin, 0, 'f', 1)
                    .arg(hmin, 0, 'f', 1)
                    .arg(wmax, 0, 'f', 1)
                    .arg(hmax, 0, 'f', 1));
        }
    }
    // Boxes of the wrong size are gone by now, so they cannot distort the columns and rows that
    // the layout steps below work from.
    boxes = _dedupe_diagram_boxes(sized);
    boxes = _split_wide_two_column_grid_boxes(boxes);
    boxes = _resolve_final_box_overlaps(boxes, min_width, min_height, scale);
    boxes = _recover_regular_two_column_grid_rows(boxes, max_diagrams);
    if (exact_count_enabled) {
        boxes = _normalize_exact_grid_outliers(boxes, exact_count);
        // Overlaps are resolved again because the normalising step before it may have changed the
        // boxes.
        boxes = _resolve_final_box_overlaps(boxes, min_width, min_height, scale);
        boxes = _normalize_exact_two_column_rows(boxes, exact_count);
    }
    // Kept so that the refinement below can tell boxes that were added or moved by completion from
    // those already fitted to the image.
    const Boxes before_completion = boxes;
    const int n = static_cast<int>(boxes.size());
    if (exact_count_enabled && n < exact_count) {
        const Boxes completed = _complete_exact_grid_layout(boxes, exact_count, overlap_threshold);
        if (completed.size() > boxes.size()) {
            log().info(QStringLiteral("[EXACT_GRID] Completed after refinement: %1/%2 -> %3/%2")
                           .arg(n)
                           .arg(exact_count)
                           .arg(completed.size()));
            boxes = _normalize_exact_two_column_rows(_dedupe_diagram_boxes(completed), exact_count);
        }
    } else if (max_diagrams % 2 == 0 && max_diagrams >= 4 && max_diagrams <= 12 && n < max_diagrams) {
        // Up-to mode tries this only for an even maximum from 4 to 12, as the layout has two
        // boards to a row. The result is taken only if it has more boxes than before.
        const Boxes completed = _complete_exact_grid_layout(boxes, max_diagrams, overlap_threshold);
        if (completed.size() > boxes.size()) {
            log().info(QStringLiteral("[GRID_LAYOUT] Completed observed 2-column rows in up-to mode: %1/%2 -> %3/%2")
                           .arg(n)
                           .arg(max_diagrams)
                           .arg(completed.size()));
            boxes = _normalize_exact_two_column_rows(_dedupe_diagram_boxes(completed), max_diagrams);
        }
    }
    if (!gray.empty() && !boxes.empty()) {
        std::vector<double> ws, hs;
        for (const QRectF &b : boxes) {
            ws.push_back(b.width());
            hs.push_back(b.height());
        }
        // Taken once before the loop, so that boxes refined in it do not shift the limits for the
        // ones after them.
        const double mw = median(ws), mh = median(hs);
        for (QRectF &b : boxes) {
            const bool was_there = std::any_of(
                before_completion.begin(), before_completion.end(), [&](const QRectF &o) {
                    const double left = std::max(b.x(), o.x()), top = std::max(b.y(), o.y());
                    const double right = std::min(b.right(), o.right()), bottom = std::min(b.bottom(), o.bottom());
                    const double inter = (right > left && bottom > top) ? (right - left) * (bottom - top) : 0.0;
                    const double uni = std::max(1.0, b.width() * b.height() + o.width() * o.height() - inter);
                    // Two boxes of 100 by 100 shifted sideways by 5 share 9500 of 10500, about
                    // 0.905, and count as the same. Shifted by 6 they reach only 0.887, and the
                    // box is refined again.
                    return inter / uni >= 0.9;
                });
            if (!was_there || b.width() > 1.28 * mw || b.height() > 1.28 * mh)
                b = _refine_candidate_to_grid_bounds(gray, b, scale, min_width, min_height, max_width, max_height,
                                                     img_w, img_h);
        }
        // Refinement can bring two boxes onto the same grid, so duplicates are removed once more.
        boxes = _dedupe_diagram_boxes(boxes);
        if (exact_count_enabled) boxes = _normalize_exact_two_column_rows(boxes, exact_count);
    }
    boxes = _resolve_final_box_overlaps(boxes, min_width, min_height, scale);
    // Runs after completion, whose added cells may lie over blank paper. With an exact count the
    // boxes are kept even without visible lines, and without an image there is nothing to check.
    if (!exact_count_enabled && !gray.empty()) {
        const auto blank = [&](const QRectF &b) { return !holds_board_lines(gray, b); };
        boxes.erase(std::remove_if(boxes.begin(), boxes.end(), blank), boxes.end());
    }
    if (exact_count_enabled && static_cast<int>(boxes.size()) < exact_count) {
        // The dedupe and overlap steps since the last completion may have lowered the count again.
        // Boxes added here are not refined against the image, and the result may still fall short
        // of the exact count.
        const Boxes completed = _complete_exact_grid_layout(boxes, exact_count, overlap_threshold);
        if (completed.size() > boxes.size())
            boxes = _resolve_final_box_overlaps(
                _normalize_exact_two_column_rows(_dedupe_diagram_boxes(completed), exact_count), min_width, min_height,
                scale);
    }
    // Sorting comes last because the steps above add, replace and erase boxes without regard to
    // reading order.
    return _sort_diagram_boxes_reading_order(boxes);
}

} // namespace eklo::book
