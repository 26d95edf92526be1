/*
 * Rates board candidates by shape, size, position, source and ink, then picks the boxes that go
 * on. A score is a plain sum of bonuses and penalties, and the later thresholds are compared with
 * that sum. Selection walks the candidates from the highest score down and holds each against the
 * boxes already taken, so an early pick can shut out later ones. When an exact count is asked for
 * and the greedy pick falls short, a second search starts afresh from the full list and loosens
 * its tests stage by stage. State passes through arguments and return values; the logger is the
 * one shared object.
 */
#include "eklo_book/editor/detection/candidate_selection.h"

#include "eklo_book/editor/detection/box_geometry.h"
#include "eklo_book/editor/detection/grid_layouts.h"
#include "eklo_core/logging.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <numbers>
#include <optional>

namespace eklo::book {

// Two boxes with a clear gap between them, as between two printed boards; pieces of one board
// (line runs or crossing clusters broken by stones) overlap or touch.
bool apart(const QRectF &a, const QRectF &b) {
    // Negative when the boxes overlap on that axis, zero when they touch.
    const double gap_x = std::max(a.left(), b.left()) - std::min(a.right(), b.right());
    const double gap_y = std::max(a.top(), b.top()) - std::min(a.bottom(), b.bottom());
    // The gap must be at least 8% of the shortest side of either box, and no less than 8 pixels:
    // two boxes 250 pixels square need 20. A gap on one axis is enough, so boxes side by side
    // count as apart although their rows overlap.
    const double least = std::max(8.0, 0.08 * std::min({a.width(), a.height(), b.width(), b.height()}));
    return std::max(gap_x, gap_y) >= least;
}

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.detection"));
    return logger;
}

// Trust in each detector, as a share of the score. A source not listed here still gets 0.5, so a
// new detector needs its own line to count for more.
double source_weight(const QString &source) {
    using namespace source_tag;
    if (source == GRID_LINES) return 2.2;
    if (source == LONG_GRID_RUN) return 1.6;
    if (source == VERTICAL_GRID_CLUSTER) return 4.2;
    if (source == LATTICE_CLUSTERS) return 2.6;
    if (source == ADAPTIVE) return 1.0;
    if (source == MULTI_THRESH) return 0.8;
    if (source == EDGES) return 1.2;
    if (source == VERTICAL_SPLIT) return 1.5;
    if (source == HORIZONTAL_SPLIT) return 1.4;
    return 0.5;
}

// Two plausible, clearly smaller candidates with their centre inside `parent`, apart from each
// other: the parent is an outline around several boards.
bool contains_compact_alternatives(const ScoredCandidates &scored, size_t parent_index, double min_score) {
    const ScoredCandidate &p = scored[parent_index];
    const double parent_area = std::max(p.w * p.h, 1.0);
    std::vector<QRectF> children;
    for (size_t i = 0; i < scored.size(); ++i) {
        if (i == parent_index) continue;
        const ScoredCandidate &c = scored[i];
        // Children may score a little lower than a selectable candidate: with a `min_score` of 1.5
        // they need 1.2.
        if (!_is_reasonable_candidate(&c, 0.8 * min_score)) continue;
        // A child nearly as large as the parent is another reading of the same outline, not one
        // board among several. For a parent of 400 x 200 the limit is 62400 square pixels, so a
        // half of 190 x 200 counts.
        if (std::max(c.w * c.h, 1.0) >= 0.78 * parent_area) continue;
        const double cx = c.x + c.w / 2, cy = c.y + c.h / 2;
        if (cx < p.x || cx > p.x + p.w || cy < p.y || cy > p.y + p.h) continue;
        // Boxes found from grid lines or lattice crossings count whatever the parent scores; those
        // of other sources must come within one point of it.
        if (c.source == source_tag::GRID_LINES || c.source == source_tag::LATTICE_CLUSTERS ||
            c.score >= p.score - 1.0) {
            const QRectF box = c.box();
            // Several detectors can report the same board, so children that overlap prove nothing;
            // one pair with a clear gap settles it.
            for (const QRectF &other : children)
                if (apart(box, other)) return true;
            children.push_back(box);
        }
    }
    return false;
}

