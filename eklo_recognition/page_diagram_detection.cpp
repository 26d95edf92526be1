#include "eklo_recognition/page_diagram_detection.h"

#include "eklo_recognition/board_flattening.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/image_utils.h"
#include "eklo_recognition/page_turn.h"
#include "eklo_recognition/preprocessing_utils.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>
#include <thread>

namespace eklo::recognition {

double box_iou(const QRectF &a, const QRectF &b) {
    const QRectF i = a.intersected(b);
    if (i.isEmpty()) return 0;
    const double inter = i.width() * i.height();
    const double uni = a.width() * a.height() + b.width() * b.height() - inter;
    return uni > 0 ? inter / uni : 0;
}

std::vector<double> bands(const std::vector<double> &counts, double threshold) {
    return profile_bands(counts, threshold);
}

std::pair<double, double> regularity(const std::vector<double> &positions) {
    if (positions.size() < 2) return {0, 0};
    std::vector<double> d;
    for (size_t i = 1; i < positions.size(); ++i) d.push_back(positions[i] - positions[i - 1]);
    std::vector<double> sorted = d;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double spacing = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    if (!(spacing > 0)) return {0, 0};
    double dev = 0;
    for (double v : d) dev += std::abs(v - spacing);
    return {spacing, std::clamp(1 - dev / d.size() / spacing, 0.0, 1.0)};
}

namespace {

// The grid of the board in `area` of the page (grey), turned straight first when it is skewed.
std::optional<GridRegion> board_region(const cv::Mat &grey, const cv::Rect &area) {
    const cv::Mat plain = grey(area);
    cv::Mat crop = plain;
    // Straighten a skewed scan first: the lattice fit needs lines along the axes.
    const SkewEstimate skew = estimate_grid_skew_angle(crop, BOARD_TURN_MAX_DEGREES);
    double angle = 0;
    if (std::abs(skew.angle) >= 0.15 && skew.confidence >= 0.12) {
        angle = skew.angle;
        crop = rotate_image(crop, -angle);
    }
    GridInfo g = GridDetector().detect_grid(crop);
    // Chains of touching stones on a crowded board lie at small angles to the lines and can
    // pass for a skew: where the crop as it is shows more of a grid, with more of its black
    // stones on the crossings, it was straight.
    if (angle != 0) {
        const GridInfo straight = GridDetector().detect_grid(plain);
        if (!straight.empty() &&
            (g.empty() || (straight.columns() * straight.rows() > g.columns() * g.rows() &&
                           black_stones_on_crossings(plain, straight) > black_stones_on_crossings(crop, g) + 0.1))) {
            g = straight;
            crop = plain;
            angle = 0;
        }
    }
    // A board photographed at an angle: where the turn leaves its lines fanned out, they are set
    // square from its outer lines and the grid read there.
    cv::Matx33d unflatten = cv::Matx33d::eye();
    if (std::optional<FlattenedGrid> square = flattened_grid(crop, turned_segments(skew.lines, plain.size(), -angle),
                                                             g)) {
        g = std::move(square->grid);
        unflatten = square->homography.inv();
    }
    if (g.empty() || g.columns() < 3 || g.rows() < 3) return std::nullopt;
    // Grid corners back in page pixels (the crop was turned about its centre).
    const cv::Point2f centre(crop.cols / 2.0f, crop.rows / 2.0f);
    const cv::Matx23d back(cv::getRotationMatrix2D(centre, angle, 1.0));
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (double gx : {g.v_lines.front(), g.v_lines.back()})
        for (double gy : {g.h_lines.front(), g.h_lines.back()}) {
            const cv::Vec3d q = unflatten * cv::Vec3d(gx, gy, 1);
            const cv::Vec2d p = back * cv::Vec3d(q[0] / q[2], q[1] / q[2], 1);
            x0 = std::min(x0, p[0]), y0 = std::min(y0, p[1]), x1 = std::max(x1, p[0]), y1 = std::max(y1, p[1]);
        }
    GridRegion region;
    region.box = QRectF(QPointF(x0 + area.x, y0 + area.y), QPointF(x1 + area.x, y1 + area.y));
    region.columns = g.columns();
    region.rows = g.rows();
    region.step = g.cell_size;
    region.source = QStringLiteral("raster");
    region.edges = g.edges;
    region.skew = angle;
    return region;
}

// Faint lines between the stones of a blurred photograph break a board's ink apart into pieces
// whose boxes overlap (the words of a text stay smaller than a piece): each set of overlapping
// pieces is one area.
std::vector<cv::Rect> merged_overlapping(std::vector<cv::Rect> pieces) {
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t a = 0; a < pieces.size() && !merged; ++a)
            for (size_t b = a + 1; b < pieces.size() && !merged; ++b)
                if ((pieces[a] & pieces[b]).area() > 0) {
                    pieces[a] |= pieces[b];
                    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(b));
                    merged = true;
                }
    }
    return pieces;
}

} // namespace

