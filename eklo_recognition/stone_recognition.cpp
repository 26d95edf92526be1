#include "eklo_recognition/stone_recognition.h"

#include "eklo_recognition/image_utils.h"
#include "eklo_recognition/recognition_settings.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

namespace eklo::recognition {

namespace {

bool ink_at(const cv::Mat &ink, double x, double y) {
    const int xi = static_cast<int>(std::lround(x)), yi = static_cast<int>(std::lround(y));
    return xi >= 0 && yi >= 0 && xi < ink.cols && yi < ink.rows && ink.at<uchar>(yi, xi) != 0;
}

// Share of ink over an annulus between r0 and r1 (sampled on a polar raster).
double annulus_ink(const cv::Mat &ink, QPointF c, double r0, double r1, bool *outside = nullptr) {
    int total = 0, hit = 0, off = 0;
    const int angles = 48;
    const int radii = std::max(2, static_cast<int>(r1 - r0));
    for (int a = 0; a < angles; ++a) {
        const double th = 2 * std::numbers::pi * (a + 0.5) / angles;
        for (int r = 0; r <= radii; ++r) {
            const double rr = r0 + (r1 - r0) * r / radii;
            const double x = c.x() + rr * std::cos(th), y = c.y() + rr * std::sin(th);
            ++total;
            if (x < 0 || y < 0 || x >= ink.cols || y >= ink.rows) ++off;
            hit += ink_at(ink, x, y);
        }
    }
    if (outside) *outside = off > total * 2 / 3;
    return total > off ? static_cast<double>(hit) / (total - off) : 0;
}

// The median over directions of the share of ink along the radius from r0 to r1: a solid disc gives
// 1 even with a number on it (the number crosses only some directions), a mark's stroke far less.
double median_radial_fill(const cv::Mat &ink, QPointF c, double r0, double r1) {
    const int angles = 48;
    const int steps = std::max(3, static_cast<int>(2 * (r1 - r0)));
    std::vector<double> shares;
    for (int a = 0; a < angles; ++a) {
        const double th = 2 * std::numbers::pi * (a + 0.5) / angles;
        int seen = 0, hit = 0;
        for (int r = 0; r <= steps; ++r) {
            const double rr = r0 + (r1 - r0) * r / steps;
            const double x = c.x() + rr * std::cos(th), y = c.y() + rr * std::sin(th);
            if (x < 0 || y < 0 || x >= ink.cols || y >= ink.rows) continue;
            ++seen;
            hit += ink_at(ink, x, y);
        }
        if (seen) shares.push_back(double(hit) / seen);
    }
    if (shares.empty()) return 0;
    std::nth_element(shares.begin(), shares.begin() + static_cast<long>(shares.size() / 2), shares.end());
    return shares[shares.size() / 2];
}

// Share of directions in which some ink lies between r0 and r1: a closed outline gives 1.
double ring_closure(const cv::Mat &ink, QPointF c, double r0, double r1) {
    const int angles = 72;
    int closed = 0, seen = 0;
    const int steps = std::max(3, static_cast<int>(2 * (r1 - r0)));
    for (int a = 0; a < angles; ++a) {
        const double th = 2 * std::numbers::pi * (a + 0.5) / angles;
        bool any = false, inside = false;
        for (int r = 0; r <= steps && !any; ++r) {
            const double rr = r0 + (r1 - r0) * r / steps;
            const double x = c.x() + rr * std::cos(th), y = c.y() + rr * std::sin(th);
            inside = inside || (x >= 0 && y >= 0 && x < ink.cols && y < ink.rows);
            any = ink_at(ink, x, y);
        }
        // Directions that leave the crop (a stone cut by a tight crop) do not count either way.
        if (!inside) continue;
        ++seen;
        closed += any;
    }
    return seen >= angles * 2 / 5 ? static_cast<double>(closed) / seen : 0;
}

// How far from round the ink first met coming in from `r_out` is, about the centre of the circle
// that fits it best (a stone may be printed a little off its point): the largest distance over
// the smallest, along the diagonals and 15 degrees either side of the vertical (no grid line runs
// there, and the digits of a wide number reach out only sideways). A stone's outline is a circle
// (near 1); a square mark's corners lie 1.4 times as far out as its sides, a triangle's tip twice
// as far as its base. Ink met only inside `r_in` is the writing inside a stone whose outline the
// direction missed (a hairline's gap), and that direction does not count. 0 when too few count.
double outline_unroundness(const cv::Mat &ink, QPointF c, double r_out, double r_in) {
    std::vector<cv::Point2d> met;
    for (const double degrees : {45.0, 135.0, 225.0, 315.0, 75.0, 105.0, 255.0, 285.0}) {
        std::vector<double> found;
        const double th = degrees * std::numbers::pi / 180;
        for (const double spread : {-4.0, 0.0, 4.0}) {
            const double a = th + spread * std::numbers::pi / 180;
            for (double r = r_out; r >= r_in; r -= 0.5)
                if (ink_at(ink, c.x() + r * std::cos(a), c.y() + r * std::sin(a))) {
                    found.push_back(r);
                    break;
                }
        }
        if (found.size() < 2) continue;
        std::sort(found.begin(), found.end());
        const double r = found[found.size() / 2];
        met.emplace_back(r * std::cos(th), r * std::sin(th));
    }
    if (met.size() < 6) return 0;
    // The circle x^2 + y^2 + D x + E y + F = 0 nearest to the points, by least squares.
    cv::Mat a(static_cast<int>(met.size()), 3, CV_64F), b(static_cast<int>(met.size()), 1, CV_64F), sol;
    for (int i = 0; i < a.rows; ++i) {
        const cv::Point2d &m = met[static_cast<size_t>(i)];
        a.at<double>(i, 0) = m.x;
        a.at<double>(i, 1) = m.y;
        a.at<double>(i, 2) = 1;
        b.at<double>(i, 0) = -(m.x * m.x + m.y * m.y);
    }
    if (!cv::solve(a, b, sol, cv::DECOMP_SVD)) return 0;
    const cv::Point2d centre(-sol.at<double>(0) / 2, -sol.at<double>(1) / 2);
    double least = std::numeric_limits<double>::max(), most = 0;
    for (const cv::Point2d &m : met) {
        const double d = std::hypot(m.x - centre.x, m.y - centre.y);
        least = std::min(least, d);
        most = std::max(most, d);
    }
    return most / std::max(1.0, least);
}

// How many of the directions outline_unroundness looks along meet ink coming in from `r_out` to
// `r_in` (any of the three rays of a direction).
int directions_meeting_ink(const cv::Mat &ink, QPointF c, double r_out, double r_in) {
    int met = 0;
    for (const double degrees : {45.0, 135.0, 225.0, 315.0, 75.0, 105.0, 255.0, 285.0}) {
        bool found = false;
        for (const double spread : {-4.0, 0.0, 4.0}) {
            const double a = (degrees + spread) * std::numbers::pi / 180;
            for (double r = r_out; !found && r >= r_in; r -= 0.5)
                found = ink_at(ink, c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        }
        met += found;
    }
    return met;
}

// Radius of the ink disc along the four diagonals (no grid line runs there); a ray goes on over
// paper inside `through` from the centre.
double diagonal_radius(const cv::Mat &ink, QPointF c, double max_r, double through) {
    std::vector<double> radii;
    for (int q = 0; q < 4; ++q) {
        const double dx = (q & 1) ? 1 : -1, dy = (q & 2) ? 1 : -1;
        double r = 0;
        int gap = 0;
        for (double step = 1; step <= max_r; step += 0.5) {
            const double x = c.x() + dx * step / std::numbers::sqrt2, y = c.y() + dy * step / std::numbers::sqrt2;
            if (ink_at(ink, x, y)) {
                r = step;
                gap = 0;
            } else if (++gap > 2 && step > through) {
                break;
            }
        }
        radii.push_back(r);
    }
    std::sort(radii.begin(), radii.end());
    return (radii[1] + radii[2]) / 2;
}

// Whether the grid lines run on from the point in every direction the grid goes on in: an empty
// crossing shows them, a stone hides them.
bool crossing_visible(const cv::Mat &ink, QPointF c, double sx, double sy, bool left, bool right, bool up, bool down) {
    const auto line_on = [&](double dx, double dy, double s) {
        int seen = 0, hit = 0;
        for (double r = 0.12 * s; r <= 0.34 * s; r += 0.5) {
            const double x = c.x() + dx * r, y = c.y() + dy * r;
            bool any = false;
            for (int d = -1; d <= 1 && !any; ++d) any = ink_at(ink, x + dy * d, y + dx * d);
            ++seen;
            hit += any;
        }
        return seen > 0 && hit >= 0.85 * seen;
    };
    int expected = 0, shown = 0;
    for (const auto &[goes_on, dx, dy] :
         {std::tuple{left, -1, 0}, std::tuple{right, 1, 0}, std::tuple{up, 0, -1}, std::tuple{down, 0, 1}}) {
        if (!goes_on) continue;
        ++expected;
        shown += line_on(dx, dy, dx != 0 ? sx : sy);
    }
    return expected >= 2 && shown == expected;
}

// Whether the outline round a bare centre is a triangle's and not a stone's, looked for from half
// the spacing `s` down to an eighth: met beyond 0.36 of the spacing along at most half of the eight
// directions and not round, or along five (a photograph's blurred corner, where two lines run in
// too) and farther from round, as a tip twice as far out as the base is.
bool triangle_outline(const cv::Mat &outline, QPointF c, double s) {
    const int met = directions_meeting_ink(outline, c, 0.5 * s, 0.36 * s);
    if (met > 5) return false;
    const double unround = outline_unroundness(outline, c, 0.5 * s, 0.12 * s);
    return unround > (met <= 4 ? 1.25 : 1.5);
}

// The outline of a square mark looked at from the point `c` of spacing `s`, or from a step of 0.03
// of the spacing beside or above or below it: on a heavy edge line the grid's point can sit a pixel
// or so off the mark's centre, where the rays towards the square's corners miss them and the
// outline fits a circle nearly as well as a stone's (psgo's square on the bottom edge of a side read
// from a PDF at 3 pixels a point: 1.23 from the point, 1.33 a pixel below it). A stone's outline,
// fitted again from each, stays round. (From a step off the point the rays start a step nearer, so
// that they stay within half the spacing of it, short of the stones beside it. Only on an edge: a
// stone inside, among others, meets their outlines' fringes from a step off.)
bool square_outline(const cv::Mat &outline, QPointF c, double s, bool on_edge) {
    if (outline_unroundness(outline, c, 0.5 * s, 0.3 * s) > 1.25) return true;
    if (!on_edge) return false;
    const double d = 0.03 * s;
    for (const QPointF &step : {QPointF(d, 0), QPointF(-d, 0), QPointF(0, d), QPointF(0, -d)})
        if (outline_unroundness(outline, c + step, 0.5 * s - d, 0.3 * s) > 1.25) return true;
    return false;
}

double spacing_at(const std::vector<double> &lines, int i) {
    const size_t k = static_cast<size_t>(i - 1);
    if (lines.size() < 2) return 0.0;
    if (k == 0) return lines[1] - lines[0];
    if (k + 1 >= lines.size()) return lines[k] - lines[k - 1];
    return (lines[k + 1] - lines[k - 1]) / 2;
}

// Whether a point read as a white stone or as empty has evidence too weak to tell which. A white
// stone's outline is round and met beyond 0.36 of the spacing along most of the eight directions: a
// ring barely closed (under 0.7) and met there along two at most is a letter's or a mark's as well
// (a C on an empty point). On a blurred, unevenly lit page, a ring met along half of them at most,
// not closed all round, that is not round or has ink at its centre (the lines of an empty crossing,
// which a stone would hide) may be the lines and marks round an empty point, warped or blurred
// together; and an empty point whose centre is bare (no lines cross there) and whose outline closes
// half the ring or more, round as a stone's, may be a white stone whose outline the blur broke.
bool marginal_point(bool white, bool photographed, const cv::Mat &ink, const cv::Mat &outline, QPointF c, double s,
                    const GridInfo &grid, const GridPoint &p) {
    if (!white && !photographed) return false;
    const double sx = spacing_at(grid.v_lines, p.x), sy = spacing_at(grid.h_lines, p.y);
    const double ring = ring_closure(outline, c, 0.31 * s, std::max(0.50 * s, 0.5 * std::max(sx, sy) + 0.06 * s));
    const int met = directions_meeting_ink(outline, c, 0.5 * s, 0.36 * s);
    if (white && met <= 2 && ring < 0.7) return true;
    if (!photographed) return false;
    const bool bare_centre = annulus_ink(ink, c, 0, 0.12 * s) < 0.02;
    const double unround = outline_unroundness(outline, c, 0.5 * s, 0.12 * s);
    if (white) return met <= 4 && ring < 0.9 && (unround > 1.15 || !bare_centre);
    return bare_centre && ring >= 0.45 && unround > 0 && unround <= 1.1;
}

} // namespace

double local_cell(const GridInfo &grid, const GridPoint &p) {
    return std::min(spacing_at(grid.v_lines, p.x), spacing_at(grid.h_lines, p.y));
}

StoneRecognizer::StoneRecognizer(QVariantMap recognition_settings) : settings_(std::move(recognition_settings)) {}

PointTexts StoneRecognizer::detect_stones(const cv::Mat &image, const GridInfo &grid) {
    PointTexts stones;
    ocr_hints.clear();
    last_measured_diameter.reset();
    last_diameters.clear();
    last_diameter_source.clear();
    marginal_points.clear();
    last_effective_grid_info = grid;
    const cv::Mat grey = to_grey(image);
    if (grey.empty() || grid.empty()) return stones;
    // A crop whose light wants evening is a photographed page's (unevenly lit, grey paper).
    const bool photographed = evened_light(grey, grid.cell_size).data != grey.data;
    const cv::Mat ink = ink_mask(grey);
    cv::Mat strokes = stroke_mask(grey);
    if (photographed && cv::countNonZero(ink) > 0) {
        // The faint outline of a white stone beside black ones on a photographed page: the black
        // stones darken the local threshold's mean until the outline is no darker than it. Near
        // black stones (what is left of the ink once its lines are worn away), the local threshold
        // is taken again with the ink set to paper; not on the blurred rim of the ink itself, which
        // would bring a black stone's edge into the ring of the empty point beside it.
        cv::Mat lifted = grey.clone(), local, solid, near, rim;
        lifted.setTo(cv::Scalar(ink_levels(grey).paper), ink);
        const int block = std::max(15, (std::min(grey.cols, grey.rows) / 20) | 1);
        cv::adaptiveThreshold(lifted, local, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, 12);
        const auto disc = [](double d) {
            const int k = std::max(3, static_cast<int>(d) | 1);
            return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
        };
        cv::erode(ink, solid, disc(0.3 * grid.cell_size));
        cv::dilate(solid, near, disc(1.3 * grid.cell_size));
        cv::dilate(ink, rim, disc(0.12 * grid.cell_size));
        strokes |= local & near & ~rim;
    }
    cv::Mat outline;
    cv::bitwise_or(strokes, ink, outline);
    const double black_t = setting_double(settings_, QStringLiteral("black_fill_threshold"), 0.8);
    const double white_t = setting_double(settings_, QStringLiteral("white_ring_threshold"), 0.6);
    std::vector<double> diameters;
    for (int y = 1; y <= grid.rows(); ++y) {
        for (int x = 1; x <= grid.columns(); ++x) {
            const GridPoint p{x, y};
            const QPointF c = grid.point_at(p);
            const double s = local_cell(grid, p);
            if (!(s > 4)) continue;
            OcrHint h;
            bool outside = false;
            // Inside the body of any stone from a third of the spacing in radius up.
            // Large stones keep a solid band outside any number they carry.
            h.fill = std::max(median_radial_fill(ink, c, 0.20 * s, 0.31 * s),
                              median_radial_fill(ink, c, 0.34 * s, 0.40 * s) >= 0.9 ? 1.0 : 0.0);
            annulus_ink(ink, c, 0.20 * s, 0.31 * s, &outside);
            // A small mark with a thick outline (a square) fills the inner band too; a stone's
            // body goes on beyond it.
            if (h.fill >= black_t && !outside && median_radial_fill(ink, c, 0.32 * s, 0.36 * s) >= 0.5) {
                h.stone = BLACK_TEXT;
                const double inner_ink = annulus_ink(ink, c, 0, 0.20 * s);
                h.inner = 1 - inner_ink;
                // The rays pass through the white strokes of a number printed on the stone, which
                // lie within a third of the spacing from its centre.
                diameters.push_back(2 * diagonal_radius(ink, c, 0.7 * s, 0.33 * s) + 1);
            } else {
                h.ring = ring_closure(strokes, c, 0.31 * s, 0.50 * s);
                if (h.ring < white_t) {
                    // Rows farther apart than columns put the outline of a stone as wide as the
                    // rows beyond half the column spacing, and beside black stones the local
                    // threshold loses the outline's inner fringe: the outline is looked for out to
                    // the larger spacing, in the ink as well, where the crossing is hidden.
                    const double sx = spacing_at(grid.v_lines, x), sy = spacing_at(grid.h_lines, y);
                    const double wide = std::max(0.50 * s, 0.5 * std::max(sx, sy) + 0.06 * s);
                    const double ring = ring_closure(outline, c, 0.31 * s, wide);
                    if (ring >= white_t &&
                        !crossing_visible(outline, c, sx, sy, x > 1, x<grid.columns(), y> 1, y < grid.rows()))
                        h.ring = ring;
                }
                // A square mark on an empty point, as large as a small stone and hiding the lines
                // inside it, closes the ring as well: a white stone's outline is round. (Looked at
                // where nothing is written inside, and not beyond half the spacing, where the stones
                // beside it begin. A small square's heavy border, as psgo's on an edge point at 150
                // dpi, comes in to a quarter of the spacing: the ink of the body's band there, with
                // none nearer the centre, is that border, far inside any stone's outline.) A
                // triangle's sides come in to a quarter of the spacing, where a number would be
                // written, and leave its centre bare: where the outline is met beyond 0.36 of the
                // spacing along at most half of the eight directions (a stone's along seven or
                // eight), and looked for down to an eighth of the spacing it is not round, the ring
                // is a triangle's.
                const bool bare_centre = annulus_ink(ink, c, 0, 0.12 * s) < 0.02;
                const bool on_edge = x == 1 || x == grid.columns() || y == 1 || y == grid.rows();
                const bool bare_inside = annulus_ink(ink, c, 0, 0.25 * s) < 0.02 ||
                                         (h.fill >= 0.15 && annulus_ink(ink, c, 0, 0.22 * s) < 0.02);
                if (h.ring >= white_t && ((bare_inside && square_outline(outline, c, s, on_edge)) ||
                                          (bare_centre && triangle_outline(outline, c, s))))
                    h.ring = 0;
                // A mark drawn over an empty crossing, smaller than a stone, closes the ring as well
                // (sgf2dg's square on an edge point, round the heavy edge line): the lines run on from
                // the point through it, which a stone hides, and its outline reaches past 0.36 of the
                // spacing only at its corners (a stone's along seven or eight directions).
                if (h.ring >= white_t &&
                    crossing_visible(outline, c, spacing_at(grid.v_lines, x), spacing_at(grid.h_lines, y), x > 1,
                                     x<grid.columns(), y> 1, y < grid.rows()) &&
                    directions_meeting_ink(outline, c, 0.5 * s, 0.36 * s) <= 4)
                    h.ring = 0;
                if (h.ring >= white_t) {
                    h.stone = WHITE_TEXT;
                    h.inner = annulus_ink(ink, c, 0, 0.25 * s);
                }
                if (marginal_point(h.stone == WHITE_TEXT, photographed, ink, outline, c, s, grid, p))
                    marginal_points.insert(p);
            }
            if (!h.stone.isEmpty()) stones[p] = h.stone;
            ocr_hints[p] = h;
        }
    }
    last_diameters = diameters;
    if (!diameters.empty()) {
        std::sort(diameters.begin(), diameters.end());
        last_measured_diameter = diameters[diameters.size() / 2];
        last_diameter_source = QStringLiteral("black stones (%1)").arg(diameters.size());
    }
    return stones;
}

} // namespace eklo::recognition