// A candidate lying mostly inside a chosen box is a piece of that board.
bool inside_chosen(const QRectF &box, const Boxes &chosen) {
    // The share is taken of the tested box, not of the chosen one, so the test is one-sided: a 100
    // x 100 box inside a 200 x 200 choice is rejected, while the large box tested against the
    // small one covers just 25% and passes.
    const double area = std::max(box.width() * box.height(), 1.0);
    for (const QRectF &c : chosen) {
        const double iw = std::min(box.right(), c.right()) - std::max(box.left(), c.left());
        const double ih = std::min(box.bottom(), c.bottom()) - std::max(box.top(), c.top());
        if (iw > 0 && ih > 0 && iw * ih >= 0.8 * area) return true;
    }
    return false;
}

} // namespace

void sort_by_score(ScoredCandidates &scored) {
    // Equal scores keep their input order, so the same input gives the same selection.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const ScoredCandidate &a, const ScoredCandidate &b) { return a.score > b.score; });
}

double _calculate_go_diagram_score(double x, double y, double w, double h, const QString &source, double img_w,
                                   double img_h, double min_width, double min_height, const cv::Mat &gray,
                                   double scale) {
    Q_UNUSED(scale);
    double score = 0;
    const double shortest = std::min(w, h);
    const double page_short = std::min(img_w, img_h);
    const double aspect = h > 0 ? w / h : 0.0;
    if (w >= min_width && h >= min_height) score += 2;
    // Full marks go to a shortest side between 15% and 45% of the page's short side, with the
    // lower end raised to the larger minimum size. On a page 1000 pixels wide with minimums of 100
    // the range is 150 to 450; a side of 75 earns 2 * 75 / 150 = 1, and one of 900 earns 2 * 450 /
    // 900 = 1.
    const double ideal_min = std::max(0.15 * page_short, std::max(min_width, min_height));
    const double ideal_max = 0.45 * page_short;
    if (ideal_min <= shortest && shortest <= ideal_max) score += 3;
    else if (shortest < ideal_min) score += 2 * shortest / ideal_min;
    else score += 2 * ideal_max / shortest;
    // Wide boxes are treated more gently than tall ones: an aspect of 2 still gains 0.2, while 0.5
    // loses 0.6. Beyond the limits of the next test the penalties add up, so 0.4 loses 2.1 in all.
    if (aspect >= 0.8 && aspect <= 1.25) score += 2;
    else if (aspect >= 0.6 && aspect <= 1.6) score += 1;
    else if (aspect > 1.6 && aspect <= 4.5) score += 0.2;
    else score -= 0.6;
    if (aspect < 0.45 || aspect > 5.5) score -= 1.5;
    const double margin = 0.05 * page_short;
    const double cx = x + w / 2, cy = y + h / 2;
    if (margin <= cx && cx <= img_w - margin && margin <= cy && cy <= img_h - margin) score += 1;
    score += source_weight(source);
    if (source != source_tag::GRID_LINES) {
        // These two penalties add up: a box of exactly the minimum width loses 1.25. Grid-line
        // candidates are exempt.
        if (w < 1.25 * min_width || h < 1.25 * min_height) score -= 0.5;
        if (w < 1.05 * min_width || h < 1.05 * min_height) score -= 0.75;
    }
    if (aspect >= 0.9 && aspect <= 1.1 && shortest >= 0.8 * ideal_min && shortest <= 1.2 * ideal_max &&
        w >= 1.1 * min_width && h >= 1.1 * min_height)
        score += 1;
    if (!gray.empty() && gray.type() == CV_8UC1) {
        try {
            // Clamping keeps the region inside the image, since OpenCV throws on a rectangle that
            // reaches outside it.
            const int x0 = std::clamp(detect::iround(x), 0, gray.cols),
                      y0 = std::clamp(detect::iround(y), 0, gray.rows);
            const int x1 = std::clamp(detect::iround(x + w), 0, gray.cols),
                      y1 = std::clamp(detect::iround(y + h), 0, gray.rows);
            if (x1 - x0 > 8 && y1 - y0 > 8) {
                cv::Mat roi = gray(cv::Rect(x0, y0, x1 - x0, y1 - y0)), blurred, ink;
                cv::GaussianBlur(roi, blurred, cv::Size(5, 5), 0);
                cv::adaptiveThreshold(blurred, ink, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV, 11, 2);
                const double density = static_cast<double>(cv::countNonZero(ink)) / static_cast<double>(ink.total());
                // Ink share of the box: below 8% costs a full point, above it the gain grows to a
                // cap of 1.5 at 38%. A density of 0.20 gives 5 * 0.12 = 0.6.
                if (density < 0.08) score -= 1.0;
                else score += std::min(1.5, 5 * (density - 0.08));
            }
        } catch (const cv::Exception &) {
            // the score goes on without the ink term
        }
    }
    return score;
}

