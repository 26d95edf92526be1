/*
 * Tightens a rough diagram box onto the grid lines found inside it. Control runs one way through
 * _refine_candidate_to_grid_bounds: ink is reduced to horizontal and vertical lines, line
 * positions are read from row and column counts, and the best run is chosen. The ends of that run
 * are extended by up to one line, snapped to nearby ink and padded. Coordinates are relative to
 * the cropped region until the padding step adds its origin. A failed check returns the candidate
 * unchanged, so the result is either a box that met the size limits or the input.
 */
#include "eklo_book/editor/detection/grid_refinement.h"

#include "eklo_book/editor/detection/candidate_detectors.h"
#include "eklo_core/logging.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <optional>

namespace eklo::book {

namespace {

using detect::ifloor;
using detect::iround;
using detect::median;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.detection"));
    return logger;
}

// Centres at most 2 pixels apart are treated as parts of one thick line and give no gap: 10, 12
// and 30 yield just 18. The result can therefore be shorter than the number of centres suggests,
// or empty.
std::vector<double> gaps_over_two(const std::vector<int> &centres) {
    std::vector<double> gaps;
    for (size_t i = 1; i < centres.size(); ++i)
        if (centres[i] - centres[i - 1] > 2) gaps.push_back(centres[i] - centres[i - 1]);
    return gaps;
}

// The most regular run of consecutive centres with at least four members, or all centres.
std::vector<int> select_regular_grid_bands(const std::vector<int> &centres) {
    std::optional<double> best_value;
    size_t best_first = 0, best_last = 0;
    // Tries each run of consecutive centres; last starts at first + 3 because four lines are the
    // least that give three gaps.
    for (size_t first = 0; first < centres.size(); ++first)
        for (size_t last = first + 3; last < centres.size(); ++last) {
            const std::vector<int> run(centres.begin() + static_cast<std::ptrdiff_t>(first),
                                       centres.begin() + static_cast<std::ptrdiff_t>(last) + 1);
            const std::vector<double> gaps = gaps_over_two(run);
            if (gaps.size() < 3) continue;
            const double med = median(gaps);
            if (med < 4) continue;
            // A gap is regular within 35 percent of the median, so for a median of 20 it lies
            // between 13 and 27. Three quarters of the gaps, and never fewer than three, must
            // pass, which tolerates a missed or extra line inside a long run.
            const int regular = static_cast<int>(
                std::count_if(gaps.begin(), gaps.end(), [&](double g) { return std::abs(g - med) <= 0.35 * med; }));
            if (regular < std::max(3, ifloor(0.75 * static_cast<double>(gaps.size())))) continue;
            double variability = 0;
            for (const double g : gaps) variability += std::abs(g - med) / med;
            variability /= static_cast<double>(gaps.size());
            // Length dominates the score; span and evenness mostly decide between runs of equal
            // length. Centres 10, 30, 50, 70, 130 have gaps 20, 20, 20, 60 and variability 0.5, so
            // the whole run scores 5000 + 120 - 50 = 5070, ahead of 4060 for the first four.
            const double value = 1000.0 * static_cast<double>(run.size()) + (run.back() - run.front()) -
                                 100.0 * variability;
            if (!best_value || value > *best_value) {
                best_value = value;
                best_first = first;
                best_last = last;
            }
        }
    // With no regular run all centres come back, so the caller goes on with the outermost lines it
    // had.
    if (!best_value) return centres;
    return std::vector<int>(centres.begin() + static_cast<std::ptrdiff_t>(best_first),
                            centres.begin() + static_cast<std::ptrdiff_t>(best_last) + 1);
}

// Looks for the strongest projection value near a predicted position, accepting less than half of
// the normal threshold because the spacing already makes a line likely there. For step 20 the
// search reaches 6 pixels to either side, cut off at the ends of the projection. Equal values keep
// the lower index.
std::optional<int> locate_weak_line(const std::vector<int> &projection, double predicted, double step,
                                    double threshold) {
    const int size = static_cast<int>(projection.size());
    const int radius = std::max(2, iround(0.28 * step));
    const int centre = iround(predicted);
    const int lo = std::clamp(centre - radius, 0, size - 1), hi = std::clamp(centre + radius, 0, size - 1);
    int best = -1, best_value = -1;
    for (int i = lo; i <= hi; ++i)
        if (projection[static_cast<size_t>(i)] > best_value) {
            best_value = projection[static_cast<size_t>(i)];
            best = i;
        }
    // The floor of 2 matters for small thresholds: 0.45 * 3 is only 1.35, and a single pixel would
    // otherwise pass as a line.
    if (best < 0 || best_value < std::max(2.0, 0.45 * threshold)) return std::nullopt;
    return best;
}

// One missing outer line beyond each end of a regular run.
void extend_regular_edge(double &low, double &high, int size, const std::vector<int> &centres,
                         const std::vector<int> &projection, double threshold) {
    // low and high are changed in place, while centres stays as it was, so the spacing the caller
    // measures later still comes from the chosen run.
    const std::vector<double> gaps = gaps_over_two(centres);
    if (gaps.empty()) return;
    const double med = median(gaps);
    if (med < 4) return;
    const int regular = static_cast<int>(
        std::count_if(gaps.begin(), gaps.end(), [&](double g) { return std::abs(g - med) <= 0.35 * med; }));
    // Half of the gaps must be regular, with a minimum of two; otherwise the median is no sound
    // basis for predicting a further line.
    if (regular < std::max(2, ifloor(static_cast<double>(gaps.size()) / 2))) return;
    // The step outward is tried only if at least 0.55 of a gap lies between the line and the
    // border. With low 30 and a gap of 20, the search is centred on 10. If nothing is found there,
    // low keeps its value.
    if (low >= 0.55 * med)
        if (const auto found = locate_weak_line(projection, low - med, med, threshold)) low = *found;
    if (size - 1 - high >= 0.55 * med)
        if (const auto found = locate_weak_line(projection, high + med, med, threshold)) high = *found;
    low = std::clamp(detect::round_even(low), 0.0, double(size - 1));
    high = std::clamp(detect::round_even(high), 0.0, double(size - 1));
}

int longest_true_run(const std::vector<bool> &values) {
    int best = 0, run = 0;
    for (const bool v : values) {
        run = v ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Holds references, not copies, so the three matrices must outlive it; the caller keeps them as
// locals during the four snap calls.
struct SnapMasks {
    const cv::Mat &ink, &hmask, &vmask;
};

// Snaps one edge. `vertical`: a left or right edge at column `edge` (rows `span_from`..`span_to`);
// otherwise a top or bottom edge at row `edge`. `outward_high`: the right or bottom edge.
double snap_boundary(const SnapMasks &m, bool vertical, bool outward_high, double edge, double span_from,
                     double span_to, double step, double cross_step, const std::vector<int> &cross_centres) {
    const int along_size = vertical ? m.ink.cols : m.ink.rows; // the axis the edge moves along
    const int across_size = vertical ? m.ink.rows : m.ink.cols;
    // The window reaches 1.35 steps outward but only 0.45 inward. A left edge at 40 with step 20
    // is searched from 13 to 49, far enough to meet one missed line beyond it without reaching the
    // next line inside.
    int s0 = outward_high ? iround(edge - 0.45 * step) : iround(edge - 1.35 * step);
    int s1 = outward_high ? iround(edge + 1.35 * step) : iround(edge + 0.45 * step);
    s0 = std::clamp(s0, 0, along_size - 1);
    s1 = std::clamp(s1, 0, along_size - 1);
    // The span is widened by about a third of a step at both ends, so ink slightly past the
    // current corners still counts.
    int t0 = std::clamp(iround(span_from - 0.35 * cross_step), 0, across_size - 1);
    int t1 = std::clamp(iround(span_to + 0.35 * cross_step), 0, across_size - 1);
    if (s1 < s0 || t1 < t0) return edge;
    const int search_len = t1 - t0 + 1;
    // Pixel count of one line position (column for a vertical edge) over the search span.
    const auto line_count = [&](const cv::Mat &mask, int pos, int from, int to) {
        return vertical ? cv::countNonZero(mask(cv::Rect(pos, from, 1, to - from + 1)))
                        : cv::countNonZero(mask(cv::Rect(from, pos, to - from + 1, 1)));
    };
    // A hit may lie slightly inside the edge but never pulls it inward. For a left edge at 40,
    // step 20 and tolerance 0.3, a hit at 45 confirms 40, a hit at 30 moves the edge to 30, and a
    // hit at 47 is refused so that the next method gets its turn.
    const auto accept = [&](int found, double tolerance) -> std::optional<double> {
        if (outward_high) {
            if (found > edge - tolerance * step) return std::max(edge, double(found));
        } else if (found < edge + tolerance * step) {
            return std::min(edge, double(found));
        }
        return std::nullopt;
    };
    // Positions are visited from the outermost inward, so the first one to qualify is the furthest
    // out. If accept refuses it, all later ones lie further inside and would be refused too, which
    // is why the loops below break after their first hit.
    std::vector<int> order;
    for (int p = s0; p <= s1; ++p) order.push_back(p);
    if (outward_high) std::reverse(order.begin(), order.end());

    // a: the outermost piece of line.
    const cv::Mat &line_mask = vertical ? m.vmask : m.hmask;
    const int line_need = std::max(3, ifloor(0.18 * search_len));
    for (const int p : order)
        if (line_count(line_mask, p, t0, t1) >= line_need) {
            if (const auto a = accept(p, 0.3)) return *a;
            break;
        }
    // b: a connected line in the ink, its gaps bridged.
    const int min_run = std::max(6, ifloor(0.48 * search_len));
    // For a span of 200 pixels the line must run 96 after bridging, a position needs 20 ink pixels
    // to be examined at all, and k is 9. The cheap count comes first to avoid the pixel scan on
    // nearly blank positions.
    const int ink_need = std::max(2, ifloor(0.1 * search_len));
    const int k = std::max(2, ifloor(0.1 * min_run));
    for (const int p : order) {
        if (line_count(m.ink, p, t0, t1) < ink_need) continue;
        std::vector<bool> raw(static_cast<size_t>(search_len));
        for (int i = 0; i < search_len; ++i)
            raw[static_cast<size_t>(i)] = vertical ? m.ink.at<uchar>(t0 + i, p) != 0 : m.ink.at<uchar>(p, t0 + i) != 0;
        // Each place becomes true if ink lies within the window of k around it. With k 9 that is
        // four pixels to either side, which closes breaks of up to eight blank pixels.
        std::vector<bool> bridged(raw.size(), false);
        for (int i = 0; i < search_len; ++i)
            for (int j = std::max(0, i - k / 2); j <= std::min(search_len - 1, i + (k - 1) / 2); ++j)
                if (raw[static_cast<size_t>(j)]) {
                    bridged[static_cast<size_t>(i)] = true;
                    break;
                }
        if (longest_true_run(bridged) >= min_run) {
            if (const auto b = accept(p, 0.35)) return *b;
            break;
        }
    }
    // c: where the crossing lines end.
    std::vector<int> ends;
    // At each crossing line a slab half a step wide is scanned from outside inward for the first
    // position with enough ink. At spacing 20 the slab covers 11 pixels and 4 of them must be ink.
    for (const int r : cross_centres) {
        const int r0 = std::clamp(iround(r - 0.25 * cross_step), 0, across_size - 1);
        const int r1 = std::clamp(iround(r + 0.25 * cross_step), 0, across_size - 1);
        const int slab = r1 - r0 + 1;
        const int need = std::max(2, ifloor(0.45 * slab));
        for (const int p : order)
            if (line_count(m.ink, p, r0, r1) >= need) {
                ends.push_back(p);
                break;
            }
    }
    // Two crossing lines must give an end, so a single blot cannot set the edge. The furthest end
    // is returned without passing through accept, so this method, unlike the two before it, can
    // also move the edge inward.
    if (ends.size() >= 2)
        return outward_high ? *std::max_element(ends.begin(), ends.end()) : *std::min_element(ends.begin(), ends.end());
    return edge;
}

} // namespace

// min and max sizes are given before scaling and multiplied by scale here, while candidate, img_w
// and img_h are in pixels of gray. Only single-channel 8-bit images are processed, because the ink
// is later read as uchar.
QRectF _refine_candidate_to_grid_bounds(const cv::Mat &gray, const QRectF &candidate, double scale, double min_width,
                                        double min_height, double max_width, double max_height, double img_w,
                                        double img_h) {
    if (gray.empty() || gray.type() != CV_8UC1) return candidate;
    try {
        const double x = candidate.x(), y = candidate.y(), w = candidate.width(), h = candidate.height();
        const int x0 = std::max(iround(x), 0), y0 = std::max(iround(y), 0);
        // The region is cut to the stated page size and to the matrix itself, since cv::Mat throws
        // for a rectangle outside its bounds.
        const int x1 = std::min({iround(x + w), static_cast<int>(std::floor(img_w)), gray.cols});
        const int y1 = std::min({iround(y + h), static_cast<int>(std::floor(img_h)), gray.rows});
        if (x1 - x0 < 12 || y1 - y0 < 12) return candidate;
        const int roi_w = x1 - x0, roi_h = y1 - y0;
        cv::Mat roi = gray(cv::Rect(x0, y0, roi_w, roi_h)), blurred;
        cv::GaussianBlur(roi, blurred, cv::Size(3, 3), 0);
        const cv::Mat ink = detect::ink_mask(blurred, 15, 5);
        const cv::Mat hmask = detect::open_horizontal(ink, std::max(12, ifloor(0.22 * roi_w)));
        const cv::Mat vmask = detect::open_vertical(ink, std::max(10, ifloor(0.22 * roi_h)));
        // Growing both line masks by one pixel lets lines that stop just short of each other still
        // meet, so corners and broken crossings appear in the intersection.
        cv::Mat hd, vd;
        const cv::Mat k3 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
        cv::dilate(hmask, hd, k3);
        cv::dilate(vmask, vd, k3);
        const cv::Mat inter = hd & vd;

        // Crossings are tried first because an isolated stroke, such as text or a rule, has no
        // partner in the other direction and drops out. They cover few pixels, hence the low
        // thresholds: 4 for a region 500 wide.
        std::vector<int> row_proj = detect::row_counts(inter), col_proj = detect::column_counts(inter);
        double row_thr = std::max(3, ifloor(0.008 * roi_w)), col_thr = std::max(3, ifloor(0.008 * roi_h));
        std::vector<int> rows = detect::band_centers(row_proj, row_thr), cols = detect::band_centers(col_proj, col_thr);
        if (rows.size() < 4 || cols.size() < 4) {
            // With too few crossings on either axis, both axes are read again from the line masks.
            // Whole lines give far larger counts, so a width of 500 now asks for 80. Projection
            // and threshold must change together, as extend_regular_edge uses the pair.
            row_proj = detect::row_counts(hmask);
            col_proj = detect::column_counts(vmask);
            row_thr = std::max(8, ifloor(0.16 * roi_w));
            col_thr = std::max(6, ifloor(0.16 * roi_h));
            rows = detect::band_centers(row_proj, row_thr);
            cols = detect::band_centers(col_proj, col_thr);
        }
        if (rows.size() < 4 || cols.size() < 4) return candidate;
        rows = select_regular_grid_bands(rows);
        cols = select_regular_grid_bands(cols);
        if (rows.size() < 4 || cols.size() < 4) return candidate;
        double left = cols.front(), right = cols.back(), top = rows.front(), bottom = rows.back();
        if (right <= left || bottom <= top) return candidate;
        // Extension comes before snapping, because the snap window reaches only a little over one
        // step from the edge it starts with.
        extend_regular_edge(top, bottom, roi_h, rows, row_proj, row_thr);
        extend_regular_edge(left, right, roi_w, cols, col_proj, col_thr);
        const std::vector<double> rg = gaps_over_two(rows), cg = gaps_over_two(cols);
        const double row_step = rg.empty() ? 0.0 : median(rg), col_step = cg.empty() ? 0.0 : median(cg);
        if (row_step >= 4 && col_step >= 4) {
            // Left and right are settled first, and the calls for top and bottom then use the new
            // values as their span. The step along the movement and the step across it swap places
            // between the two pairs, as do the crossing centres.
            const SnapMasks masks{ink, hmask, vmask};
            left = snap_boundary(masks, true, false, left, top, bottom, col_step, row_step, rows);
            right = snap_boundary(masks, true, true, right, top, bottom, col_step, row_step, rows);
            top = snap_boundary(masks, false, false, top, left, right, row_step, col_step, cols);
            bottom = snap_boundary(masks, false, true, bottom, left, right, row_step, col_step, cols);
        }
        left = std::max(0.0, detect::round_even(left));
        top = std::max(0.0, detect::round_even(top));
        right = std::min(double(roi_w - 1), detect::round_even(right));
        bottom = std::min(double(roi_h - 1), detect::round_even(bottom));

        const double grid_step = (row_step >= 4 && col_step >= 4) ? std::min(row_step, col_step) : 0.0;
        // Stones on an edge line reach about half a step beyond it, so the margin grows with the
        // spacing, that part being capped at 14. A region of 400 by 400 gives 10, and step 20
        // raises it to 11.
        int pad = std::max(3, iround(0.025 * std::min(roi_w, roi_h)));
        if (grid_step > 0) pad = std::max(pad, std::min(14, iround(0.55 * grid_step)));
        // right and bottom are the last pixels inside the box, so 1 is added to get the exclusive
        // end. Limits here are those of the page, not of the cropped region, so the margin may
        // extend past the candidate.
        const double rx0 = std::max(0.0, x0 + left - pad), rx1 = std::min(double(gray.cols), x0 + right + pad + 1);
        const double ry0 = std::max(0.0, y0 + top - pad), ry1 = std::min(double(gray.rows), y0 + bottom + pad + 1);
        const double rw = rx1 - rx0, rh = ry1 - ry0;
        // The padded size is what gets tested, and the upper limits are loosened by 15 percent.
        const double wmin = std::max(8, iround(min_width * scale)),
                     wmax = std::max(1, ifloor(max_width * scale * 1.15));
        const double hmin = std::max(8, iround(min_height * scale)),
                     hmax = std::max(1, ifloor(max_height * scale * 1.15));
        if (rw < wmin || rw > wmax || rh < hmin || rh > hmax) return candidate;
        const double old_area = std::max(w * h, 1.0);
        // Guards against locking onto a small part of the board or growing noticeably beyond the
        // candidate. A candidate of 400 by 400 accepts areas from 35200 to 172800.
        if (rw * rh < 0.22 * old_area || rw * rh > 1.08 * old_area) return candidate;
        if (core::logging_level() <= core::LogLevel::Debug)
            log().debug(QStringLiteral("[REFINE_GRID_BOUNDS] %1,%2 %3x%4 -> %5,%6 %7x%8 lines=%9x%10")
                            .arg(x, 0, 'f', 1)
                            .arg(y, 0, 'f', 1)
                            .arg(w, 0, 'f', 1)
                            .arg(h, 0, 'f', 1)
                            .arg(rx0)
                            .arg(ry0)
                            .arg(rw)
                            .arg(rh)
                            .arg(cols.size())
                            .arg(rows.size()));
        return QRectF(rx0, ry0, rw, rh);
    } catch (const std::exception &e) {
        // cv::Exception derives from std::exception, so a failing OpenCV call costs only the
        // refinement of this one box.
        log().debug(QStringLiteral("[REFINE_GRID_BOUNDS] Failed: %1").arg(QString::fromUtf8(e.what())));
        return candidate;
    }
}

// Qt entry point: wraps the image as a matrix, runs the same refinement and rounds the result to
// whole pixels.
QRect refine_box_to_grid_lines(const QImage &grey, const QRect &box, double scale, double min_width, double min_height,
                               double max_width, double max_height, int image_width, int image_height) {
    const QImage eight = grey.format() == QImage::Format_Grayscale8 ? grey
                                                                    : grey.convertToFormat(QImage::Format_Grayscale8);
    // The matrix borrows the pixels of eight, which must therefore live until the call returns.
    // bytesPerLine is passed as the stride because QImage may pad its rows. The const_cast is
    // acceptable only as long as the refinement reads gray without writing to it.
    const cv::Mat gray(eight.height(), eight.width(), CV_8UC1, const_cast<uchar *>(eight.constBits()),
                       static_cast<std::size_t>(eight.bytesPerLine()));
    return _refine_candidate_to_grid_bounds(gray, QRectF(box), scale, min_width, min_height, max_width, max_height,
                                            image_width, image_height)
        .toRect();
}

} // namespace eklo::book
