/*
 * Proposes boxes that may hold board diagrams in a grey page image, using several independent
 * heuristics. The line-based detectors isolate long horizontal and vertical strokes, work out
 * where they repeat or cross, and accept a region once enough of them support it. The
 * contour-based ones take the bounding boxes of connected ink and filter them by size and
 * proportion, and the split ones cut elongated outlines where little ink is found. Size limits
 * arrive in page units with `s` pixels per unit, while the returned boxes are in pixels and carry
 * a source tag. Detectors pass nothing to one another, and overlapping or repeated boxes remain in
 * their results.
 */
#include "eklo_book/editor/detection/candidate_detectors.h"

#include "eklo_core/logging.h"
#include "eklo_shared/vision/hough_lines.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <numbers>
#include <set>
#include <tuple>

namespace eklo::book {

namespace {

using detect::ifloor;
using detect::iround;
using detect::median;

// The logger is built on the first call rather than at program start, and later calls return the
// same object.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.detection"));
    return logger;
}

// Tested before a message is put together, so the string formatting inside the contour loops costs
// nothing at quieter levels.
bool debug_on() { return core::logging_level() <= core::LogLevel::Debug; }

// Sides below 1 are raised to 1, because OpenCV needs a non-empty kernel. A side of 1 leaves that
// direction untouched, which is what the one-directional openings below rely on.
cv::Mat rect_kernel(int w, int h) {
    return cv::getStructuringElement(cv::MORPH_RECT, cv::Size(std::max(1, w), std::max(1, h)));
}

// Softens single-pixel noise before thresholding or edge detection. Sigma 0 makes OpenCV derive
// the blur strength from the 3x3 kernel, and the result goes into a new matrix so the page stays
// unchanged.
cv::Mat blurred(const cv::Mat &gray) {
    cv::Mat out;
    cv::GaussianBlur(gray, out, cv::Size(3, 3), 0);
    return out;
}

// Outermost outlines only, so a connected grid gives one contour instead of one for each cell. The
// clone keeps the caller's mask intact whatever findContours does with its input.
std::vector<std::vector<cv::Point>> external_contours(const cv::Mat &mask) {
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    return contours;
}

// Limits in whole pixels, both ends inclusive: the detectors reject a box only when it is strictly
// below a minimum or strictly above a maximum.
struct PixelLimits {
    int min_w, min_h, max_w, max_h;
};

// Maxima at least 1, or (`at_least_minimum`) at least the minima.
PixelLimits pixel_limits(double s, double min_width, double min_height, double max_width, double max_height,
                         bool at_least_minimum) {
    // With s = 2, a minimum of 40.3 units becomes 81 px. If the maximum is 30 units it becomes 60
    // px, which `at_least_minimum` raises to 81 so that the range is not empty; without the flag
    // it stays 60 and no width can pass.
    PixelLimits l;
    l.min_w = std::max(1, iround(min_width * s));
    l.min_h = std::max(1, iround(min_height * s));
    l.max_w = std::max(at_least_minimum ? l.min_w : 1, iround(max_width * s));
    l.max_h = std::max(at_least_minimum ? l.min_h : 1, iround(max_height * s));
    return l;
}

// Takes corners with x1 and y1 exclusive and cuts them to the matrix. A region wholly outside
// gives an empty rectangle, so callers test for that before using it as a view, since OpenCV
// throws on views beyond the matrix.
cv::Rect clip(const cv::Mat &m, int x0, int y0, int x1, int y1) {
    x0 = std::clamp(x0, 0, m.cols);
    x1 = std::clamp(x1, 0, m.cols);
    y0 = std::clamp(y0, 0, m.rows);
    y1 = std::clamp(y1, 0, m.rows);
    return cv::Rect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

// Runs of qualifying indexes (two more than 2 apart start a new run).
int count_runs(const std::vector<int> &counts, int threshold) {
    // The far negative start value makes the first qualifying index open a run. For qualifying
    // indexes 4, 5, 7 and 10 the result is 2: 5 and 7 continue the run, while 10 lies 3 beyond 7.
    int runs = 0, last = -1000;
    for (int i = 0; i < static_cast<int>(counts.size()); ++i) {
        if (counts[static_cast<size_t>(i)] < threshold) continue;
        if (i - last > 2) ++runs;
        last = i;
    }
    return runs;
}

// Typical spacing of ascending line positions. Gaps of 1 or 2 px count as parts of one thick
// stroke and are left out: 10, 12, 30, 50, 69 gives the gaps 18, 20, 19 and a step of 19. Without
// a usable gap the result is 0, which the caller rejects through its minimum step.
double median_step(const std::vector<int> &lines) {
    std::vector<double> gaps;
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i] - lines[i - 1] > 2) gaps.push_back(lines[i] - lines[i - 1]);
    return gaps.empty() ? 0.0 : median(gaps);
}

// `tolerance` is a share of the step: with a step of 20 and 0.45, gaps from 11 to 29 count. The
// gap left by a missed line is about twice the step and therefore does not count.
int regular_gaps(const std::vector<int> &lines, double step, double tolerance) {
    int n = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const int g = lines[i] - lines[i - 1];
        if (g > 2 && std::abs(g - step) <= tolerance * step) ++n;
    }
    return n;
}

} // namespace

// Ink becomes 255 and paper 0. Each pixel is compared with the weighted mean of its own
// neighbourhood less `constant`, so uneven paper tone matters little: with a mean of 200 and a
// constant of 5, a pixel of 190 is ink and one of 198 is not. OpenCV demands an 8-bit
// single-channel image and an odd `block` above 1.
cv::Mat detect::ink_mask(const cv::Mat &gray, int block, double constant) {
    cv::Mat mask;
    cv::adaptiveThreshold(gray, mask, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV, block, constant);
    return mask;
}

// Horizontal runs shorter than `length` vanish and longer ones keep their full extent, because the
// erosion is undone by the dilation wherever something survived. Most letter strokes drop out this
// way while grid lines remain.
cv::Mat detect::open_horizontal(const cv::Mat &mask, int length) {
    cv::Mat out;
    cv::morphologyEx(mask, out, cv::MORPH_OPEN, rect_kernel(length, 1));
    return out;
}

// The same along columns: with a length of 12, an 11 px stroke disappears and a 30 px stroke stays
// 30 px long.
cv::Mat detect::open_vertical(const cv::Mat &mask, int length) {
    cv::Mat out;
    cv::morphologyEx(mask, out, cv::MORPH_OPEN, rect_kernel(1, length));
    return out;
}