bool _is_reasonable_candidate(const ScoredCandidate *c, double min_score) {
    // The size test comes before the division below, so a zero height never reaches it.
    if (!c || c->score < min_score || c->w <= 0 || c->h <= 0) return false;
    const double aspect = c->w / c->h;
    return aspect >= 0.45 && aspect <= 5.5;
}

Boxes _smart_selection_strategy(const ScoredCandidates &scored, int max_diagrams, double min_score,
                                double overlap_threshold, bool exact_count_enabled, int exact_count,
                                double min_distance) {
    if (scored.empty()) return {};
    Boxes selected;
    std::optional<size_t> first;
    // The first box must reach 1.5 even when `min_score` is lower. `scored` has to arrive sorted,
    // because the first match is taken as the best.
    for (size_t i = 0; i < scored.size(); ++i) {
        if (_is_reasonable_candidate(&scored[i], std::max(min_score, 1.5)) &&
            !contains_compact_alternatives(scored, i, min_score)) {
            first = i;
            selected.push_back(scored[i].box());
            break;
        }
    }
    // In exact-count mode this stays false, so the walk covers the whole list and the result is
    // cut to the count afterwards.
    const auto full = [&] { return !exact_count_enabled && static_cast<int>(selected.size()) >= max_diagrams; };
    if (!full()) {
        for (size_t i = 0; i < scored.size(); ++i) {
            if (first && i == *first) continue;
            if (!_is_reasonable_candidate(&scored[i], min_score) || contains_compact_alternatives(scored, i, min_score))
                continue;
            const QRectF box = scored[i].box();
            bool rejected = inside_chosen(box, selected);
            for (const QRectF &s : selected) {
                // A `min_distance` of zero or less switches the distance test off here.
                if (_calculate_overlap(box, s) > overlap_threshold ||
                    (min_distance > 0 && _calculate_distance(box, s) < min_distance)) {
                    rejected = true;
                    break;
                }
            }
            if (rejected) continue;
            selected.push_back(box);
            if (full()) break;
        }
    }
    if (!exact_count_enabled) return selected;
    if (static_cast<int>(selected.size()) >= exact_count) {
        // Boxes were added in score order, so the cut drops the weakest. The clamp keeps a
        // negative count from turning into a huge size.
        selected.resize(static_cast<size_t>(std::max(0, exact_count)));
        return selected;
    }
    // The boxes in `selected` are dropped here; the search chooses again from all candidates.
    return _find_exact_count_diagrams(scored, exact_count, min_score, overlap_threshold, min_distance);
}

