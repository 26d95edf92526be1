/*
 * Adjusts finished boxes by looking at the ink of the grey page. One pass cuts a box that holds
 * two boards, one above the other, at the widest gap between their horizontal lines; the other
 * grows a box to the left, right and bottom over round blobs and ink at its border. The passes
 * share the ink mask but no state, return new lists, and hand a box back as it was when the
 * evidence is too thin.
 */
#include "eklo_book/editor/detection/edge_stones.h"

#include "eklo_book/editor/detection/candidate_detectors.h"
#include "eklo_core/logging.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <numbers>

namespace eklo::book {

namespace {

using detect::ifloor;
using detect::iround;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.detection"));
    return logger;
}

QString box_text(const QRectF &b) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
}

// Both passes build on this mask, so a change to the blur or the two numbers shifts the results of
// each.
cv::Mat page_ink(const cv::Mat &gray) {
    cv::Mat blurred;
    cv::GaussianBlur(gray, blurred, cv::Size(3, 3), 0);
    return detect::ink_mask(blurred, 15, 5);
}

// Gives 4 pi A / P², which is 1 for an ideal circle and lower for long or ragged shapes. The area
// is the count of ink pixels, so a hollow shape scores lower than a filled one, while the
// perimeter runs through the centres of the border pixels: a filled 10 by 10 square has A = 100
// and P = 36, about 0.97. What cannot be measured gives 0 and fails the caller's test.
double component_circularity(const cv::Mat &labels, int label, const cv::Rect &bbox, double area) {
    if (area <= 0) return 0;
    // The comparison keeps this label alone; other components reaching into the same rectangle
    // would otherwise add their outlines.
    const cv::Mat component = labels(bbox) == label;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(component, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    if (contours.empty()) return 0;
    const auto largest = std::max_element(contours.begin(), contours.end(), [](const auto &a, const auto &b) {
        return cv::contourArea(a) < cv::contourArea(b);
    });
    const double perimeter = cv::arcLength(*largest, true);
    if (perimeter <= 0) return 0;
    return 4 * std::numbers::pi * area / (perimeter * perimeter);
}

} // namespace

// Only a box much taller than the rest is examined. With heights 200, 200 and 420 and a width of
// 400, the limits are 312 and 290, so the 420 box qualifies. A single box is its own median and
// never does. A box is cut at most once per call, and its parts take its place in the list.
Boxes _split_merged_vertical_diagram_boxes(const cv::Mat &gray, const Boxes &boxes, double scale, double min_width,
                                           double min_height) {
    if (gray.empty() || boxes.empty()) return boxes;
    std::vector<double> heights;
    for (const QRectF &b : boxes)
        if (b.height() > 0) heights.push_back(b.height());
    const double mh = detect::median(heights);
    Boxes out;
    for (const QRectF &b : boxes) {
        if (!(b.height() > std::max(0.78 * b.width(), 1.45 * mh))) {
            out.push_back(b);
            continue;
        }
        try {
            // Clamped to the image because cv::Mat throws on a rectangle outside it. Everything
            // measured below counts from the top of this window.
            const int wx0 = std::clamp(iround(b.x()), 0, gray.cols), wy0 = std::clamp(iround(b.y()), 0, gray.rows);
            const int wx1 = std::clamp(iround(b.x() + b.width()), 0, gray.cols);
            const int wy1 = std::clamp(iround(b.y() + b.height()), 0, gray.rows);
            const int ww = wx1 - wx0, wh = wy1 - wy0;
            if (ww < 20 || wh < 20) {
                out.push_back(b);
                continue;
            }
            const cv::Mat ink = page_ink(gray(cv::Rect(wx0, wy0, ww, wh)));
            // Lengths follow the window's width: for 400 pixels the opening is 88 long, and a row
            // needs 64 marked pixels to count as part of a line.
            const cv::Mat hmask = detect::open_horizontal(ink, std::max(12, ifloor(0.22 * ww)));
            const std::vector<int> counts = detect::row_counts(hmask);
            const int need = std::max(8, ifloor(0.16 * ww));
            if (std::count_if(counts.begin(), counts.end(), [&](int c) { return c >= need; }) < 8) {
                out.push_back(b);
                continue;
            }
            const std::vector<int> bands = detect::band_centers(counts, need);
            std::vector<double> small;
            const double small_limit = std::max(12.0, 0.18 * wh);
            // Collects the ordinary line spacing. Gaps of 2 pixels or less are left out as too
            // narrow for a cell, and so are gaps from 18% of the window height up (at least 12
            // pixels), which keeps the space between two boards out of the median.
            for (size_t i = 1; i < bands.size(); ++i) {
                const double g = bands[i] - bands[i - 1];
                if (g > 2 && g < small_limit) small.push_back(g);
            }
            if (small.size() < 3) {
                out.push_back(b);
                continue;
            }
            const double step = detect::median(small);
            std::optional<size_t> best;
            // Takes the widest gap of at least 1.8 steps with four or more lines on either side;
            // the first wins a tie. Lines at 20, 40, 60, 80, 100, 160, 180, 200, 220 and 240 have
            // a step of 20, and the gap of 60 after 100 is chosen.
            for (size_t i = 1; i < bands.size(); ++i) {
                const double g = bands[i] - bands[i - 1];
                if (g >= 1.8 * step && i >= 4 && bands.size() - i >= 4 &&
                    (!best || g > bands[*best] - bands[*best - 1]))
                    best = i;
            }
            if (!best) {
                out.push_back(b);
                continue;
            }
            // In that example the middle is 130 and the pad 5, so the upper part ends at 125 and
            // the lower starts at 135; the strip between belongs to neither.
            const int split_y = iround((bands[*best - 1] + bands[*best]) / 2.0);
            const int pad = std::max(3, iround(0.25 * step));
            const int upper_h = std::max(1, split_y - pad);
            const int lower_start = std::min(wh - 1, split_y + pad);
            const int lower_h = wh - lower_start;
            // Both parts must still meet the minimum size, which is in points: 40 at scale 2 means
            // 80 pixels. Otherwise the box stays whole.
            const int least_h = std::max(8, iround(min_height * scale)),
                      least_w = std::max(8, iround(min_width * scale));
            if (upper_h >= least_h && lower_h >= least_h && b.width() >= least_w) {
                const QRectF upper(b.x(), b.y(), b.width(), upper_h),
                    lower(b.x(), b.y() + lower_start, b.width(), lower_h);
                if (core::logging_level() <= core::LogLevel::Debug)
                    log().debug(QStringLiteral("[SPLIT_MERGED_DIAGRAM] %1 -> %2 + %3")
                                    .arg(box_text(b), box_text(upper), box_text(lower)));
                out.push_back(upper);
                out.push_back(lower);
            } else {
                out.push_back(b);
            }
        } catch (const std::exception &e) {
            // A failure concerns this box alone; it is kept uncut and the loop goes on.
            log().debug(QStringLiteral("[SPLIT_MERGED_DIAGRAM] Failed for %1: %2")
                            .arg(box_text(b), QString::fromUtf8(e.what())));
            out.push_back(b);
        }
    }
    return out;
}