// Indexes are relative to the matrix passed in, so for a view of a box index 0 is the top row of
// the box, not of the page.
std::vector<int> detect::row_counts(const cv::Mat &mask) {
    std::vector<int> counts(static_cast<size_t>(mask.rows), 0);
    for (int r = 0; r < mask.rows; ++r) counts[static_cast<size_t>(r)] = cv::countNonZero(mask.row(r));
    return counts;
}

std::vector<int> detect::column_counts(const cv::Mat &mask) {
    std::vector<int> counts(static_cast<size_t>(mask.cols), 0);
    // cv::reduce does not accept an empty matrix; a mask without rows gives a zero for each of its
    // columns.
    if (mask.empty()) return counts;
    cv::Mat sums;
    // The comparison turns any non-zero value into 255, so dividing the sum by 255 gives a pixel
    // count. Summing into 32-bit integers keeps tall columns from saturating.
    cv::reduce(mask > 0, sums, 0, cv::REDUCE_SUM, CV_32S);
    for (int c = 0; c < mask.cols; ++c) counts[static_cast<size_t>(c)] = sums.at<int>(0, c) / 255;
    return counts;
}

// Turns a projection profile into line positions, one for each band of indexes that reach
// `threshold`. With a `max_gap` of 2, the qualifying indexes 10, 11, 12 and 20 give the centres 11
// and 20.
std::vector<int> detect::band_centers(const std::vector<int> &counts, double threshold, int max_gap) {
    std::vector<int> centres;
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(counts.size()); ++i) {
        if (counts[static_cast<size_t>(i)] < threshold) continue;
        // The band closes when the next qualifying index is too far away. Its centre is the
        // midpoint of its ends, not weighted by the counts.
        if (first >= 0 && i - last > max_gap) {
            centres.push_back(iround((first + last) / 2.0));
            first = -1;
        }
        if (first < 0) first = i;
        last = i;
    }
    // The last band has no later index to close it, so it is stored here.
    if (first >= 0) centres.push_back(iround((first + last) / 2.0));
    return centres;
}

// Finds boards whose grid is largely visible: long strokes in both directions are merged into one
// mask, its connected parts become boxes, and each box must then show five separate lines each
// way.
Candidates _detect_with_grid_lines(const cv::Mat &gray, double s, double min_width, double min_height, double max_width,
                                   double max_height) {
    Candidates out;
    if (gray.empty()) return out;
    const int W = gray.cols, H = gray.rows, S = std::min(W, H);
    const PixelLimits lim = pixel_limits(s, min_width, min_height, max_width, max_height, false);
    const cv::Mat ink = detect::ink_mask(blurred(gray), 15, 5);
    // The required stroke length is the largest of a fixed floor, a share of the smallest board
    // side and a share of the page. With min_w = 90 and S = 1000 the three values are 12, 31 and
    // 15, so 31 px are needed.
    const int lh = std::max({12, ifloor(0.35 * lim.min_w), ifloor(0.015 * S)});
    const int lv = std::max({10, ifloor(0.45 * lim.min_h), ifloor(0.012 * S)});
    const cv::Mat hmask = detect::open_horizontal(ink, lh), vmask = detect::open_vertical(ink, lv);
    cv::Mat lines = hmask | vmask, closed;
    // Closing bridges the small breaks where the openings removed parts of lines, and the dilation
    // after it joins pieces that just miss each other. Otherwise one grid could fall apart into
    // several contours.
    const int k = std::max(3, ifloor(0.08 * std::min(lim.min_w, lim.min_h)));
    cv::morphologyEx(lines, closed, cv::MORPH_CLOSE, rect_kernel(k, k));
    cv::dilate(closed, closed, rect_kernel(3, 3));
    for (const auto &contour : external_contours(closed)) {
        cv::Rect r = cv::boundingRect(contour);
        // A margin of 3 % of the shorter side, at least 2 px, keeps the outer lines inside the box
        // for the counts below. The size limits apply to the box with this margin.
        const int m = std::max(2, ifloor(0.03 * std::min(r.width, r.height)));
        const int x = std::max(0, r.x - m), y = std::max(0, r.y - m);
        const int w = std::min(W - x, r.width + 2 * m), h = std::min(H - y, r.height + 2 * m);
        if (w < lim.min_w || w > lim.max_w || h < lim.min_h || h > lim.max_h || h <= 0) continue;
        const double aspect = static_cast<double>(w) / h;
        if (aspect < 0.45 || aspect > 5.5) continue;
        const cv::Rect box(x, y, w, h);
        // Rows are counted in the horizontal mask and columns in the vertical one, so strokes
        // across the counted direction add nothing. A row of a 210 px wide box needs 37 line
        // pixels to qualify, and neighbouring qualifying rows count as one line.
        if (count_runs(detect::row_counts(hmask(box)), std::max(8, ifloor(0.18 * w))) < 5 ||
            count_runs(detect::column_counts(vmask(box)), std::max(6, ifloor(0.18 * h))) < 5)
            continue;
        // Line pixels must cover at least 2.5 % of the box, which drops large regions holding just
        // a few thin strokes.
        if (cv::countNonZero(lines(box)) < 0.025 * w * h) continue;
        out.push_back({double(x), double(y), double(w), double(h), source_tag::GRID_LINES});
    }
    if (debug_on()) log().debug(QStringLiteral("[DETECT_GRID_LINES] Returning %1 candidates").arg(out.size()));
    return out;
}

