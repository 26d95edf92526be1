#include "eklo_recognition/board_flattening.h"

#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/preprocessing_utils.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace eklo::recognition {

namespace {

cv::Matx33d turn_about_centre(cv::Size size, double degrees) {
    const cv::Matx23d m(cv::getRotationMatrix2D(cv::Point2f(size.width / 2.0f, size.height / 2.0f), degrees, 1.0));
    return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1};
}

// A segment of one family in the family's own frame: `along` runs with the lines (x for the rows,
// y for the columns), `across` is where the segment's line crosses the image's middle, `slope`
// its rise across per pixel along.
struct FamilySegment {
    double slope = 0, across = 0, length = 0, from = 0, to = 0;
};

// One line of a family: segments that cross the middle at about the same place.
struct FamilyLine {
    double across = 0, extent = 0;
};

struct Family {
    // slope = a + b * across: the lines of one family seen in perspective meet in one point, so
    // their slopes change evenly with where they cross the middle.
    double a = 0, b = 0;
    double first = 0, last = 0; // `across` of the outer lines
    bool found = false;
    double slope_at(double across) const { return a + b * across; }
    double fan_degrees() const {
        return std::abs(std::atan(slope_at(last)) - std::atan(slope_at(first))) * 180 / std::numbers::pi;
    }
};

// Weighted least squares of slope on place, twice: the second time without the segments the
// first left far off (a stone's outline, a word). A change of slope that the segments' scatter
// does not show clearly (a dense board gives few long segments) is taken as none: the family's
// lines are parallel then.
bool fit_slopes(const std::vector<FamilySegment> &segs, Family &f) {
    std::vector<bool> kept(segs.size(), true);
    for (int round = 0; round < 2; ++round) {
        double w = 0, w2 = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t i = 0; i < segs.size(); ++i) {
            if (!kept[i]) continue;
            const FamilySegment &s = segs[i];
            w += s.length, w2 += s.length * s.length, sx += s.length * s.across, sy += s.length * s.slope;
            sxx += s.length * s.across * s.across, sxy += s.length * s.across * s.slope;
        }
        if (w <= 0) return false;
        const double mx = sx / w, my = sy / w, var = sxx / w - mx * mx;
        f.b = var > 1e-9 ? (sxy / w - mx * my) / var : 0;
        f.a = my - f.b * mx;
        if (round == 1) {
            double scatter = 0;
            for (size_t i = 0; i < segs.size(); ++i)
                if (kept[i]) scatter += segs[i].length * std::pow(segs[i].slope - f.slope_at(segs[i].across), 2);
            const double samples = w * w / w2;
            const double error = var > 1e-9 && samples > 2 ? std::sqrt(scatter / w / (samples - 2) / var) : 1e18;
            if (std::abs(f.b) < 3 * error) {
                f.b = 0;
                f.a = my;
            }
            break;
        }
        std::vector<double> residuals;
        for (const FamilySegment &s : segs) residuals.push_back(std::abs(s.slope - f.slope_at(s.across)));
        std::vector<double> sorted = residuals;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
        const double limit = std::max(3 * sorted[sorted.size() / 2], 0.002);
        for (size_t i = 0; i < segs.size(); ++i) kept[i] = residuals[i] <= limit;
    }
    return true;
}

// The family's lines: its segments grouped by where they cross the middle; the outer ones are the
// first and last whose extent is at least half the longest's.
Family family_of(std::vector<FamilySegment> segs, double tolerance) {
    Family f;
    if (segs.size() < 4 || !fit_slopes(segs, f)) return f;
    std::sort(segs.begin(), segs.end(),
              [](const FamilySegment &p, const FamilySegment &q) { return p.across < q.across; });
    std::vector<FamilyLine> lines;
    double from = 0, to = 0, weighted = 0, weight = 0, previous = -1e18;
    const auto close_line = [&] {
        if (weight > 0) lines.push_back({weighted / weight, to - from});
    };
    for (const FamilySegment &s : segs) {
        if (s.across - previous > tolerance) {
            close_line();
            from = s.from, to = s.to, weighted = 0, weight = 0;
        }
        from = std::min(from, s.from), to = std::max(to, s.to);
        weighted += s.across * s.length, weight += s.length;
        previous = s.across;
    }
    close_line();
    double longest = 0;
    for (const FamilyLine &l : lines) longest = std::max(longest, l.extent);
    std::vector<double> long_lines;
    for (const FamilyLine &l : lines)
        if (l.extent >= 0.5 * longest) long_lines.push_back(l.across);
    if (long_lines.size() < 4) return f;
    f.first = long_lines.front();
    f.last = long_lines.back();
    f.found = true;
    return f;
}

} // namespace

std::vector<cv::Vec4d> turned_segments(const std::vector<cv::Vec4i> &segments, cv::Size size, double degrees) {
    const cv::Matx33d turn = turn_about_centre(size, degrees);
    std::vector<cv::Vec4d> out;
    out.reserve(segments.size());
    for (const cv::Vec4i &s : segments) {
        const cv::Vec3d p = turn * cv::Vec3d(s[0], s[1], 1), q = turn * cv::Vec3d(s[2], s[3], 1);
        out.emplace_back(p[0], p[1], q[0], q[1]);
    }
    return out;
}