// Neighbours are read from the boxes given, not from those already grown, so the outcome does not
// depend on the order of the list. The top edge is never moved.
Boxes _expand_final_boxes_to_edge_stones(const cv::Mat &gray, const Boxes &boxes, double scale, double img_w,
                                         double img_h) {
    Q_UNUSED(scale);
    if (gray.empty() || boxes.empty()) return boxes;
    cv::Mat ink;
    try {
        ink = page_ink(gray);
    } catch (const cv::Exception &) {
        return boxes;
    }
    const cv::Mat ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3));
    Boxes out;
    out.reserve(boxes.size());
    for (const QRectF &b : boxes) {
        const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
        // Estimates a cell from the box size: 480 by 280 gives a step of 40 and a search distance
        // of 54 pixels.
        const double step = std::max(8.0, std::min(w / 12, h / 7));
        const double search = std::max(6, iround(1.35 * step));
        double left_limit = 0, right_limit = img_w, bottom_limit = img_h;
        // Finds how far each side may move before it comes within 2 pixels of a neighbour. A right
        // edge at 480 with the next box at 500 may go to 498. If the neighbour already overlaps
        // the side, the limit is the box's own edge, so a limit never shrinks a box.
        for (const QRectF &o : boxes) {
            if (o == b) continue;
            const double v_overlap = std::min(y + h, o.y() + o.height()) - std::max(y, o.y());
            const double h_overlap = std::min(x + w, o.x() + o.width()) - std::max(x, o.x());
            const bool same_row = v_overlap > 0.35 * std::min(h, o.height());
            if (o.x() + o.width() < x + 0.65 * w && same_row)
                left_limit = std::max(left_limit, std::min(x, o.x() + o.width() + 2));
            if (o.x() > x + 0.35 * w && same_row) right_limit = std::min(right_limit, std::max(x + w, o.x() - 2));
            if (o.y() > y + 0.35 * h && h_overlap > 0.35 * std::min(w, o.width()))
                bottom_limit = std::min(bottom_limit, std::max(y + h, o.y() - 2));
        }
        const int sx0 = std::clamp(iround(x - search), 0, gray.cols),
                  sx1 = std::clamp(iround(x + w + search), 0, gray.cols);
        const int sy0 = std::clamp(iround(y - search), 0, gray.rows),
                  sy1 = std::clamp(iround(y + h + search), 0, gray.rows);
        if (sx1 <= sx0 || sy1 <= sy0) {
            out.push_back(b);
            continue;
        }
        const cv::Rect window(sx0, sy0, sx1 - sx0, sy1 - sy0);
        cv::Mat closed, labels, stats, centroids;
        // Closing bridges hairline breaks, so that a thinly drawn outline stays one component.
        cv::morphologyEx(ink(window), closed, cv::MORPH_CLOSE, ellipse);
        const int n = cv::connectedComponentsWithStats(closed, labels, stats, centroids, 8);
        double new_left = x, new_right = x + w, new_bottom = y + h;
        bool moved = false;
        // Label 0 is the background. The tests that follow keep compact blobs of about one cell:
        // at a step of 40, sides from 16.8 to 58 pixels. The low fill limit of 12% lets outlined
        // stones through. A stone joined to the grid lines is part of one large component and
        // drops out here.
        for (int i = 1; i < n; ++i) {
            const double area = stats.at<int>(i, cv::CC_STAT_AREA);
            const cv::Rect cb(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                              stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
            if (area < 8 || area / cb.area() < 0.12) continue;
            if (cb.width < 0.42 * step || cb.width > 1.45 * step || cb.height < 0.42 * step || cb.height > 1.45 * step)
                continue;
            if (double(std::min(cb.width, cb.height)) / std::max(cb.width, cb.height) < 0.52) continue;
            if (component_circularity(labels, i, cb, area) < 0.34) continue;
            const double sl = sx0 + cb.x, st = sy0 + cb.y, sr = sl + cb.width, sb = st + cb.height;
            const double cx = sx0 + centroids.at<double>(i, 0), cy = sy0 + centroids.at<double>(i, 1);
            const double v_overlap = std::min(y + h + 0.45 * step, sb) - std::max(y - 0.45 * step, st);
            const double h_overlap = std::min(x + w + 0.45 * step, sr) - std::max(x - 0.45 * step, sl);
            // The blob's centre must lie near the edge, up to 0.35 of a step inside it, and the
            // blob must overlap the box's height, widened by 0.45 of a step. The three side tests
            // are independent, so a blob at a corner can move two edges.
            if (cx >= x - search && cx <= x + 0.35 * step && v_overlap > 0.25 * cb.height) {
                const double target = std::max(left_limit, std::min(new_left, sl));
                if (target < new_left) {
                    new_left = target;
                    moved = true;
                }
            }
            if (cx >= x + w - 0.35 * step && cx <= x + w + search && v_overlap > 0.25 * cb.height) {
                const double target = std::min(right_limit, std::max(new_right, sr));
                if (target > new_right) {
                    new_right = target;
                    moved = true;
                }
            }
            if (cy >= y + h - 0.35 * step && cy <= y + h + search && h_overlap > 0.25 * cb.width) {
                const double target = std::min(bottom_limit, std::max(new_bottom, sb));
                if (target > new_bottom) {
                    new_bottom = target;
                    moved = true;
                }
            }
        }
        // Ink just right of the board: coordinates, letters, stones cut by the frame.
        const int bx0 = std::max(window.x, iround(x + w - 0.15 * step));
        const int bx1 = std::min(window.x + window.width, iround(std::min(right_limit, x + w + search)));
        const int by0 = std::max(window.y, iround(y + 0.1 * step));
        const int by1 = std::min(window.y + window.height, iround(y + h - 0.1 * step));
        if (bx1 > bx0 && by1 > by0) {
            const std::vector<int> cols = detect::column_counts(ink(cv::Rect(bx0, by0, bx1 - bx0, by1 - by0)));
            // A column counts as inked from 3.5% of the strip's height on, and never below 3
            // pixels: a strip of 272 needs 9.
            const int need = std::max(3, ifloor(0.035 * (by1 - by0)));
            // Scans inward from the far side and stops at the first inked column, so blank columns
            // between it and the board do not matter. That column moves the edge only if it lies
            // more than a quarter step outside, which keeps the thickness of the border line from
            // counting.
            for (int c = static_cast<int>(cols.size()) - 1; c >= 0; --c)
                if (cols[static_cast<size_t>(c)] >= need) {
                    const double candidate = bx0 + c + 1;
                    if (candidate > x + w + 0.25 * step) {
                        const double target = std::min(right_limit, std::max(new_right, candidate));
                        if (target > new_right) {
                            new_right = target;
                            moved = true;
                        }
                    }
                    break;
                }
        }
        if (!moved) {
            out.push_back(b);
            continue;
        }
        // The margin is 0.18 of a step, held between 2 and 6 pixels: 3.6 for a step of 20, 6 for
        // 40. Only sides that moved receive it.
        const double pad = std::max(2.0, std::min(6.0, 0.18 * step));
        if (new_left < x) new_left = std::max(0.0, new_left - pad);
        if (new_right > x + w) new_right = std::min({img_w, right_limit, new_right + pad});
        if (new_bottom > y + h) new_bottom = std::min({img_h, bottom_limit, new_bottom + pad});
        const QRectF grown(new_left, y, new_right - new_left, new_bottom - y);
        if (core::logging_level() <= core::LogLevel::Debug)
            log().debug(QStringLiteral("[EDGE_STONES] Expanded %1 -> %2").arg(box_text(b), box_text(grown)));
        out.push_back(grown);
    }
    return out;
}

} // namespace eklo::book