// Looks for a stack of long horizontal lines with similar length, centre and spacing. Hough
// segments are merged into bands, bands are chained downwards into runs, and a run is accepted
// once vertical strokes inside its box confirm a grid.
Candidates _detect_with_long_grid_line_runs(const cv::Mat &gray, double s, double min_width, double min_height,
                                            double max_width, double max_height) {
    Candidates out;
    if (gray.empty()) return out;
    const PixelLimits lim = pixel_limits(s, min_width, min_height, max_width, max_height, true);
    cv::Mat edges;
    cv::Canny(blurred(gray), edges, 40, 130, 3);
    // A segment must reach 55 % of the smallest board width, at least 24 px. The Hough vote count
    // and the permitted break within a line scale with this length.
    const int lmin = std::max(24, iround(0.55 * lim.min_w));
    const std::vector<cv::Vec4i> segments = shared::hough_lines_p(
        edges, 1, std::numbers::pi / 180.0, std::max(20, iround(0.22 * lmin)), lmin, std::max(3, iround(0.06 * lmin)));
    struct Seg {
        int left, y, right;
    };
    std::vector<Seg> horizontal;
    // Keeps segments that drift at most 2 px vertically over their length. Their end points may
    // come in either order, hence the min and max.
    for (const cv::Vec4i &l : segments)
        if (std::abs(l[2] - l[0]) >= lmin && std::abs(l[3] - l[1]) <= 2)
            horizontal.push_back({std::min(l[0], l[2]), iround((l[1] + l[3]) / 2.0), std::max(l[0], l[2])});
    if (horizontal.size() < 5) return out;
    // With segments sorted by height, the merging below has to look at the last band only.
    std::stable_sort(horizontal.begin(), horizontal.end(), [](const Seg &a, const Seg &b) { return a.y < b.y; });
    struct Band {
        double left, y, right;
        std::vector<double> ys;
        double length() const { return right - left; }
        double centre() const { return (left + right) / 2; }
    };
    std::vector<Band> all_bands;
    for (const Seg &seg : horizontal) {
        // Canny marks both sides of a printed line, so segments within 3 px of each other become
        // one band. The band spans the outermost ends and takes the median height, which a single
        // stray segment moves little.
        if (!all_bands.empty() && std::abs(seg.y - all_bands.back().y) <= 3) {
            Band &b = all_bands.back();
            b.left = std::min<double>(b.left, seg.left);
            b.right = std::max<double>(b.right, seg.right);
            b.ys.push_back(seg.y);
            b.y = detect::round_even(median(b.ys));
        } else {
            all_bands.push_back({double(seg.left), double(seg.y), double(seg.right), {double(seg.y)}});
        }
    }
    std::vector<Band> bands;
    for (const Band &b : all_bands)
        if (b.length() >= lmin) bands.push_back(b);
    if (bands.size() < 5) return out;
    // Neighbouring lines of a run may lie at most this far apart: with min_h = 100, 36 px.
    const double max_gap = std::max(10.0, 0.36 * lim.min_h);
    std::set<std::tuple<int, int, int, int>> seen;
    // A band inside a run already emitted starts no run of its own: its run would be a part of the
    // same board, which the selection would keep beside the whole board.
    std::vector<bool> used(bands.size(), false);
    for (size_t start = 0; start < bands.size(); ++start) {
        if (used[start]) continue;
        std::vector<const Band *> run{&bands[start]};
        for (size_t j = start + 1; j < bands.size(); ++j) {
            const Band &b = bands[j];
            const double gap = b.y - run.back()->y;
            // A band at the same height as the last one adds no line and is passed over without
            // ending the run.
            if (gap <= 0) continue;
            // Bands come in order of height, so once the gap is too wide the later ones are not
            // tried either.
            if (gap > max_gap) break;
            std::vector<double> lengths, centres;
            for (const Band *r : run) {
                lengths.push_back(r->length());
                centres.push_back(r->centre());
            }
            // Medians over the whole run serve as the reference, so one odd line does not shift
            // it. With a median length of 200 the centre may be off by 36 px and the length may
            // lie between 130 and 270 px; a band outside that ends the run.
            const double med_len = median(lengths), med_cx = median(centres);
            if (std::abs(b.centre() - med_cx) > 0.18 * med_len) break;
            if (b.length() < 0.65 * med_len || b.length() > 1.35 * med_len) break;
            run.push_back(&b);
        }
        if (run.size() < 5) continue;
        std::vector<double> gaps;
        for (size_t i = 1; i < run.size(); ++i) gaps.push_back(run[i]->y - run[i - 1]->y);
        const double step = median(gaps);
        // Lines less than 4 px apart are too dense to measure a grid spacing from.
        if (step < 4) continue;
        const int regular = static_cast<int>(
            std::count_if(gaps.begin(), gaps.end(), [&](double g) { return std::abs(g - step) <= 0.35 * step; }));
        // At least 70 % of the gaps, and at least three, must lie within 35 % of the median gap.
        // Five lines have four gaps, so three must fit; with nine gaps six must.
        if (regular < std::max(3, ifloor(0.7 * static_cast<double>(gaps.size())))) continue;
        std::vector<double> lefts, rights;
        for (const Band *r : run) {
            lefts.push_back(r->left);
            rights.push_back(r->right);
        }
        // Median ends keep one line that runs into neighbouring text from widening the box. Top
        // and bottom come straight from the first and last line.
        const int left = iround(median(lefts)), right = iround(median(rights));
        const int top = iround(run.front()->y), bottom = iround(run.back()->y);
        const int width = right - left, height = bottom - top;
        if (width < lim.min_w || width > lim.max_w || height < lim.min_h || height > lim.max_h) continue;
        if (!seen.insert({left, top, right, bottom}).second) continue;
        // The upper bounds of `clip` are exclusive, so the added 1 keeps the last column and the
        // bottom line inside the tested region.
        const cv::Rect box = clip(edges, left, top, right + 1, bottom + 1);
        if (box.empty()) continue;
        // Equally spaced horizontal lines alone could be a table or ruled text. Five columns must
        // therefore carry vertical strokes: for a height of 200, pieces of at least 60 px that add
        // up to 70 px in a column.
        const cv::Mat support = detect::open_vertical(edges(box), std::max(7, iround(0.3 * height)));
        const std::vector<int> cols = detect::column_counts(support);
        const int need = std::max(6, iround(0.35 * height));
        if (std::count_if(cols.begin(), cols.end(), [&](int c) { return c >= need; }) < 5) continue;
        // `run` points into `bands`, so the pointer difference is the index; `bands` must not grow
        // while runs are being built. Marking happens after acceptance, so the bands of a rejected
        // run can still start another.
        for (const Band *r : run) used[static_cast<size_t>(r - bands.data())] = true;
        out.push_back({double(left), double(top), double(width), double(height), source_tag::LONG_GRID_RUN});
    }
    if (debug_on()) log().debug(QStringLiteral("[DETECT_LONG_GRID_RUNS] Returning %1 candidates").arg(out.size()));
    return out;
}