std::vector<GridRegion> detect_grid_regions(const cv::Mat &image) {
    std::vector<GridRegion> out;
    cv::Mat grey = to_grey(image);
    if (grey.empty() || grey.cols < 16 || grey.rows < 16) return out;
    // A photographed page: its light evened first, so that one threshold holds on its dim side as
    // on its bright one. (A board's stones are about a fortieth of the page's width.)
    grey = evened_light(grey, grey.cols / 40.0);
    // Thin board lines at low resolution print light grey: a local threshold keeps them, next to
    // the page-wide one for solid ink.
    cv::Mat ink = ink_mask(grey), local;
    const int block = std::max(15, (grey.cols / 60) | 1);
    if (cv::countNonZero(ink) > 0) {
        cv::adaptiveThreshold(grey, local, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, 12);
        ink |= local;
    }
    const int t = std::clamp(std::max(typical_run_length(ink, true), typical_run_length(ink, false)), 1, 8);
    // A board is one connected piece of ink: its lines, and the stones on them, touch each other.
    // (Its line mask alone can fall apart where a row of stones covers the lines.)
    const cv::Mat line_pixels = line_mask(ink, true, t) | line_mask(ink, false, t);
    cv::Mat lines;
    cv::morphologyEx(ink, lines, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    const int min_side = std::max(24, grey.cols / 40);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(lines, labels, stats, centroids, 8);
    std::vector<cv::Rect> pieces;
    for (int i = 1; i < n; ++i) {
        const cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                         stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (r.width >= min_side && r.height >= min_side) pieces.push_back(r);
    }
    pieces = merged_overlapping(std::move(pieces));
    std::vector<cv::Rect> areas;
    for (const cv::Rect &r : pieces) {
        // Text blocks are large pieces too, but hold no long lines.
        if (cv::countNonZero(line_pixels(r)) < 2 * (r.width + r.height)) continue;
        const int pad = std::max(r.width, r.height) / 20 + 4;
        areas.push_back(cv::Rect(r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad) &
                        cv::Rect(0, 0, grey.cols, grey.rows));
    }
    // Each board is measured on its own (its skew estimate is most of the page's time): the boards
    // of a page are measured side by side, and kept in the order of their pieces.
    std::vector<std::optional<GridRegion>> measured(areas.size());
    std::vector<std::exception_ptr> errors(areas.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t k = next++; k < areas.size(); k = next++) try {
                measured[k] = board_region(grey, areas[k]);
            } catch (...) {
                errors[k] = std::current_exception();
            }
    };
    const size_t threads_wanted = std::min<size_t>(areas.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < threads_wanted; ++k) helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers) helper.join();
    for (const std::exception_ptr &e : errors)
        if (e) std::rethrow_exception(e);
    for (const std::optional<GridRegion> &r : measured)
        if (r) out.push_back(*r);
    // Stones can cut a board's line mask into pieces; a piece's grid lies inside the whole board's.
    std::vector<GridRegion> kept;
    for (const GridRegion &r : out) {
        const double area = r.box.width() * r.box.height();
        const bool inside = std::any_of(out.begin(), out.end(), [&](const GridRegion &o) {
            const QRectF i = o.box.intersected(r.box);
            return &o != &r && o.box.width() * o.box.height() > area && i.width() * i.height() >= 0.7 * area;
        });
        if (!inside) kept.push_back(r);
    }
    out = std::move(kept);
    std::sort(out.begin(), out.end(), [](const GridRegion &a, const GridRegion &b) {
        return std::abs(a.box.top() - b.box.top()) > 0.5 * std::min(a.box.height(), b.box.height())
                   ? a.box.top() < b.box.top()
                   : a.box.left() < b.box.left();
    });
    return out;
}