Boxes _find_exact_count_diagrams(const ScoredCandidates &input, int exact_count, double min_score,
                                 double overlap_threshold, double min_distance) {
    // Works on a sorted copy, so the caller's order does not matter.
    ScoredCandidates scored = input;
    sort_by_score(scored);
    Boxes chosen;
    const auto enough = [&] { return static_cast<int>(chosen.size()) >= exact_count; };
    const auto progress = [&] { return QStringLiteral("%1/%2").arg(chosen.size()).arg(exact_count); };

    for (const ScoredCandidate &c : scored) {
        if (enough()) break;
        if (c.score < min_score || !_is_reasonable_candidate(&c, min_score)) continue;
        const QRectF box = c.box();
        const bool rejected = inside_chosen(box, chosen) ||
                              std::any_of(chosen.begin(), chosen.end(), [&](const QRectF &f) {
                                  return _calculate_overlap(box, f) > overlap_threshold ||
                                         _calculate_distance(box, f) < min_distance;
                              });
        if (!rejected) chosen.push_back(box);
    }
    if (!enough()) {
        log().info(QStringLiteral("[EXACT_COUNT] Found only %1, relaxing constraints...").arg(progress()));
        // The second stage takes 60% of the score, allows twice the overlap and drops the distance
        // and inside tests. With 1.5 and 0.25 the limits become 0.9 and 0.5.
        const double relaxed = 0.6 * min_score;
        for (const ScoredCandidate &c : scored) {
            if (enough()) break;
            if (c.score < relaxed || !_is_reasonable_candidate(&c, relaxed)) continue;
            const QRectF box = c.box();
            // The list is walked again from the top, so this also skips the boxes chosen earlier,
            // whose corners match exactly.
            const bool near_corner = std::any_of(chosen.begin(), chosen.end(), [&](const QRectF &f) {
                return std::abs(box.x() - f.x()) < 5 && std::abs(box.y() - f.y()) < 5;
            });
            if (near_corner) continue;
            const bool rejected = std::any_of(chosen.begin(), chosen.end(), [&](const QRectF &f) {
                return _calculate_overlap(box, f) > 2 * overlap_threshold;
            });
            if (rejected) continue;
            chosen.push_back(box);
            log().info(QStringLiteral("[EXACT_COUNT] Added diagram %1 with relaxed constraints").arg(progress()));
        }
    }
    if (!enough()) {
        log().info(QStringLiteral("[EXACT_COUNT] Still only %1, trying aggressive search...").arg(progress()));
        // The last walk goes down to 30% of the score and has no overlap test; a top-left corner
        // within 10 pixels of a chosen one on both axes is what still rejects a box.
        const double lowest = 0.3 * min_score;
        for (const ScoredCandidate &c : scored) {
            if (enough()) break;
            if (c.score < lowest || !_is_reasonable_candidate(&c, lowest)) continue;
            const QRectF box = c.box();
            const bool near_corner = std::any_of(chosen.begin(), chosen.end(), [&](const QRectF &f) {
                return std::abs(box.x() - f.x()) < 10 && std::abs(box.y() - f.y()) < 10;
            });
            if (near_corner) continue;
            chosen.push_back(box);
            log().info(QStringLiteral("[EXACT_COUNT] Added diagram %1 with aggressive search").arg(progress()));
        }
    }
    if (!enough()) {
        const Boxes completed = _complete_exact_grid_layout(chosen, exact_count, overlap_threshold);
        // The completed layout replaces the choice only when it holds more boxes; otherwise the
        // boxes found so far stand.
        if (completed.size() > chosen.size()) {
            log().info(QStringLiteral("[EXACT_GRID] Completed exact layout: %1/%2 -> %3/%2")
                           .arg(chosen.size())
                           .arg(exact_count)
                           .arg(completed.size()));
            chosen = completed;
        }
    }
    log().info(QStringLiteral("[EXACT_COUNT] Final result: %1 diagrams found").arg(progress()));
    // The three walks stop at the count, so the layout step is what can bring a surplus to cut.
    if (static_cast<int>(chosen.size()) > exact_count) chosen.resize(static_cast<size_t>(std::max(0, exact_count)));
    return chosen;
}

} // namespace eklo::book