// Works from the vertical lines: strokes whose middles lie at about the same height form a row,
// the row is cut into boards at wide horizontal gaps, and each board must also show five
// horizontal lines.
Candidates _detect_with_vertical_grid_line_clusters(const cv::Mat &gray, double s, double min_width, double min_height,
                                                    double max_width, double max_height) {
    Candidates out;
    if (gray.empty()) return out;
    const PixelLimits lim = pixel_limits(s, min_width, min_height, max_width, max_height, true);
    const cv::Mat ink = detect::ink_mask(blurred(gray), 15, 5);
    const cv::Mat vmask = detect::open_vertical(ink, std::max(12, iround(0.45 * lim.min_h)));
    std::vector<cv::Rect> segments;
    const int max_seg_w = std::max(10, iround(0.1 * lim.min_w));
    for (const auto &contour : external_contours(vmask)) {
        // Lengths from 55 % of the smallest to 135 % of the largest board height are kept, which
        // allows for lines shortened by stones or lengthened by touching marks. Wide pieces are
        // not single lines and drop out.
        const cv::Rect r = cv::boundingRect(contour);
        if (r.height >= 0.55 * lim.min_h && r.height <= 1.35 * lim.max_h && r.width <= max_seg_w) segments.push_back(r);
    }
    if (segments.size() < 5) return out;
    // Sorting by the middle makes pieces of the same row arrive together, so the groups fill up
    // from the top of the page downwards.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const cv::Rect &a, const cv::Rect &b) { return a.y + a.height / 2.0 < b.y + b.height / 2.0; });
    const double tolerance = std::max(14.0, 0.6 * lim.min_h);
    std::vector<std::vector<cv::Rect>> groups;
    for (const cv::Rect &r : segments) {
        const double cy = r.y + r.height / 2.0;
        bool placed = false;
        for (auto &g : groups) {
            std::vector<double> cs;
            for (const cv::Rect &m : g) cs.push_back(m.y + m.height / 2.0);
            // A piece joins the first group whose median middle is near enough. The median is
            // taken anew for each piece, so the group follows its members without being pulled
            // away by one outlier.
            if (std::abs(median(cs) - cy) <= tolerance) {
                g.push_back(r);
                placed = true;
                break;
            }
        }
        if (!placed) groups.push_back({r});
    }
    // Boards side by side in one row share their line heights: a group is cut where the gap between
    // neighbouring line pieces is far wider than the group's line spacing.
    std::vector<std::vector<cv::Rect>> boards;
    for (auto g : groups) {
        // Grouping left the pieces ordered by height; the gaps to the right-hand neighbour need
        // them ordered by x. Sorting works on a copy of the group.
        std::stable_sort(g.begin(), g.end(), [](const cv::Rect &a, const cv::Rect &b) { return a.x < b.x; });
        std::vector<double> gaps;
        for (size_t i = 1; i < g.size(); ++i) gaps.push_back(g[i].x - g[i - 1].x);
        const double spacing = median(gaps);
        std::vector<cv::Rect> part;
        for (size_t i = 0; i < g.size(); ++i) {
            // With a spacing of 20 and min_w = 100, the cut comes at gaps above 50 px. The second
            // term keeps narrow line spacing from splitting a board where a line or two was not
            // found.
            if (i > 0 && g[i].x - g[i - 1].x > std::max(2.5 * spacing, 0.3 * lim.min_w)) {
                boards.push_back(part);
                part.clear();
            }
            part.push_back(g[i]);
        }
        // The part after the last cut is still open here; for a group without any cut it is the
        // whole group.
        boards.push_back(part);
    }
    const cv::Mat hmask = detect::open_horizontal(ink, std::max(16, iround(0.2 * lim.min_w)));
    for (const auto &g : boards) {
        if (g.size() < 5) continue;
        int left = g[0].x, right = g[0].x + g[0].width;
        std::vector<double> tops, bottoms;
        for (const cv::Rect &r : g) {
            left = std::min(left, r.x);
            right = std::max(right, r.x + r.width);
            tops.push_back(r.y);
            bottoms.push_back(r.y + r.height);
        }
        // Left and right are the extremes, since the outer lines themselves mark the sides. Top
        // and bottom are medians, because single lines may be cut short by stones or extended by
        // marks.
        const int top = iround(median(tops)), bottom = iround(median(bottoms));
        const int width = right - left, height = bottom - top;
        if (width < lim.min_w || width > lim.max_w || height < lim.min_h || height > lim.max_h) continue;
        const cv::Rect box = clip(hmask, left, top, right + 1, bottom + 1);
        if (box.empty()) continue;
        const std::vector<int> rows = detect::row_counts(hmask(box));
        // A row needs line pixels over 18 % of the width, at least 8. This counts rows of pixels,
        // not separate lines, so a thick line contributes more than one.
        const int need = std::max(8, iround(0.18 * width));
        if (std::count_if(rows.begin(), rows.end(), [&](int c) { return c >= need; }) < 5) continue;
        out.push_back({double(left), double(top), double(width), double(height), source_tag::VERTICAL_GRID_CLUSTER});
    }
    if (debug_on())
        log().debug(QStringLiteral("[DETECT_VERTICAL_GRID_CLUSTERS] Returning %1 candidates").arg(out.size()));
    return out;
}

namespace {

// A mark of stone size in a strip of the ink mask: `long_side` along the line direction of the edge.
int count_edge_stone_shapes(const cv::Mat &ink_strip, bool vertical_edge, double step, double min_step) {
    // Counts connected marks whose size fits the line spacing. With a step of 20 the long side
    // must be between 9 and 28 px, which leaves out specks as well as long line pieces.
    if (ink_strip.empty()) return 0;
    cv::Mat closed, labels, stats, centroids;
    // Closing rejoins small breaks, so that the thin ring of a white stone is measured as one mark
    // instead of several arcs.
    cv::morphologyEx(ink_strip, closed, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));
    const int n = cv::connectedComponentsWithStats(closed, labels, stats, centroids, 8);
    int found = 0;
    // Label 0 is the background, so the marks start at 1.
    for (int i = 1; i < n; ++i) {
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const int long_side = vertical_edge ? h : w, short_side = vertical_edge ? w : h;
        if (area < 4 || long_side < 0.42 * step || long_side > 1.45 * step) continue;
        // The limit across the edge is low because the strip may show just a slice of a stone.
        // Filling 16 % of the bounding box is enough for a hollow ring but not for a thin slanting
        // stroke.
        if (short_side < std::max(2.0, 0.16 * min_step) || area < 0.16 * w * h) continue;
        ++found;
    }
    return found;
}

// Holds references, so the three matrices must outlive it. They must also have the same size,
// since one strip rectangle is used on each of them.
struct LatticeMasks {
    const cv::Mat &ink, &hmask, &vmask;
};