std::vector<QRectF> reconcile_grid_regions(const std::vector<QRectF> &boxes, const std::vector<GridRegion> &regions,
                                           const cv::Mat &image) {
    const QRectF page = image.empty() ? QRectF() : QRectF(0, 0, image.cols, image.rows);
    auto grown = [&](const GridRegion &r) {
        const double m = 0.5 * r.step + 3;
        QRectF b = r.box.adjusted(-m, -m, m, m);
        if (!page.isEmpty()) b = b.intersected(page);
        return b;
    };
    const auto area_of = [](const QRectF &r) { return r.width() * r.height(); };
    const auto common = [&](const QRectF &a, const QRectF &b) { return area_of(a.intersected(b)); };
    // A measured region is the board; a box stands for the regions it holds (a box over two
    // boards that stand apart gives both), and a box lying inside a region is a piece of it (its
    // lines broken by stones or labels) and gives the whole region. Each region is given once.
    std::vector<QRectF> out;
    std::vector<bool> used(regions.size(), false);
    const auto give = [&](size_t i) {
        if (used[i]) return;
        used[i] = true;
        out.push_back(grown(regions[i]));
    };
    std::vector<QRectF> plain;
    for (const QRectF &box : boxes) {
        std::vector<size_t> held;
        int host = -1;
        for (size_t i = 0; i < regions.size(); ++i) {
            const double area = area_of(regions[i].box);
            if (area <= 0) continue;
            const double inter = common(box, regions[i].box);
            if (inter >= 0.6 * area) held.push_back(i);
            else if (area_of(box) > 0 && inter >= 0.7 * area_of(box) &&
                     (host < 0 || area > area_of(regions[static_cast<size_t>(host)].box)))
                host = static_cast<int>(i);
        }
        bool apart = held.size() >= 2;
        for (size_t a = 0; a < held.size() && apart; ++a)
            for (size_t b = a + 1; b < held.size() && apart; ++b)
                apart = regions[held[a]].box.intersected(regions[held[b]].box).isEmpty();
        if (held.size() == 1 || apart) {
            for (size_t i : held) give(i);
        } else if (held.empty() && host >= 0) {
            give(static_cast<size_t>(host));
        } else {
            plain.push_back(box);
        }
    }
    for (size_t i = 0; i < regions.size(); ++i) {
        if (used[i]) continue;
        const QRectF g = grown(regions[i]);
        const bool overlaps = std::any_of(out.begin(), out.end(), [&](const QRectF &b) { return box_iou(b, g) > 0.2; });
        if (!overlaps) give(i);
    }
    // A box no region accounts for stays, unless it is mostly, or much of, a board already given.
    for (const QRectF &box : plain) {
        const double area = area_of(box);
        const bool repeat = std::any_of(out.begin(), out.end(), [&](const QRectF &b) {
            return area > 0 && (common(box, b) >= 0.5 * area || box_iou(box, b) > 0.2);
        });
        if (!repeat) out.push_back(box);
    }
    return out;
}

} // namespace eklo::recognition