std::optional<GridFlattening> fanned_grid_flattening(const std::vector<cv::Vec4d> &found, cv::Size size,
                                                     double min_fan_degrees) {
    if (size.width < 32 || size.height < 32) return std::nullopt;
    const int side = std::min(size.width, size.height);
    const double cx = size.width / 2.0, cy = size.height / 2.0;
    const double most = std::tan(8 * std::numbers::pi / 180);
    std::vector<FamilySegment> rows, columns;
    for (const cv::Vec4d &s : found) {
        const double dx = s[2] - s[0], dy = s[3] - s[1], length = std::hypot(dx, dy);
        if (std::abs(dy) <= most * std::abs(dx)) {
            const double m = dy / dx;
            rows.push_back({m, s[1] + m * (cx - s[0]), length, std::min(s[0], s[2]), std::max(s[0], s[2])});
        } else if (std::abs(dx) <= most * std::abs(dy)) {
            const double m = dx / dy;
            columns.push_back({m, s[0] + m * (cy - s[1]), length, std::min(s[1], s[3]), std::max(s[1], s[3])});
        }
    }
    // Parallel segments of one thick or blurred line lie a pixel or two apart.
    const double tolerance = std::max(3.0, side / 120.0);
    const Family h = family_of(rows, tolerance), v = family_of(columns, tolerance);
    if (!h.found || !v.found) return std::nullopt;
    // A turn sets rows and columns square together: a turn by t gives the rows a slope of -tan t and
    // the columns one of tan t. What no turn mends is a family fanned out, or the two families
    // turned apart (the page seen obliquely shears a board).
    const double middle_h = (h.first + h.last) / 2, middle_v = (v.first + v.last) / 2;
    const double shear = std::abs(std::atan(h.slope_at(middle_h)) + std::atan(v.slope_at(middle_v))) * 180 /
                         std::numbers::pi;
    if (std::max({h.fan_degrees(), v.fan_degrees(), shear}) < min_fan_degrees) return std::nullopt;
    // Corners where the outer rows (y = m (x - cx) + c) meet the outer columns (x = n (y - cy) + d).
    const auto corner = [&](double c, double d) {
        const double m = h.slope_at(c), n = v.slope_at(d);
        const double x = (n * (c - cy - m * cx) + d) / (1 - n * m);
        return cv::Point2f(float(x), float(m * (x - cx) + c));
    };
    const std::array<cv::Point2f, 4> quad{corner(h.first, v.first), corner(h.first, v.last), corner(h.last, v.last),
                                          corner(h.last, v.first)};
    const auto distance = [](cv::Point2f p, cv::Point2f q) { return std::hypot(double(p.x - q.x), double(p.y - q.y)); };
    const double width = (distance(quad[0], quad[1]) + distance(quad[3], quad[2])) / 2;
    const double height = (distance(quad[0], quad[3]) + distance(quad[1], quad[2])) / 2;
    if (width < side / 4.0 || height < side / 4.0) return std::nullopt;
    const cv::Point2f centre = (quad[0] + quad[1] + quad[2] + quad[3]) / 4;
    const float hw = float(width / 2), hh = float(height / 2);
    const std::array<cv::Point2f, 4> square{centre + cv::Point2f(-hw, -hh), centre + cv::Point2f(hw, -hh),
                                            centre + cv::Point2f(hw, hh), centre + cv::Point2f(-hw, hh)};
    return GridFlattening{cv::Matx33d(cv::getPerspectiveTransform(quad.data(), square.data())),
                          cv::Rect2d(square[0], square[2])};
}

std::optional<FlattenedGrid> flattened_grid(const cv::Mat &image, const std::vector<cv::Vec4d> &segments,
                                            const std::optional<GridInfo> &as_is) {
    const std::optional<GridFlattening> f = fanned_grid_flattening(segments, image.size());
    if (!f) return std::nullopt;
    const cv::Mat square = flattened(image, f->homography);
    GridInfo flat = GridDetector().detect_grid(square);
    if (flat.empty()) return std::nullopt;
    const double reach = flat.cell_size / 2;
    const bool spans = flat.v_lines.front() >= f->square.x - reach && flat.v_lines.back() <= f->square.br().x + reach &&
                       flat.h_lines.front() >= f->square.y - reach && flat.h_lines.back() <= f->square.br().y + reach;
    if (!spans) return std::nullopt;
    const GridInfo own = as_is ? *as_is : GridDetector().detect_grid(image);
    if (!own.empty() && own.columns() * own.rows() >= flat.columns() * flat.rows()) return std::nullopt;
    // Chains of touching stones on a crowded square board can pass for fanned lines: a flattening
    // that leaves fewer of the black stones on the crossings than the grid as it is bent the board.
    if (!own.empty() && black_stones_on_crossings(square, flat) < black_stones_on_crossings(image, own) - 0.1)
        return std::nullopt;
    return FlattenedGrid{f->homography, std::move(flat)};
}

cv::Mat flattened(const cv::Mat &image, const cv::Matx33d &flattening, double turn_degrees) {
    if (image.empty()) return image;
    cv::Mat out;
    cv::warpPerspective(image, out, cv::Mat(flattening * turn_about_centre(image.size(), turn_degrees)), image.size(),
                        cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        image.depth() == CV_8U ? border_paper(image) : cv::Scalar::all(255));
    return out;
}

cv::Matx33d scaled_flattening(const cv::Matx33d &flattening, double factor) {
    const cv::Matx33d s(factor, 0, 0, 0, factor, 0, 0, 0, 1);
    const cv::Matx33d inverse(1 / factor, 0, 0, 0, 1 / factor, 0, 0, 0, 1);
    return s * flattening * inverse;
}

} // namespace eklo::recognition