// Whether a predicted outer line at `at` (x for a vertical edge, y for a horizontal one) shows a
// line piece, an edge stone, or marks at two of the crossing lines.
bool has_edge_support(const LatticeMasks &m, bool vertical_edge, double at, double span_from, double span_to,
                      double along_step, double across_step, double min_step, const std::vector<double> &cross_lines) {
    const int W = m.ink.cols, H = m.ink.rows;
    // The strip reaches 24 % of the spacing to either side, less than half way to the next line,
    // so the known neighbour stays outside. With a spacing of 25 and `at` = 100 it covers columns
    // 94 to 106.
    const int r = std::max(2, iround(0.24 * across_step));
    cv::Rect strip;
    if (vertical_edge) {
        const int c0 = std::max(0, iround(at - r)), c1 = std::min(W, iround(at + r) + 1);
        // The strip runs 30 % of a step beyond both ends of the span, so that stones on the corner
        // points are seen in more of their length.
        const int r0 = std::max(0, iround(span_from - 0.3 * along_step)),
                  r1 = std::min(H, iround(span_to + 0.3 * along_step) + 1);
        strip = cv::Rect(c0, r0, c1 - c0, r1 - r0);
    } else {
        const int r0 = std::max(0, iround(at - r)), r1 = std::min(H, iround(at + r) + 1);
        const int c0 = std::max(0, iround(span_from - 0.3 * along_step)),
                  c1 = std::min(W, iround(span_to + 0.3 * along_step) + 1);
        strip = cv::Rect(c0, r0, c1 - c0, r1 - r0);
    }
    // A prediction near the page border can leave nothing of the strip, and no ink there means no
    // support.
    if (strip.width <= 0 || strip.height <= 0) return false;
    if (vertical_edge) {
        const std::vector<int> cols = detect::column_counts(m.vmask(strip));
        // The first of three tests, from the clearest evidence to the weakest: one column holding
        // line pixels over 10 % of the strip, at least 4, is enough.
        const double need = std::max(4.0, 0.1 * strip.height);
        if (std::any_of(cols.begin(), cols.end(), [&](int c) { return c >= need; })) return true;
    } else {
        const std::vector<int> rows = detect::row_counts(m.hmask(strip));
        const double need = std::max(4.0, 0.1 * strip.width);
        if (std::any_of(rows.begin(), rows.end(), [&](int c) { return c >= need; })) return true;
    }
    if (count_edge_stone_shapes(m.ink(strip), vertical_edge, along_step, min_step) >= 1) return true;
    // The last test looks at a short band around each known crossing line, where the hidden outer
    // line would meet it. Bands are cut to the strip, and those left empty are skipped.
    const int band_r = iround(0.24 * along_step);
    int marked = 0;
    for (const double line : cross_lines) {
        cv::Rect band;
        if (vertical_edge) {
            const int b0 = std::max(strip.y, iround(line) - band_r),
                      b1 = std::min(strip.y + strip.height, iround(line) + band_r + 1);
            band = cv::Rect(strip.x, b0, strip.width, b1 - b0);
        } else {
            const int b0 = std::max(strip.x, iround(line) - band_r),
                      b1 = std::min(strip.x + strip.width, iround(line) + band_r + 1);
            band = cv::Rect(b0, strip.y, b1 - b0, strip.height);
        }
        if (band.width <= 0 || band.height <= 0) continue;
        if (cv::countNonZero(m.ink(band)) >= std::max(3, ifloor(0.1 * band.area()))) ++marked;
    }
    // Two marked crossings are required, so that a single blot or letter beside the board does not
    // count as an outer line.
    return marked >= 2;
}

} // namespace

// Finds boards whose lines are broken up by stones. It works from the points where horizontal and
// vertical pieces meet: nearby crossings are grown into one region, line positions are read from
// the crossings, and the outline is then extended by steps the ink supports.
Candidates _detect_with_lattice_clusters(const cv::Mat &gray, double s, double min_width, double min_height,
                                         double max_width, double max_height) {
    Candidates out;
    if (gray.empty()) return out;
    const int W = gray.cols, H = gray.rows, S = std::min(W, H);
    const PixelLimits lim = pixel_limits(s, min_width, min_height, max_width, max_height, false);
    const cv::Mat ink = detect::ink_mask(blurred(gray), 15, 5);
    // The lengths are about half of what `_detect_with_grid_lines` asks for or less, since short
    // pieces between stones must survive.
    const int lh = std::max({10, ifloor(0.16 * lim.min_w), ifloor(0.01 * S)});
    const int lv = std::max({8, ifloor(0.16 * lim.min_h), ifloor(0.01 * S)});
    const cv::Mat hmask = detect::open_horizontal(ink, lh), vmask = detect::open_vertical(ink, lv);
    cv::Mat hd, vd;
    // Thickening both masks by a pixel on each side lets lines that stop just short of each other
    // still overlap in `cross`.
    cv::dilate(hmask, hd, rect_kernel(3, 3));
    cv::dilate(vmask, vd, rect_kernel(3, 3));
    const cv::Mat cross = hd & vd;
    // Growth kernel between 7 and 22 px: for smallest sides of 100 and 90 it is 14. It has to span
    // the space between neighbouring crossings to join them, while staying small enough to keep
    // separate boards apart.
    const int b = std::max(7, std::min(22, iround(0.16 * std::min(lim.min_w, lim.min_h))));
    cv::Mat grown;
    cv::dilate(cross, grown, rect_kernel(b, b));
    cv::morphologyEx(grown, grown, cv::MORPH_CLOSE, rect_kernel(b, b));
    const LatticeMasks masks{ink, hmask, vmask};
    for (const auto &contour : external_contours(grown)) {
        const cv::Rect r = cv::boundingRect(contour);
        // The limits are loose at this stage because the crossings may miss outer lines, and
        // growth makes the region larger than the crossings themselves. The final box is tested
        // again below.
        if (r.width < 0.45 * lim.min_w || r.height < 0.45 * lim.min_h || r.width > 1.25 * lim.max_w ||
            r.height > 1.25 * lim.max_h)
            continue;
        const cv::Rect window = clip(gray, r.x - b, r.y - b, r.x + r.width + b, r.y + r.height + b);
        if (window.empty()) continue;
        const cv::Mat cw = cross(window);
        // Crossing pixels of one grid line share a row or column, so the profile of `cw` peaks at
        // the lines. Two pixels are enough in small windows; above that the threshold is 0.6 % of
        // the window side.
        const std::vector<int> row_lines = detect::band_centers(detect::row_counts(cw),
                                                                std::max(2, ifloor(0.006 * window.width)));
        const std::vector<int> col_lines = detect::band_centers(detect::column_counts(cw),
                                                                std::max(2, ifloor(0.006 * window.height)));
        // Four lines each way with three regular gaps are the least that counts as a lattice. With
        // exactly four lines that means each gap must fit the step.
        if (row_lines.size() < 4 || col_lines.size() < 4) continue;
        const double row_step = median_step(row_lines), col_step = median_step(col_lines);
        if (row_step < 4 || col_step < 4) continue;
        if (regular_gaps(row_lines, row_step, 0.45) < 3 || regular_gaps(col_lines, col_step, 0.45) < 3) continue;
        // Line positions are relative to the window, so its origin is added to get page
        // coordinates.
        double left = window.x + col_lines.front(), right = window.x + col_lines.back();
        double top = window.y + row_lines.front(), bottom = window.y + row_lines.back();
        const double min_step = std::min(row_step, col_step);
        std::vector<double> abs_rows, abs_cols;
        for (const int v : row_lines) abs_rows.push_back(window.y + v);
        for (const int v : col_lines) abs_cols.push_back(window.x + v);
        // These keep the row span as measured: the side strips are tested against known lines even
        // if the outline moves later.
        const double first_row = top, last_row = bottom;
        // The outer line is often hidden under stones: one step to the left and up, two to the right and down.
        const auto grow = [&](double &edge, double delta, int tries, bool vertical_edge, double limit) {
            // Stops at the first step without support or outside the page, leaving the edge at its
            // last accepted position. A second try therefore starts from the line just confirmed.
            for (int t = 0; t < tries; ++t) {
                const double predicted = edge + delta;
                if (predicted < 0 || predicted > limit - 1) return;
                const bool ok = vertical_edge ? has_edge_support(masks, true, predicted, first_row, last_row, row_step,
                                                                 col_step, min_step, abs_rows)
                                              : has_edge_support(masks, false, predicted, left, right, col_step,
                                                                 row_step, min_step, abs_cols);
                if (!ok) return;
                edge = predicted;
            }
        };
        // The sides go first because the top and bottom tests read `left` and `right` by reference
        // and so cover the widened span. The crossing lines handed over remain the ones measured
        // from the window.
        grow(left, -col_step, 1, true, W);
        grow(right, col_step, 2, true, W);
        grow(top, -row_step, 1, false, H);
        grow(bottom, row_step, 2, false, H);
        // Leaves room for the half stones that stick out over the outer lines: a quarter of the
        // smaller step, held between 3 and 10 px. A step of 20 gives 5 px.
        const double p = std::max(3, std::min(10, iround(0.25 * min_step)));
        const double bx = std::max(0, iround(left - p)), by = std::max(0, iround(top - p));
        const double bw = std::min(W, iround(right + p + 1)) - bx, bh = std::min(H, iround(bottom + p + 1)) - by;
        // Tolerance around the limits, 65 % to 115 %, since the outline rests on estimated outer
        // lines. The check for a positive height comes before the division below.
        if (bw < 0.65 * lim.min_w || bh < 0.65 * lim.min_h || bw > 1.15 * lim.max_w || bh > 1.15 * lim.max_h || bh <= 0)
            continue;
        const double aspect = bw / bh;
        if (aspect < 0.45 || aspect > 2.35) continue;
        out.push_back({bx, by, bw, bh, source_tag::LATTICE_CLUSTERS});
    }
    if (debug_on()) log().debug(QStringLiteral("[DETECT_LATTICE_CLUSTERS] Returning %1 candidates").arg(out.size()));
    return out;
}

namespace {

struct ContourRules {
    double least_side_share; // of S
    double largest_side_share;
    bool both_sides_capped; // min and max side at most largest_side_share * S (else only the min side)
    double aspect_lo, aspect_hi;
};

// Compares in page units without rounding, unlike `pixel_limits`, and `s` must not be 0.
// `min_factor` loosens the minima only: 150 px at s = 2 are 75 units, which passes a minimum of
// 100 with a factor of 0.7 but not with 1.
bool passes_points(double w, double h, double s, double min_width, double min_height, double max_width,
                   double max_height, double min_factor) {
    const double wp = w / s, hp = h / s;
    return wp >= min_factor * min_width && wp <= max_width && hp >= min_factor * min_height && hp <= max_height;
}

} // namespace

// Takes whole connected blobs of ink as diagrams, without looking for grid lines, so size,
// proportion and fill have to do the sorting out.
Candidates _detect_with_adaptive_threshold(const cv::Mat &gray, double s, double min_width, double min_height,
                                           double max_width, double max_height) {
    Candidates out;
    if (gray.empty()) return out;
    const int W = gray.cols, H = gray.rows;
    const double S = std::min(W, H);
    cv::Mat mask = detect::ink_mask(gray, 11, 2);
    // Thickening the ink connects the broken lines of a grid, so that the board comes out as one
    // outline.
    cv::dilate(mask, mask, rect_kernel(3, 3));
    // The larger of the two minima applies to the shorter side. With minima of 40 and 50 units, s
    // = 2 and S = 1000, that is 100 px against 80 px from the page share, so 100 is used.
    const double least = std::max(std::max(min_width, min_height) * s, 0.08 * S);
    for (const auto &contour : external_contours(mask)) {
        const cv::Rect r = cv::boundingRect(contour);
        const double w = r.width, h = r.height;
        if (debug_on())
            log().debug(
                QStringLiteral("[OPENCV_RAW_ADAPTIVE] boundingRect returned: x=%1, y=%2, w=%3, h=%4, img_size=%5x%6")
                    .arg(r.x)
                    .arg(r.y)
                    .arg(r.width)
                    .arg(r.height)
                    .arg(W)
                    .arg(H));
        // Boxes above 60 % of the shorter page side are dropped, which removes page frames and
        // columns of text that have run together.
        if (std::min(w, h) < least || std::min(w, h) > 0.6 * S || std::max(w, h) > 0.6 * S) continue;
        if (!passes_points(w, h, s, min_width, min_height, max_width, max_height, 1.0)) continue;
        const double aspect = w / h;
        // The contour must enclose 30 % of its box; open or straggling shapes enclose far less
        // than their bounding box suggests.
        if (aspect < 0.6 || aspect > 1.7 || cv::contourArea(contour) < 0.3 * w * h) continue;
        if (debug_on())
            log().debug(QStringLiteral("[DETECT_ADAPTIVE] Found candidate: x=%1, y=%2, w=%3, h=%4, scale=%5")
                            .arg(r.x)
                            .arg(r.y)
                            .arg(r.width)
                            .arg(r.height)
                            .arg(s));
        out.push_back({double(r.x), double(r.y), w, h, source_tag::ADAPTIVE});
    }
    if (debug_on()) log().debug(QStringLiteral("[DETECT_ADAPTIVE] Returning %1 candidates").arg(out.size()));
    return out;
}

// Repeats the contour search with four threshold settings, because faint and heavy print separate
// at different ones. A diagram found by several settings appears once for each, and the repeats
// are left in the result.
Candidates _detect_with_multiple_thresholds(const cv::Mat &gray, double s, double min_width, double min_height,
                                            double max_width, double max_height) {
    Candidates out;
    if (gray.empty()) return out;
    const double S = std::min(gray.cols, gray.rows);
    const double least = std::max(std::max(min_width, min_height) * s, 0.06 * S);
    // Pairs of neighbourhood size and constant for `ink_mask`.
    static const int params[4][2] = {{7, 2}, {15, 2}, {11, 5}, {9, 3}};
    for (const auto &p : params) {
        cv::Mat mask = detect::ink_mask(gray, p[0], p[1]);
        cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, rect_kernel(2, 2));
        for (const auto &contour : external_contours(mask)) {
            const cv::Rect r = cv::boundingRect(contour);
            const double w = r.width, h = r.height;
            if (std::min(w, h) < least || std::min(w, h) > 0.7 * S) continue;
            if (!passes_points(w, h, s, min_width, min_height, max_width, max_height, 1.0)) continue;
            const double aspect = w / h;
            if (aspect < 0.5 || aspect > 2.0) continue;
            out.push_back({double(r.x), double(r.y), w, h, source_tag::MULTI_THRESH});
        }
    }
    return out;
}

// Uses outlines of Canny edges instead of dark ink, so a shape can be found by its contrast alone,
// without a threshold for what counts as ink.
Candidates _detect_with_edges(const cv::Mat &gray, double s, double min_width, double min_height, double max_width,
                              double max_height) {
    Candidates out;
    if (gray.empty()) return out;
    const double S = std::min(gray.cols, gray.rows);
    cv::Mat edges;
    cv::Canny(gray, edges, 50, 150);
    // The small closing fills hairline gaps first, then the larger one joins what is left,
    // including the two edges of each thin line.
    cv::morphologyEx(edges, edges, cv::MORPH_CLOSE, rect_kernel(3, 3));
    cv::morphologyEx(edges, edges, cv::MORPH_CLOSE, rect_kernel(5, 5));
    const double least = std::max(std::max(min_width, min_height) * s, 0.07 * S);
    for (const auto &contour : external_contours(edges)) {
        const cv::Rect r = cv::boundingRect(contour);
        const double w = r.width, h = r.height;
        if (std::min(w, h) < least || std::min(w, h) > 0.65 * S) continue;
        if (!passes_points(w, h, s, min_width, min_height, max_width, max_height, 1.0)) continue;
        const double aspect = w / h;
        if (aspect < 0.6 || aspect > 1.8) continue;
        const double area = cv::contourArea(contour);
        // An open or line-like contour can enclose no area, which would make the division below
        // fail.
        if (area <= 0) continue;
        const double perimeter = cv::arcLength(contour, true);
        // Compactness of the outline: 1 for a circle, about 1.27 for a square and larger the more
        // ragged it is. The upper bound of 8 drops frayed outlines such as blocks of text.
        const double ratio = perimeter * perimeter / (4 * std::numbers::pi * area);
        if (ratio < 1.0 || ratio > 8.0) continue;
        out.push_back({double(r.x), double(r.y), w, h, source_tag::EDGES});
    }
    return out;
}

// Widest net for small diagrams: twenty masks, minima lowered to 70 %, and no limit relative to
// the page. The same diagram can come back from many masks.
Candidates _detect_aggressive_small(const cv::Mat &gray, double s, double min_width, double min_height,
                                    double max_width, double max_height) {
    Candidates out;
    if (gray.empty()) return out;
    for (const int block : {7, 9, 11, 13, 15})
        for (const int constant : {1, 2, 3, 4}) {
            // Guarding each mask separately lets the other settings go on after a failure;
            // candidates already stored, even from the failing mask, are kept.
            try {
                cv::Mat mask = detect::ink_mask(gray, block, constant);
                cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, rect_kernel(2, 2));
                for (const auto &contour : external_contours(mask)) {
                    const cv::Rect r = cv::boundingRect(contour);
                    const double w = r.width, h = r.height;
                    if (!passes_points(w, h, s, min_width, min_height, max_width, max_height, 0.7)) continue;
                    const double aspect = w / h;
                    if (aspect < 0.4 || aspect > 2.5 || cv::contourArea(contour) < 0.15 * w * h) continue;
                    out.push_back({double(r.x), double(r.y), w, h, source_tag::AGGRESSIVE});
                }
            } catch (const cv::Exception &) {
                // this mask is skipped; the next one is tried
            }
        }
    return out;
}

namespace {

// The 5x5 closing deliberately joins neighbouring ink, so diagrams printed close together come out
// as the one long outline that the split detectors look for.
std::vector<cv::Rect> split_outlines(const cv::Mat &gray) {
    cv::Mat mask = detect::ink_mask(gray, 11, 2);
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, rect_kernel(5, 5));
    std::vector<cv::Rect> rects;
    for (const auto &contour : external_contours(mask)) rects.push_back(cv::boundingRect(contour));
    return rects;
}

// Cut points along one axis of the outline (rows when `by_rows`): rows of little ink with more
// such rows around them.
std::vector<int> split_points(const cv::Mat &roi, bool by_rows, double min_piece) {
    // Positions returned are relative to `roi`, in ascending order, and more than `min_piece`
    // apart.
    const int n = by_rows ? roi.rows : roi.cols;
    const int across = by_rows ? roi.cols : roi.rows;
    std::vector<double> ratio(static_cast<size_t>(n), 0.0);
    if (n <= 0 || across <= 0) return {};
    // A fixed grey level is enough here, as only the relative amount of ink along the axis
    // matters.
    const cv::Mat dark = roi < 128;
    const std::vector<int> counts = by_rows ? detect::row_counts(dark) : detect::column_counts(dark);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        ratio[static_cast<size_t>(i)] = static_cast<double>(counts[static_cast<size_t>(i)]) / across;
        sum += ratio[static_cast<size_t>(i)];
    }
    // A row counts as nearly empty below 30 % of the average ink share: for an average of 0.2,
    // below 0.06. If the region has no dark pixel the limit is 0, nothing lies below it and no cut
    // is made.
    const double t = 0.3 * sum / n;
    std::vector<int> taken;
    // The outer ten rows or columns are left out, so the white border of the outline is not taken
    // for a gap and the window of five to either side fits.
    for (int i = 10; i <= n - 11; ++i) {
        if (ratio[static_cast<size_t>(i)] >= t) continue;
        int low = 0;
        for (int k = std::max(0, i - 5); k <= std::min(n - 1, i + 5); ++k)
            if (ratio[static_cast<size_t>(k)] < 1.5 * t) ++low;
        // Three indexes of the window, the candidate included, must be below 1.5 times the limit.
        // This asks for a real gap rather than one light row between two grid lines.
        if (low < 3) continue;
        // The first index of a gap becomes the cut and its followers are too close to count again.
        // With `min_piece` = 30, a gap from 100 to 108 gives a cut at 100, and the next can come
        // at 131.
        if (taken.empty() || i - taken.back() > min_piece) taken.push_back(i);
    }
    return taken;
}

} // namespace

// Cuts a tall box into pieces stacked from top to bottom that keep its full width. Without a cut
// the result is empty, not the box itself.
Candidates _split_rectangle_vertically(const cv::Mat &gray, int x, int y, int w, int h, double s, double min_width,
                                       double min_height, double max_width, double max_height) {
    Q_UNUSED(min_width);
    Q_UNUSED(max_width);
    Q_UNUSED(max_height);
    Candidates out;
    const cv::Rect r = clip(gray, x, y, x + w, y + h);
    if (r.empty()) return out;
    const std::vector<int> splits = split_points(gray(r), true, 0.5 * min_height * s);
    if (splits.empty()) return out;
    // Adding both ends makes each neighbouring pair of cuts one piece. For h = 300 and a cut at
    // 140, the pieces are 0 to 140 and 140 to 300.
    std::vector<int> cuts{0};
    cuts.insert(cuts.end(), splits.begin(), splits.end());
    cuts.push_back(h);
    const int H = gray.rows;
    for (size_t i = 1; i < cuts.size(); ++i) {
        const int a = cuts[i - 1], b = cuts[i], length = b - a;
        if (length < min_height * s) continue;
        // Up to 5 px are trimmed from both ends to clear the gap: the piece from 0 to 140 starts
        // at y + 5 and is 130 high. The minimum is tested again afterwards because trimming may
        // take a piece below it.
        const int m = std::min(5, length / 10);
        const int top = std::max(0, y + a + m);
        const int height = std::min(H - top, length - 2 * m);
        if (height >= min_height * s)
            out.push_back({double(x), double(top), double(w), double(height), source_tag::VERTICAL_SPLIT});
    }
    return out;
}

// The counterpart for boxes side by side: cuts fall on columns, and the pieces keep the full
// height. Here the maximum width and height are tested as well, in page units.
Candidates _split_rectangle_horizontally(const cv::Mat &gray, int x, int y, int w, int h, double s, double min_width,
                                         double min_height, double max_width, double max_height) {
    Q_UNUSED(min_height);
    Candidates out;
    const cv::Rect r = clip(gray, x, y, x + w, y + h);
    if (r.empty()) return out;
    const std::vector<int> splits = split_points(gray(r), false, 0.5 * min_width * s);
    if (splits.empty()) return out;
    std::vector<int> cuts{0};
    cuts.insert(cuts.end(), splits.begin(), splits.end());
    cuts.push_back(w);
    const int W = gray.cols;
    for (size_t i = 1; i < cuts.size(); ++i) {
        const int a = cuts[i - 1], b = cuts[i], length = b - a;
        if (length < min_width * s) continue;
        // Same trimming as for rows, now at the left and right ends; a piece of 80 px loses 5 on
        // either side and keeps 70.
        const int m = std::min(5, length / 10);
        const int left = std::max(0, x + a + m);
        const int width = std::min(W - left, length - 2 * m);
        if (width >= min_width * s && width / s <= max_width && h / s <= max_height)
            out.push_back({double(left), double(y), double(width), double(h), source_tag::HORIZONTAL_SPLIT});
    }
    return out;
}

// Looks for diagrams that ran together one above the other. Outlines that are not split contribute
// nothing, so single diagrams are left to the other detectors.
Candidates _detect_with_vertical_splits(const cv::Mat &gray, double s, double min_width, double min_height,
                                        double max_width, double max_height) {
    Candidates out;
    if (gray.empty()) return out;
    for (const cv::Rect &r : split_outlines(gray)) {
        const double aspect = r.width > 0 ? static_cast<double>(r.height) / r.width : 0;
        // A candidate must be clearly taller than wide and at least 1.6 minimum heights tall,
        // about enough for two small diagrams. A width of 0 gives an aspect of 0 and is rejected
        // here.
        if (aspect <= 1.3 || r.width < 0.8 * min_width * s || r.height < 1.6 * min_height * s) continue;
        if (debug_on())
            log().debug(QStringLiteral("[VERTICAL_SPLIT] Found potential merged diagram: %1x%2, aspect=%3")
                            .arg(r.width)
                            .arg(r.height)
                            .arg(aspect, 0, 'f', 2));
        const Candidates pieces = _split_rectangle_vertically(gray, r.x, r.y, r.width, r.height, s, min_width,
                                                              min_height, max_width, max_height);
        if (debug_on()) log().debug(QStringLiteral("[VERTICAL_SPLIT] Split into %1 diagrams").arg(pieces.size()));
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    return out;
}

// The same for diagrams that ran together side by side, with the roles of width and height
// exchanged.
Candidates _detect_with_horizontal_splits(const cv::Mat &gray, double s, double min_width, double min_height,
                                          double max_width, double max_height) {
    Candidates out;
    if (gray.empty()) return out;
    for (const cv::Rect &r : split_outlines(gray)) {
        const double aspect = r.height > 0 ? static_cast<double>(r.width) / r.height : 0;
        // With a minimum width of 50 units and s = 2, the outline must be at least 160 px wide,
        // and more than 1.3 times as wide as it is high.
        if (aspect <= 1.3 || r.height < 0.8 * min_height * s || r.width < 1.6 * min_width * s) continue;
        log().info(QStringLiteral("[HORIZONTAL_SPLIT] Found potential merged diagram: %1x%2, aspect=%3")
                       .arg(r.width)
                       .arg(r.height)
                       .arg(aspect, 0, 'f', 2));
        const Candidates pieces = _split_rectangle_horizontally(gray, r.x, r.y, r.width, r.height, s, min_width,
                                                                min_height, max_width, max_height);
        if (debug_on()) log().debug(QStringLiteral("[HORIZONTAL_SPLIT] Split into %1 diagrams").arg(pieces.size()));
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    return out;
}

} // namespace eklo::book
