#include "eklo_recognition/grid_detection.h"

#include "eklo_core/logging.h"
#include "eklo_recognition/image_utils.h"
#include "eklo_recognition/recognition_settings.h"

#include <opencv2/imgproc.hpp>

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace eklo::recognition {

namespace {
const auto log = core::get_logger(QStringLiteral("eklo_recognition.grid_detection"));

} // namespace

cv::Mat line_mask(const cv::Mat &ink, bool horizontal, int thickness, int least_run) {
    const int across = 2 * thickness + 3;
    const int along = least_run > 0 ? least_run : std::max(8, 4 * thickness + 4);
    const cv::Size thick_kernel = horizontal ? cv::Size(1, across) : cv::Size(across, 1);
    const cv::Size join_kernel = horizontal ? cv::Size(across, 1) : cv::Size(1, across);
    const cv::Size keep_kernel = horizontal ? cv::Size(along, 1) : cv::Size(1, along);
    cv::Mat thick, thin, out;
    cv::morphologyEx(ink, thick, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, thick_kernel));
    cv::subtract(ink, thick, thin);
    cv::morphologyEx(thin, thin, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, join_kernel));
    cv::morphologyEx(thin, out, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, keep_kernel));
    // A board's frame may be printed four times as thick as its lines or more (at 300 dpi, a
    // rule of a point and a half over lines of a third of a point): a straight stroke up to three
    // times the thickness taken out, running on for many lines' widths, is a line too. Stones are
    // far thicker, and a row of touching ones leaves no long straight band that thin.
    const cv::Size thicker_kernel = horizontal ? cv::Size(1, 3 * across) : cv::Size(3 * across, 1);
    const int long_run = 8 * across;
    const cv::Size long_kernel = horizontal ? cv::Size(long_run, 1) : cv::Size(1, long_run);
    cv::Mat thicker, frame;
    cv::morphologyEx(thick, thicker, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, thicker_kernel));
    cv::subtract(thick, thicker, frame);
    cv::morphologyEx(frame, frame, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, long_kernel));
    if (cv::countNonZero(frame) > 0) out |= frame;
    return out;
}

namespace {

std::vector<double> profile_of(const cv::Mat &mask, bool rows, cv::Rect area) {
    area &= cv::Rect(0, 0, mask.cols, mask.rows);
    const int n = rows ? mask.rows : mask.cols;
    std::vector<double> p(static_cast<size_t>(n), 0.0);
    if (area.empty()) return p;
    const cv::Mat sub = mask(area);
    cv::Mat sums;
    cv::reduce(sub, sums, rows ? 1 : 0, cv::REDUCE_SUM, CV_64F);
    const int offset = rows ? area.y : area.x;
    for (int i = 0; i < (rows ? area.height : area.width); ++i)
        p[static_cast<size_t>(offset + i)] = sums.at<double>(rows ? i : 0, rows ? 0 : i) / 255.0;
    return p;
}

double max_near(const std::vector<double> &p, double pos, int radius) {
    const int c = static_cast<int>(std::lround(pos));
    double m = 0;
    for (int i = c - radius; i <= c + radius; ++i)
        if (i >= 0 && i < static_cast<int>(p.size())) m = std::max(m, p[static_cast<size_t>(i)]);
    return m;
}

struct Axis {
    LatticeFit fit;
    std::vector<double> profile;
    double peak = 0;
};

// `min_spacing`: the least spacing the board's stones allow (0: none measured).
Axis find_axis(const cv::Mat &mask, bool rows, cv::Rect area, int thickness, double min_spacing, bool small) {
    Axis a;
    a.profile = profile_of(mask, rows, area);
    a.peak = a.profile.empty() ? 0 : *std::max_element(a.profile.begin(), a.profile.end());
    const double min_length = std::max(12.0, 6.0 * thickness);
    if (a.peak < min_length) return a;
    // Where stones set the least spacing, a line shown only across one empty point between stones
    // is a candidate, however long the board's edge line is.
    const double candidate = min_spacing > 0 ? (small ? std::min(0.2 * a.peak, 0.75 * min_spacing) : 0.2 * a.peak)
                                             : 0.3 * a.peak;
    const std::vector<double> bands = profile_bands(a.profile, candidate);
    a.fit = fit_lattice(bands, a.profile, std::max({5.0, 2.0 * thickness + 2, min_spacing}),
                        (min_spacing > 0 ? 0.08 : 0.12) * a.peak, min_spacing > 0 ? 2 : 1);
    return a;
}

// Radius of the largest solid disc in the ink (a black stone's), or 0 when there is none or the
// ink holds something larger than a stone could be.
double black_stone_radius(const cv::Mat &ink) {
    cv::Mat distance;
    cv::distanceTransform(ink, distance, cv::DIST_L2, 3);
    double largest = 0;
    cv::minMaxLoc(distance, nullptr, &largest);
    return largest >= 3 && largest <= std::min(ink.cols, ink.rows) / 6.0 ? largest : 0.0;
}

// Centres of the black stones: the deep middles of solid discs `radius` wide (touching stones
// meet only at a point, so each keeps a middle of its own).
std::vector<cv::Point2d> black_stone_centres(const cv::Mat &solid, double radius) {
    std::vector<cv::Point2d> out;
    if (radius <= 0) return out;
    cv::Mat distance, deep, labels, stats, centroids;
    cv::distanceTransform(solid, distance, cv::DIST_L2, 3);
    cv::threshold(distance, deep, 0.75 * radius, 255, cv::THRESH_BINARY);
    deep.convertTo(deep, CV_8U);
    const int n = cv::connectedComponentsWithStats(deep, labels, stats, centroids, 8, CV_32S);
    for (int i = 1; i < n; ++i) {
        // A middle is small and round; a longer piece is two stones run together, or not a stone.
        const int width = stats.at<int>(i, cv::CC_STAT_WIDTH), height = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        if (std::max(width, height) > 0.8 * radius + 2) continue;
        out.emplace_back(centroids.at<double>(i, 0), centroids.at<double>(i, 1));
    }
    return out;
}

// Share of `centres` standing on a crossing of the lines: within a fifth of a step of one, and
// not beyond the outer lines. Stones between the lines or beyond them are a wrong lattice.
double share_on_crossings(const GridInfo &g, const std::vector<cv::Point2d> &centres) {
    if (centres.empty() || g.empty()) return 0;
    const auto near_line = [](const std::vector<double> &lines, double v) {
        const double step = (lines.back() - lines.front()) / double(lines.size() - 1);
        if (v < lines.front() - 0.3 * step || v > lines.back() + 0.3 * step) return false;
        const auto it = std::min_element(lines.begin(), lines.end(),
                                         [&](double a, double b) { return std::abs(a - v) < std::abs(b - v); });
        return std::abs(*it - v) <= 0.2 * step;
    };
    int on = 0;
    for (const cv::Point2d &c : centres) on += near_line(g.v_lines, c.x) && near_line(g.h_lines, c.y);
    return double(on) / double(centres.size());
}

// How many of `lines` (x of vertical ones, y of horizontal ones) are drawn from `from` to `to`
// across them: ink, line or stones, within a pixel of the line over at least a third of that.
int lines_drawn(const cv::Mat &ink, const std::vector<double> &lines, double from, double to, bool vertical) {
    int drawn = 0;
    for (double l : lines) {
        const int at = static_cast<int>(std::lround(l));
        int seen = 0, hit = 0;
        for (int along = static_cast<int>(from); along <= static_cast<int>(to); ++along) {
            const int x = vertical ? at : along, y = vertical ? along : at;
            if (x < 0 || y < 0 || x >= ink.cols || y >= ink.rows) continue;
            ++seen;
            bool any = false;
            for (int d = -1; d <= 1 && !any; ++d) {
                const int xx = vertical ? x + d : x, yy = vertical ? y : y + d;
                any = xx >= 0 && yy >= 0 && xx < ink.cols && yy < ink.rows && ink.at<uchar>(yy, xx);
            }
            hit += any;
        }
        drawn += seen > 0 && hit * 3 >= seen;
    }
    return drawn;
}

// A lattice of every other line, where rows of stones hide the lines between: as many black
// stones stand half way between its lines as on them. The step is halved, when it may be.
void halve_under_stones(LatticeFit &fit, const std::vector<double> &stones, double min_spacing) {
    const double s = fit.spacing;
    if (fit.positions.size() < 2 || s / 2 < min_spacing) return;
    int on = 0, between = 0;
    for (double c : stones) {
        if (c < fit.positions.front() - 0.3 * s || c > fit.positions.back() + 0.3 * s) continue;
        const double f = std::fmod((c - fit.positions.front()) / s + 4, 1.0);
        on += f <= 0.2 || f >= 0.8;
        between += std::abs(f - 0.5) <= 0.2;
    }
    if (between < 3 || between < 0.5 * on) return;
    std::vector<double> halved;
    for (size_t i = 0; i < fit.positions.size(); ++i) {
        if (i > 0) halved.push_back((fit.positions[i - 1] + fit.positions[i]) / 2);
        halved.push_back(fit.positions[i]);
    }
    fit.positions = std::move(halved);
    fit.spacing = s / 2;
}

// The ink with white stones cleared: paper enclosed by a round outline about as wide as a black
// stone is a white stone (an empty cell's paper is square, fuller than a disc of its inscribed
// circle, or cut by the stones beside it). Stones with something printed on them stay.
cv::Mat without_white_stones(const cv::Mat &ink, double radius, int thickness, bool small,
                             std::vector<cv::Point2d> *centres) {
    cv::Mat paper, labels, stats, centroids, distance;
    cv::bitwise_not(ink, paper);
    const int n = cv::connectedComponentsWithStats(paper, labels, stats, centroids, 4, CV_32S);
    cv::distanceTransform(paper, distance, cv::DIST_L2, 3);
    std::vector<float> deepest(static_cast<size_t>(n), 0.0f);
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x) {
            float &d = deepest[static_cast<size_t>(labels.at<int>(y, x))];
            d = std::max(d, distance.at<float>(y, x));
        }
    cv::Mat out = ink.clone();
    for (int i = 1; i < n; ++i) {
        const double d = deepest[static_cast<size_t>(i)];
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        const int left = stats.at<int>(i, cv::CC_STAT_LEFT), top = stats.at<int>(i, cv::CC_STAT_TOP);
        const int width = stats.at<int>(i, cv::CC_STAT_WIDTH), height = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        if (d < 0.6 * radius || d > 1.2 * radius) continue;
        if (left == 0 || top == 0 || left + width >= ink.cols || top + height >= ink.rows) continue;
        // A small disc's inscribed radius comes out short by part of a pixel: it still fills no
        // more of its box than a disc does (a cell's square fills all of it).
        const bool round = area <= 1.15 * CV_PI * d * d ||
                           (small && area <= 0.83 * width * height && area <= 1.3 * CV_PI * d * d);
        if (!round || std::abs(width - height) > 0.2 * std::max(width, height)) continue;
        const cv::Point centre(static_cast<int>(std::lround(centroids.at<double>(i, 0))),
                               static_cast<int>(std::lround(centroids.at<double>(i, 1))));
        // No farther than a black stone's edge and its outline: round outlines of small stones
        // make the typical run wider than a line, and the clearing would reach the lines beside.
        const double clear = !small ? d + thickness + 0.5 : std::min(d + thickness + 0.5, radius + 2);
        cv::circle(out, centre, static_cast<int>(std::lround(clear)), cv::Scalar(0), cv::FILLED);
        if (centres) centres->emplace_back(centroids.at<double>(i, 0), centroids.at<double>(i, 1));
    }
    return out;
}

// Lines added at the ends of one axis where stones stand centred on the next place of the lattice
// (a row of stones hides its line): a crowded board's outer lines show little of themselves.
void extend_by_stones(std::vector<double> &lines, double step, const std::vector<double> &crossing, bool vertical,
                      int limit, double radius, const std::function<bool(double, double)> &stone_at) {
    if (lines.empty() || crossing.empty()) return;
    const auto stones_on = [&](double pos) {
        int n = 0;
        for (double c : crossing) n += vertical ? stone_at(pos, c) : stone_at(c, pos);
        return n;
    };
    const int enough = std::max(2, static_cast<int>(std::ceil(0.3 * static_cast<double>(crossing.size()))));
    for (int guard = 0; guard < 52; ++guard) {
        const double after = lines.back() + step;
        if (after + 0.8 * radius >= limit || stones_on(after) < enough) break;
        lines.push_back(after);
    }
    for (int guard = 0; guard < 52; ++guard) {
        const double before = lines.front() - step;
        if (before - 0.8 * radius < 0 || stones_on(before) < enough) break;
        lines.insert(lines.begin(), before);
    }
}

// True when a stone's round edge stands about `radius` around (x, y): ink at that distance in
// nearly every direction, as a black stone's rim or a white one's outline leave it, whatever is
// printed on the stone. An empty crossing's lines cross the circle in four places only.
bool stone_outline_at(const cv::Mat &ink, double x, double y, double radius) {
    constexpr int directions = 32;
    int inked = 0;
    for (int k = 0; k < directions; ++k) {
        const double a = 2 * CV_PI * k / directions;
        bool any = false;
        for (double r = 0.75 * radius; r <= 1.1 * radius && !any; r += 0.5) {
            const int px = static_cast<int>(std::lround(x + r * std::cos(a)));
            const int py = static_cast<int>(std::lround(y + r * std::sin(a)));
            any = px >= 0 && py >= 0 && px < ink.cols && py < ink.rows && ink.at<uchar>(py, px);
        }
        inked += any;
    }
    return inked >= 0.75 * directions;
}

// True when the lines across stop at this line (nothing of them continues beyond it). A stone on
// the line's crossing hides a stub as long as its radius, and that line tells nothing.
bool lines_stop_at(const cv::Mat &cross_mask, double line_pos, double step, const std::vector<double> &crossing,
                   bool horizontal_line, int direction, int thickness,
                   const std::function<bool(double, double)> &stone_at) {
    const int from = static_cast<int>(std::lround(line_pos + direction * (thickness + 2)));
    const int to = static_cast<int>(std::lround(line_pos + direction * 0.45 * step));
    const int limit = horizontal_line ? cross_mask.rows : cross_mask.cols;
    const int lo = std::max(0, std::min(from, to));
    const int hi = std::min(limit - 1, std::max(from, to));
    if (hi - lo < 2) return true; // cropped at the line: nothing beyond it is shown
    int continued = 0, seen = 0;
    for (double c : crossing) {
        if (stone_at && (horizontal_line ? stone_at(c, line_pos) : stone_at(line_pos, c))) continue;
        ++seen;
        const int ci = static_cast<int>(std::lround(c));
        int ink = 0;
        for (int i = lo; i <= hi; ++i) {
            bool any = false;
            for (int d = -thickness - 1; d <= thickness + 1 && !any; ++d) {
                const int x = horizontal_line ? ci + d : i;
                const int y = horizontal_line ? i : ci + d;
                if (x >= 0 && y >= 0 && x < cross_mask.cols && y < cross_mask.rows && cross_mask.at<uchar>(y, x))
                    any = true;
            }
            ink += any;
        }
        // Stubs of 0.4 steps, their ends softened by the line masks, cover a third of it or more.
        if (ink >= std::max(2.0, 0.35 * (hi - lo + 1))) ++continued;
    }
    return continued < 0.3 * static_cast<double>(std::max(seen, 1));
}

// The ink across a line, in pixels of full darkness: at the middles of its cells (crossings left
// out), the darkness of the dark run through the line, summed. Runs longer than a quarter step
// are a stone lying over the line and are left out; of the rest, a low share is the line alone.
// Negative when stones cover every middle.
double line_weight(const cv::Mat &grey, const InkLevels &levels, double pos, bool horizontal,
                   const std::vector<double> &crossing, double step) {
    const double range = std::max(1.0, levels.paper - levels.dark);
    const int half = std::max(2, static_cast<int>(0.22 * step));
    const int longest = std::max(4, static_cast<int>(0.25 * step));
    const int c = static_cast<int>(std::lround(pos));
    const auto weight_at = [&](int along, bool on_line) -> std::optional<double> {
        const auto darkness = [&](int d) {
            const int x = horizontal ? along : c + d;
            const int y = horizontal ? c + d : along;
            if (x < 0 || y < 0 || x >= grey.cols || y >= grey.rows) return 0.0;
            return std::clamp((levels.paper - grey.at<uchar>(y, x)) / range, 0.0, 1.0);
        };
        // The run of darkness around the line's centre (a pixel of antialiasing either side).
        int lo = 0, hi = 0;
        while (lo > -half && darkness(lo - 1) > 0.15) --lo;
        while (hi < half && darkness(hi + 1) > 0.15) ++hi;
        // On the line: its ink is there (a thin line between two pixel rows is half dark in each).
        // Paper at a cell's middle is the inside of a white stone or a label's patch, no line.
        const double core = std::max({darkness(-1), darkness(0), darkness(1)});
        if (hi - lo + 1 > longest || core < (on_line ? 0.4 : 0.15)) return std::nullopt;
        double sum = 0;
        for (int d = lo - 1; d <= hi + 1; ++d) sum += darkness(d);
        return sum;
    };
    std::vector<double> weights;
    // The outline of a white stone about as wide as the spacing crosses the line near the middle
    // and adds its ink there: of the middle and the line's pixels just beside it, the lightest.
    const int beside = std::max(1, static_cast<int>(0.15 * step));
    for (size_t i = 1; i < crossing.size(); ++i) {
        const int middle = static_cast<int>(std::lround((crossing[i - 1] + crossing[i]) / 2));
        std::optional<double> lightest = weight_at(middle, false);
        for (int along = middle - beside; along <= middle + beside; ++along)
            if (const auto w = weight_at(along, true); w && (!lightest || *w < *lightest)) lightest = w;
        if (lightest) weights.push_back(*lightest);
    }
    // Stones as wide as the spacing reach every middle beside them; the line still shows between
    // a stone's edge and the next empty crossing (the crossing line itself is a long run). Only
    // stretches of line count: not the paper inside a white stone, nor where its outline crosses.
    if (weights.empty()) {
        const int first = static_cast<int>(std::lround(crossing.front()));
        const int last = static_cast<int>(std::lround(crossing.back()));
        const size_t stretch = static_cast<size_t>(std::max(4, static_cast<int>(0.2 * step)));
        std::vector<double> run;
        for (int along = first; along <= last + 1; ++along) {
            const auto w = along <= last ? weight_at(along, true) : std::nullopt;
            if (w) {
                run.push_back(*w);
                continue;
            }
            if (run.size() >= stretch) weights.insert(weights.end(), run.begin() + 1, run.end() - 1);
            run.clear();
        }
    }
    if (weights.empty()) return -1;
    const size_t low = weights.size() / 5;
    std::nth_element(weights.begin(), weights.begin() + static_cast<long>(low), weights.end());
    return weights[low];
}

// Share of the lines across that reach from `inner` to the end line at `end` (ink half way
// between, on them): the lines of a board do, a column of printed coordinates beside it does not.
double reach_share(const cv::Mat &cross_mask, double end, double inner, const std::vector<double> &crossing,
                   bool end_is_vertical, int thickness) {
    if (crossing.empty()) return 0;
    const int mid = static_cast<int>(std::lround((end + inner) / 2));
    int reached = 0;
    for (double c : crossing) {
        const int ci = static_cast<int>(std::lround(c));
        bool any = false;
        for (int d = -thickness - 1; d <= thickness + 1 && !any; ++d)
            for (int e = -1; e <= 1 && !any; ++e) {
                const int x = end_is_vertical ? mid + e : ci + d;
                const int y = end_is_vertical ? ci + d : mid + e;
                any = x >= 0 && y >= 0 && x < cross_mask.cols && y < cross_mask.rows && cross_mask.at<uchar>(y, x);
            }
        reached += any;
    }
    return static_cast<double>(reached) / static_cast<double>(crossing.size());
}

// True when paper runs right across the lines across somewhere between `inner` and the end line
// at `end`: a caption set under the board, however far the stones of its last row reach down, and
// not a line of it (the columns of a board cross every place between its rows).
bool paper_between(const cv::Mat &ink, double end, double inner, const std::vector<double> &crossing,
                   bool end_is_vertical) {
    if (crossing.size() < 2) return false;
    const int from = static_cast<int>(std::lround(inner + 0.3 * (end - inner)));
    const int to = static_cast<int>(std::lround(inner + 0.7 * (end - inner)));
    const int span_from = std::max(0, static_cast<int>(std::lround(crossing.front())));
    const int span_to = std::min(end_is_vertical ? ink.rows - 1 : ink.cols - 1,
                                 static_cast<int>(std::lround(crossing.back())));
    if (span_to <= span_from) return false;
    for (int along = std::min(from, to); along <= std::max(from, to); ++along) {
        if (along < 0 || along >= (end_is_vertical ? ink.cols : ink.rows)) continue;
        const cv::Mat strip = end_is_vertical ? ink(cv::Range(span_from, span_to + 1), cv::Range(along, along + 1))
                                              : ink(cv::Range(along, along + 1), cv::Range(span_from, span_to + 1));
        // Each line across leaves a pixel or more of ink there.
        if (cv::countNonZero(strip) < 0.3 * static_cast<double>(crossing.size())) return true;
    }
    return false;
}

// Drops end lines that the lines across do not reach (printed coordinates, a caption's strokes).
void drop_unreached_end_lines(std::vector<double> &lines, const std::vector<double> &crossing,
                              const cv::Mat &cross_mask, bool vertical, int thickness) {
    const auto unreached = [&](double end, double inner) {
        return reach_share(cross_mask, end, inner, crossing, vertical, thickness) < 0.3 ||
               paper_between(cross_mask, end, inner, crossing, vertical);
    };
    while (lines.size() > 2 && unreached(lines.back(), lines[lines.size() - 2])) lines.pop_back();
    while (lines.size() > 2 && unreached(lines.front(), lines[1])) lines.erase(lines.begin());
}

// Cuts or extends one axis to `want` lines, working at the cut ends first.
void fit_count(std::vector<double> &lines, double step, int want, bool first_edge, bool last_edge, int limit,
               const std::vector<double> &profile, double weak) {
    while (static_cast<int>(lines.size()) > want) {
        if (!last_edge || first_edge) lines.pop_back();
        else lines.erase(lines.begin());
    }
    for (int guard = 0; static_cast<int>(lines.size()) < want && guard < 64; ++guard) {
        const double before = lines.front() - step;
        const double after = lines.back() + step;
        const bool can_before = !first_edge && before >= 0;
        const bool can_after = !last_edge && after < limit;
        const double sb = can_before ? max_near(profile, before, 2) : -1;
        const double sa = can_after ? max_near(profile, after, 2) : -1;
        if (!can_before && !can_after) break;
        if (sa >= sb && sa >= weak * 0.5) lines.push_back(after);
        else if (sb >= weak * 0.5) lines.insert(lines.begin(), before);
        else break;
    }
}

// Edge lines of one board are drawn alike: a stopping side whose line weighs about as much as the
// lightest edge found (at 150 dpi a pixel's antialiasing puts one edge just under the threshold of
// weight and the next just over it) is an edge too, when it is clearly heavier than the inner lines.
GridEdges edges_as_heavy(GridEdges edges, const GridEdges &stopping, const SideWeights &outer, double inner) {
    if (inner <= 0 || edges == stopping) return edges;
    double lightest = -1;
    const auto note = [&](bool edge, double w) {
        if (edge && w > 0 && (lightest < 0 || w < lightest)) lightest = w;
    };
    note(edges.top, outer.top), note(edges.bottom, outer.bottom), note(edges.left, outer.left),
        note(edges.right, outer.right);
    if (lightest < 0) return edges;
    const auto alike = [&](double w) { return w >= 0.9 * lightest && w >= 1.15 * inner; };
    edges.top = edges.top || (stopping.top && alike(outer.top));
    edges.bottom = edges.bottom || (stopping.bottom && alike(outer.bottom));
    edges.left = edges.left || (stopping.left && alike(outer.left));
    edges.right = edges.right || (stopping.right && alike(outer.right));
    return edges;
}

// Where lines run on past a thin outer line (the stubs of a cut side), the typesetter shows its
// cut sides by stubs, and a side whose lines stop is an edge, though its line is only a little
// heavier than the inner ones: at 150 dpi an edge and an inner line carry about a pixel of ink
// each, too close to tell by weight alone. A stopping side as light as the inner lines stays as
// the weights say (its stubs may be hidden by stones).
GridEdges edges_by_stubs(GridEdges edges, const GridEdges &stopping, const SideWeights &outer, double inner) {
    const auto light = [&](double w) { return w < 1.4 * inner; };
    const bool stubs = (!stopping.top && light(outer.top)) || (!stopping.bottom && light(outer.bottom)) ||
                       (!stopping.left && light(outer.left)) || (!stopping.right && light(outer.right));
    if (!stubs || inner <= 0) return edges;
    const auto heavier = [&](double w) { return w >= 1.15 * inner; };
    edges.top = edges.top || (stopping.top && heavier(outer.top));
    edges.bottom = edges.bottom || (stopping.bottom && heavier(outer.bottom));
    edges.left = edges.left || (stopping.left && heavier(outer.left));
    edges.right = edges.right || (stopping.right && heavier(outer.right));
    return edges;
}

// The ink's depth at a crossing (`depth`: the ink's distance transform): half the width of the
// widest ink there, a line's or a star point's dot.
double depth_at(const cv::Mat &depth, double x, double y) {
    const int xi = static_cast<int>(std::lround(x)), yi = static_cast<int>(std::lround(y));
    float deepest = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int px = xi + dx, py = yi + dy;
            if (px >= 0 && py >= 0 && px < depth.cols && py < depth.rows)
                deepest = std::max(deepest, depth.at<float>(py, px));
        }
    return deepest;
}

// True when nothing but the lines is inked round the crossing at (x, y), out to nearly half a
// step: no stone's outline, no label's strokes.
bool only_lines_around(const cv::Mat &ink, double x, double y, double sx, double sy, int thickness) {
    const int xi = static_cast<int>(std::lround(x)), yi = static_cast<int>(std::lround(y));
    int seen = 0, inked = 0;
    for (int k = 0; k < 32; ++k) {
        const double a = 2 * CV_PI * k / 32;
        for (const double r : {0.28, 0.36, 0.44}) {
            const int px = static_cast<int>(std::lround(x + r * sx * std::cos(a)));
            const int py = static_cast<int>(std::lround(y + r * sy * std::sin(a)));
            if (std::abs(px - xi) <= thickness + 2 || std::abs(py - yi) <= thickness + 2) continue;
            if (px < 0 || py < 0 || px >= ink.cols || py >= ink.rows) continue;
            ++seen;
            inked += ink.at<uchar>(py, px) != 0;
        }
    }
    return seen >= 32 && inked <= 0.05 * seen;
}

// True when the lines run on into the crossing at (x, y) from three sides or all four, as they do
// into a star point's dot (none is on a board's edge; a part of a board may be cut at its line),
// in `lines` (ink where the grid's lines show). A letter's bowl on the erased patch of an edge
// point (an "a" on a 150 dpi page image), or the blurred crossing of a glyph's strokes inside a
// white stone (a "4" on a scan), is a dot with paper round it there.
bool lines_run_into(const cv::Mat &lines, double x, double y, double sx, double sy) {
    int sides = 0;
    for (const auto &[dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
        int inked = 0; // of three places along the line (a light line of a small page image has gaps)
        for (const double r : {0.25, 0.32, 0.38}) {
            const int px = static_cast<int>(std::lround(x + dx * r * sx));
            const int py = static_cast<int>(std::lround(y + dy * r * sy));
            bool line = false;
            for (int across = -2; across <= 2 && !line; ++across) {
                const int qx = px + across * dy, qy = py + across * dx;
                line = qx >= 0 && qy >= 0 && qx < lines.cols && qy < lines.rows && lines.at<uchar>(qy, qx);
            }
            inked += line;
        }
        sides += inked >= 2;
    }
    return sides >= 3;
}

// The star points of a grid (columns and rows from 1): crossings whose ink is a small solid
// dot, clearly deeper than the lines through them (an edge's thicker line as well) and than most
// crossings (where two lines cross the ink is a little deeper than along them), with nothing else
// round it and the lines running into it (in `lines`, where the dot is looked for in other ink).
// Stones are not asked for: a star point's dot may be the widest disc of a board without
// black stones, taken for theirs; a black stone is far deeper, a white one has paper inside.
std::vector<GridPoint> star_points_of(const cv::Mat &ink, const cv::Mat &lines, const std::vector<double> &columns,
                                      const std::vector<double> &rows, double sx, double sy, int thickness) {
    cv::Mat depth;
    cv::distanceTransform(ink, depth, cv::DIST_L2, 3);
    struct Crossing {
        double x, y, depth;
        GridPoint point;
    };
    std::vector<Crossing> crossings;
    std::vector<double> depths;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < columns.size(); ++c) {
            const double x = columns[c], y = rows[r];
            crossings.push_back({x, y, depth_at(depth, x, y), {static_cast<int>(c) + 1, static_cast<int>(r) + 1}});
            depths.push_back(crossings.back().depth);
        }
    std::vector<GridPoint> out;
    if (depths.size() < 8) return out;
    std::nth_element(depths.begin(), depths.begin() + static_cast<long>(depths.size() / 2), depths.end());
    const double plain = depths[depths.size() / 2];
    const double step = std::min(sx, sy);
    for (const Crossing &c : crossings) {
        if (c.depth < std::max({2.0, 0.06 * step, plain + 1.0, 1.3 * plain}) || c.depth > 0.2 * step) continue;
        double line = 0;
        for (const auto &[dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
            const double px = c.x + dx * 0.33 * sx, py = c.y + dy * 0.33 * sy;
            if (px >= 0 && py >= 0 && px < ink.cols && py < ink.rows) line = std::max(line, depth_at(depth, px, py));
        }
        if (c.depth >= std::max(line + 1.0, 1.3 * line) && only_lines_around(ink, c.x, c.y, sx, sy, thickness) &&
            lines_run_into(lines, c.x, c.y, sx, sy))
            out.push_back(c.point);
    }
    return out;
}

// Star points fix which lines of a board a grid shows: no board has one on the second line from an
// edge, or on the fifth of a 19 x 19. Of the sides taken for edges, those that no placement of the
// grid on a 9, 13 or 19 board putting every star point found (`stars`: columns and rows from 1) on
// a star line makes an edge are cut sides. Books show the smaller boards whole, or across their
// whole width or height; a part of one cut at both axes counts only where nothing else fits the
// dots (the centre of a 13 x 13 on the seventh lines). Where no placement fits them, the dots are
// something else and the edges stay.
GridEdges edges_by_star_points(GridEdges e, const std::vector<GridPoint> &stars, int columns, int rows) {
    if (stars.empty()) return e;
    GridEdges possible{false, false, false, false};
    bool any = false;
    for (const bool cut_smaller : {false, true}) {
        for (const int n : {9, 13, 19}) {
            if (columns > n || rows > n) continue;
            if (n < 19 && columns != n && rows != n ? !cut_smaller : cut_smaller) continue;
            for (int ox = 0; ox <= n - columns; ++ox)
                for (int oy = 0; oy <= n - rows; ++oy) {
                    if (!on_star_lines(stars, n, ox, oy)) continue;
                    any = true;
                    possible.left = possible.left || ox == 0;
                    possible.right = possible.right || ox == n - columns;
                    possible.top = possible.top || oy == 0;
                    possible.bottom = possible.bottom || oy == n - rows;
                }
        }
        if (any) break;
    }
    if (!any) return e;
    return {e.top && possible.top, e.bottom && possible.bottom, e.left && possible.left, e.right && possible.right};
}

// A board is at most 19 lines a side, so 19 lines reach from edge to edge. Both sides of one axis
// being edges make the board as wide (or as tall) as that axis has lines, and a grid with as many
// lines the other way shows all of it. These sides are edges whatever their lines look like (an
// edge line as thin as the others, a caption or stones beyond it).
GridEdges whole_board_edges(GridEdges e, int columns, int rows) {
    if (columns == 19) e.left = e.right = true;
    if (rows == 19) e.top = e.bottom = true;
    const bool board_size = columns == 9 || columns == 13 || columns == 19;
    if (columns == rows && board_size && ((e.left && e.right) || (e.top && e.bottom))) return {true, true, true, true};
    return e;
}

std::optional<QSize> parse_size_text(const QString &text) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d+)\s*[xX×]\s*(\d+)\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return QSize(m.captured(1).toInt(), m.captured(2).toInt());
}
} // namespace

std::vector<GridPoint> star_points_of_grid(const cv::Mat &ink, const GridInfo &grid) {
    if (grid.v_lines.size() < 2 || grid.h_lines.size() < 2 || ink.empty()) return {};
    const auto spacing = [](const std::vector<double> &lines) {
        return (lines.back() - lines.front()) / static_cast<double>(lines.size() - 1);
    };
    const int t = std::max(1, static_cast<int>(std::lround(grid.line_thickness)));
    return star_points_of(ink, ink, grid.v_lines, grid.h_lines, spacing(grid.v_lines), spacing(grid.h_lines), t);
}

LatticeFit fit_lattice(const std::vector<double> &candidates, const std::vector<double> &profile, double min_spacing,
                       double weak_threshold, int max_missing) {
    LatticeFit best;
    std::vector<double> pos = candidates;
    std::sort(pos.begin(), pos.end());
    if (pos.size() < 2) return best;
    // On a board crowded with stones their outlines leave more bands than there are lines: most
    // candidates lie closer to the next than two lines can.
    size_t close = 0;
    for (size_t i = 1; i < pos.size(); ++i) close += pos[i] - pos[i - 1] < min_spacing;
    const bool crowded = min_spacing > 0 && 2 * close > pos.size() - 1;
    std::vector<double> spacings;
    for (size_t i = 1; i < pos.size(); ++i) {
        const double d = pos[i] - pos[i - 1];
        for (int div = 1; div <= 2; ++div)
            if (d / div >= min_spacing) spacings.push_back(d / div);
        // Two lines may have no gap of their own there: the gap to the first band far enough on
        // is a spacing too.
        if (!crowded || d >= min_spacing) continue;
        const auto far = std::lower_bound(pos.begin() + static_cast<std::ptrdiff_t>(i), pos.end(),
                                          pos[i - 1] + min_spacing);
        if (far != pos.end()) spacings.push_back(*far - pos[i - 1]);
    }
    // Inliers count, lattice places without a line count against (half a spacing would
    // otherwise fit every line and the outlines of stones between them). Among a crowded board's
    // bands a lattice a little too narrow finds a band near every place, or two: there each place
    // counts once, the more the nearer its band.
    double best_score = 0;
    double best_s = 0, best_a = 0;
    for (double s : spacings) {
        const double tolerance = 0.15 * s;
        for (double a : pos) {
            int count = 0, kmin = INT_MAX, kmax = INT_MIN, last = INT_MIN;
            double weight = 0, last_weight = 0;
            for (double p : pos) {
                const double k = std::round((p - a) / s);
                const double off = std::abs(p - a - k * s) / tolerance;
                if (off > 1) continue;
                const int ki = static_cast<int>(k);
                const double w = crowded ? 1 - off * off : 1;
                if (crowded && ki == last) {
                    if (w > last_weight) weight += w - last_weight, last_weight = w;
                    continue;
                }
                ++count;
                weight += w;
                last = ki, last_weight = w;
                kmin = std::min(kmin, ki);
                kmax = std::max(kmax, ki);
            }
            if (count < 2) continue;
            const double score = weight - 0.6 * std::max(0, kmax - kmin + 1 - count);
            if (score > best_score || (score == best_score && s > best_s)) {
                best_score = score;
                best_s = s;
                best_a = a;
            }
        }
    }
    if (best_score < 1.5) return best;
    // Inliers by lattice index; the longest run with at most `max_missing` lines in a row missing.
    const auto run_on = [&](double step, double origin) {
        std::map<int, double> by_index;
        for (double p : pos) {
            const double k = std::round((p - origin) / step);
            if (std::abs(p - origin - k * step) > 0.15 * step) continue;
            const int ki = static_cast<int>(k);
            auto it = by_index.find(ki);
            const double expected = origin + k * step;
            if (it == by_index.end() || std::abs(p - expected) < std::abs(it->second - expected)) by_index[ki] = p;
        }
        std::vector<std::pair<int, double>> run, longest;
        for (const auto &e : by_index) {
            if (!run.empty() && e.first - run.back().first > max_missing + 1) run.clear();
            run.push_back(e);
            if (run.size() > longest.size()) longest = run;
        }
        return longest;
    };
    // Least squares over a run for spacing and origin.
    const auto refit = [](const std::vector<std::pair<int, double>> &run, double &step, double &origin) {
        double sk = 0, sp = 0, skk = 0, skp = 0;
        const double n = static_cast<double>(run.size());
        for (const auto &[k, p] : run) {
            sk += k;
            sp += p;
            skk += double(k) * k;
            skp += double(k) * p;
        }
        const double den = n * skk - sk * sk;
        if (std::abs(den) > 1e-9) {
            step = (n * skp - sk * sp) / den;
            origin = (sp - step * sk) / n;
        }
    };
    std::vector<std::pair<int, double>> longest = run_on(best_s, best_a);
    if (longest.size() < 2) return best;
    double s = best_s, a = best_a;
    refit(longest, s, a);
    int kmin = longest.front().first, kmax = longest.back().first;
    if (crowded) {
        // The first spacing is one gap between bands, good to a pixel or so: many lines away from
        // its origin that lattice misses the lines, where the spacing fitted to its run finds them.
        for (int pass = 0; pass < 4 && s >= min_spacing; ++pass) {
            std::vector<std::pair<int, double>> again = run_on(s, a);
            if (again.size() <= longest.size()) break;
            longest = std::move(again);
            refit(longest, s, a);
        }
        kmin = longest.front().first, kmax = longest.back().first;
        // A band of a stone's outline a little off a line the stones hide passes the first test
        // and pulls the lattice: bands farther than a tenth of a step off the fitted lattice are
        // no line of it, and their places are filled in as missing lines are.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::pair<int, double>> near;
            for (const auto &[k, p] : longest)
                if (std::abs(p - a - k * s) <= 0.1 * s) near.emplace_back(k, p);
            if (near.size() == longest.size() || near.size() < 2) break;
            longest = std::move(near);
            refit(longest, s, a);
        }
    }
    if (!(s >= min_spacing)) return best;
    std::map<int, double> measured(longest.begin(), longest.end());
    const int limit = static_cast<int>(profile.size());
    const int radius = std::max(2, static_cast<int>(0.08 * s));
    for (int guard = 0; guard < 60; ++guard) {
        const double before = a + (kmin - 1) * s, after = a + (kmax + 1) * s;
        bool grew = false;
        if (before >= 0 && max_near(profile, before, radius) >= weak_threshold) {
            --kmin;
            grew = true;
        }
        if (after < limit && max_near(profile, after, radius) >= weak_threshold) {
            ++kmax;
            grew = true;
        }
        if (!grew) break;
    }
    for (int k = kmin; k <= kmax; ++k) {
        auto it = measured.find(k);
        double p = it != measured.end() ? it->second : a + k * s;
        if (it == measured.end()) {
            // Snap a filled-in line to the strongest row near it.
            const int c = static_cast<int>(std::lround(p));
            double bestv = -1;
            for (int i = c - radius; i <= c + radius; ++i)
                if (i >= 0 && i < limit && profile[static_cast<size_t>(i)] > bestv) {
                    bestv = profile[static_cast<size_t>(i)];
                    if (bestv >= weak_threshold) p = i;
                }
        }
        best.positions.push_back(p);
    }
    best.spacing = s;
    return best;
}

GridEdges edges_by_line_weight(const GridEdges &stopping, const SideWeights &outer, double inner,
                               double min_difference) {
    const auto thicker = [&](double w) { return inner > 0 && w >= 1.4 * inner && w - inner >= min_difference; };
    const GridEdges heavy{stopping.top && thicker(outer.top), stopping.bottom && thicker(outer.bottom),
                          stopping.left && thicker(outer.left), stopping.right && thicker(outer.right)};
    if (heavy == GridEdges{}) return stopping;
    // A side whose line could not be measured (stones over all of it) keeps what its lines say.
    return {heavy.top || (stopping.top && outer.top < 0), heavy.bottom || (stopping.bottom && outer.bottom < 0),
            heavy.left || (stopping.left && outer.left < 0), heavy.right || (stopping.right && outer.right < 0)};
}

bool on_star_lines(const std::vector<GridPoint> &stars, int board, int dx, int dy) {
    static const std::vector<int> nine{3, 5, 7}, thirteen{4, 7, 10}, nineteen{4, 10, 16}, none;
    const std::vector<int> &lines = board == 9 ? nine : board == 13 ? thirteen : board == 19 ? nineteen : none;
    const auto on = [&](int v) { return std::find(lines.begin(), lines.end(), v) != lines.end(); };
    return std::all_of(stars.begin(), stars.end(), [&](const GridPoint &p) { return on(p.x + dx) && on(p.y + dy); });
}

double black_stones_on_crossings(const cv::Mat &image, const GridInfo &grid) {
    const cv::Mat solid = ink_mask(to_grey(image));
    const std::vector<cv::Point2d> centres = black_stone_centres(solid, black_stone_radius(solid));
    return centres.size() < 4 ? 1.0 : share_on_crossings(grid, centres);
}

namespace {

// Share of the lines of `small` that lie between those of `usual` (a lattice of half its step)
// and are drawn: ink over at least a third of their length, line or stones. A sparse board's
// stones (numbered ones measure small) put no lines between its lines; a crowded board's rows of
// stones hide them only in part.
double halved_lines_drawn(const cv::Mat &ink, const GridInfo &usual, const GridInfo &small) {
    const auto halved = [](size_t u, size_t s) { return u >= 2 && s + 1 >= 2 * u - 1 && s <= 2 * u; };
    if (!halved(usual.v_lines.size(), small.v_lines.size()) || !halved(usual.h_lines.size(), small.h_lines.size()))
        return 1;
    int between = 0, drawn = 0;
    const auto check = [&](const std::vector<double> &lines, const std::vector<double> &usual_lines,
                           const std::vector<double> &across, bool vertical) {
        const double step = (usual_lines.back() - usual_lines.front()) / double(usual_lines.size() - 1);
        std::vector<double> others;
        for (double l : lines)
            if (std::none_of(usual_lines.begin(), usual_lines.end(),
                             [&](double u) { return std::abs(u - l) < 0.25 * step; }))
                others.push_back(l);
        between += static_cast<int>(others.size());
        drawn += lines_drawn(ink, others, across.front(), across.back(), vertical);
    };
    check(small.v_lines, usual.v_lines, small.h_lines, true);
    check(small.h_lines, usual.h_lines, small.v_lines, false);
    return between ? double(drawn) / between : 1;
}

} // namespace

GridDetector::GridDetector(std::optional<int> expected_size, QVariantMap settings)
    : expected_size_(expected_size), settings_(std::move(settings)) {}

std::optional<QSize> GridDetector::expected_grid() const {
    if (auto s = parse_size_text(setting_text(settings_, QStringLiteral("expected_grid_size")))) return s;
    const QString type = setting_text(settings_, QStringLiteral("board_type")).toLower();
    if (type == u"corner" || type == u"side") {
        int w = 0, h = 0;
        if (read_whole_number(settings_.value(QStringLiteral("region_width")), w) &&
            read_whole_number(settings_.value(QStringLiteral("region_height")), h) && w > 1 && h > 1)
            return QSize(w, h);
    }
    if (setting_text(settings_, QStringLiteral("board_size")).toLower() == u"arbitrary") {
        int w = 0, h = 0;
        if (read_whole_number(settings_.value(QStringLiteral("board_width")), w) &&
            read_whole_number(settings_.value(QStringLiteral("board_height")), h) && w > 1 && h > 1)
            return QSize(w, h);
    }
    if (expected_size_ && *expected_size_ > 1) return QSize(*expected_size_, *expected_size_);
    return std::nullopt;
}

GridInfo GridDetector::detect_grid(const cv::Mat &image) const {
    GridInfo g;
    const cv::Mat grey = to_grey(image);
    if (grey.empty() || grey.cols < 8 || grey.rows < 8) return g;

    const QVariantMap vector = settings_.value(QStringLiteral("_pdf_vector_grid")).toMap();
    if (!vector.isEmpty()) {
        for (const QVariant &v : vector.value(QStringLiteral("columns")).toList()) g.v_lines.push_back(v.toDouble());
        for (const QVariant &v : vector.value(QStringLiteral("rows")).toList()) g.h_lines.push_back(v.toDouble());
        if (g.v_lines.size() >= 2 && g.h_lines.size() >= 2) {
            g.grid_size = QSize(static_cast<int>(g.v_lines.size()), static_cast<int>(g.h_lines.size()));
            g.cell_size = ((g.v_lines.back() - g.v_lines.front()) / (g.v_lines.size() - 1) +
                           (g.h_lines.back() - g.h_lines.front()) / (g.h_lines.size() - 1)) /
                          2;
            g.method = QStringLiteral("pdf_vector");
            g.line_thickness = 1;
            const QVariantMap edges = vector.value(QStringLiteral("edges")).toMap();
            g.edges = {edges.value(QStringLiteral("top")).toBool(), edges.value(QStringLiteral("bottom")).toBool(),
                       edges.value(QStringLiteral("left")).toBool(), edges.value(QStringLiteral("right")).toBool()};
            return g;
        }
        g = GridInfo();
    }

    // A lattice far wider than its black stones is a sparse subset of the lines of a board too
    // crowded for the usual reading.
    double radius = 0;
    const auto wider_than_stones = [&](const GridInfo &grid) {
        const auto step = [](const std::vector<double> &l) { return (l.back() - l.front()) / double(l.size() - 1); };
        return radius > 0 && std::max(step(grid.v_lines), step(grid.h_lines)) > 2.6 * radius;
    };
    const GridInfo usual = detect_lines(grey, false, &radius);
    // Black stones stand on crossings: a lattice that puts them between the lines or beyond the
    // outer ones was fitted to the outlines of touching stones, or to every other line.
    const std::vector<cv::Point2d> centres = black_stone_centres(ink_mask(grey), radius);
    const bool judged_by_stones = centres.size() >= 4;
    const bool usual_fits = !usual.empty() && !wider_than_stones(usual);
    if (usual_fits && (!judged_by_stones || share_on_crossings(usual, centres) >= 0.9)) return usual;
    GridInfo small = detect_lines(grey, true, nullptr);
    if (small.empty()) return usual;
    if (usual_fits)
        return share_on_crossings(small, centres) > share_on_crossings(usual, centres) + 0.1 ? small : usual;
    if (!usual.empty() && wider_than_stones(small)) return usual;
    // Half the step only where the lines between are drawn, never from the stones alone.
    if (!usual.empty() && halved_lines_drawn(stroke_mask(grey), usual, small) < 0.5) return usual;
    return small;
}

GridInfo GridDetector::detect_lines(const cv::Mat &grey, bool small, double *stone_radius) const {
    GridInfo g;
    const cv::Mat ink = stroke_mask(grey);
    if (cv::countNonZero(ink) < 16) return g;
    const int t_h = std::clamp(typical_run_length(ink, true), 1, 12);
    const int t_v = std::clamp(typical_run_length(ink, false), 1, 12);
    const int t = std::max(t_h, t_v);
    const cv::Rect all(0, 0, grey.cols, grey.rows);
    // Stones as wide as the spacing touch: the outlines of white ones meet half way between the
    // lines and look like lines themselves. They are cleared before the lines are looked for, and
    // a stone's radius is at most about half the spacing.
    const cv::Mat solid = ink_mask(grey);
    const double radius = black_stone_radius(solid);
    if (stone_radius) *stone_radius = radius;
    if (small && radius <= 0) return g;
    std::vector<cv::Point2d> white_centres;
    const cv::Mat lines_ink = radius > 0 ? without_white_stones(ink, radius, t, small, &white_centres) : ink;
    const cv::Mat hmask = line_mask(lines_ink, true, t);
    const cv::Mat vmask = line_mask(lines_ink, false, t);

    const double min_spacing = 1.7 * radius;
    // The lattice is fitted to runs longer than the flat top of an outline left in the ink (of a
    // stone with a number on it): a line shows that long across an empty point between stones.
    cv::Mat hlong = hmask, vlong = vmask;
    if (radius > 0) {
        const int run = static_cast<int>(std::lround(1.3 * radius));
        if (small) {
            // Between stones 14 pixels apart a line shows for less than the line masks keep.
            hlong = line_mask(lines_ink, true, t, std::min(run, std::max(8, 4 * t + 4)));
            vlong = line_mask(lines_ink, false, t, std::min(run, std::max(8, 4 * t + 4)));
        } else {
            cv::morphologyEx(hmask, hlong, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(run, 1)));
            cv::morphologyEx(vmask, vlong, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, run)));
        }
    }
    const auto fit_axes = [&](const cv::Mat &h, const cv::Mat &v,
                              double least) -> std::optional<std::pair<Axis, Axis>> {
        Axis rows = find_axis(h, true, all, t, least, small);
        Axis cols = find_axis(v, false, all, t, least, small);
        if (rows.fit.positions.size() < 2 || cols.fit.positions.size() < 2) return std::nullopt;
        // Second pass inside the grid's own area, so text beside the board does not count.
        for (int pass = 0; pass < 2; ++pass) {
            const double sx = cols.fit.spacing, sy = rows.fit.spacing;
            const cv::Rect inner_x(static_cast<int>(cols.fit.positions.front() - 0.55 * sx), 0,
                                   static_cast<int>(cols.fit.positions.back() - cols.fit.positions.front() + 1.1 * sx),
                                   grey.rows);
            const cv::Rect inner_y(0, static_cast<int>(rows.fit.positions.front() - 0.55 * sy), grey.cols,
                                   static_cast<int>(rows.fit.positions.back() - rows.fit.positions.front() + 1.1 * sy));
            Axis r2 = find_axis(h, true, inner_x, t, least, small);
            Axis c2 = find_axis(v, false, inner_y, t, least, small);
            if (r2.fit.positions.size() < 2 || c2.fit.positions.size() < 2) break;
            rows = std::move(r2);
            cols = std::move(c2);
        }
        return std::pair{std::move(rows), std::move(cols)};
    };
    auto fitted = fit_axes(hlong, vlong, min_spacing);
    if (!fitted) return g;
    if (radius > 0) {
        // Where the plain line masks of the ink find the same lattice, their lines are kept: they
        // hold every piece of line, and are placed where they always were.
        const auto same = [](const Axis &a, const Axis &b) {
            return a.fit.positions.size() == b.fit.positions.size() &&
                   std::abs(a.fit.spacing - b.fit.spacing) <= 0.05 * b.fit.spacing &&
                   std::abs(a.fit.positions.front() - b.fit.positions.front()) <= 0.25 * b.fit.spacing;
        };
        auto plain = fit_axes(line_mask(ink, true, t), line_mask(ink, false, t), 0);
        if (plain && same(plain->first, fitted->first) && same(plain->second, fitted->second))
            fitted = std::move(plain);
    }
    Axis &rows = fitted->first;
    Axis &cols = fitted->second;
    if (radius > 0) {
        std::vector<double> xs, ys;
        for (const cv::Point2d &c : black_stone_centres(solid, radius)) {
            xs.push_back(c.x);
            ys.push_back(c.y);
        }
        // Half the step only where the lines between are drawn, never from the stones alone: the
        // white digits on a sparse board's numbered stones split each into pieces off its centre
        // (its radius measured at half), half way between two columns.
        const auto halve = [&](LatticeFit &fit, const std::vector<double> &stones, const LatticeFit &across,
                               bool vertical) {
            const LatticeFit before = fit;
            halve_under_stones(fit, stones, min_spacing);
            if (fit.positions.size() == before.positions.size()) return;
            std::vector<double> between;
            for (size_t i = 1; i < fit.positions.size(); i += 2) between.push_back(fit.positions[i]);
            if (2 * lines_drawn(ink, between, across.positions.front(), across.positions.back(), vertical) <
                static_cast<int>(between.size()))
                fit = before;
        };
        halve(cols.fit, xs, rows.fit, true);
        halve(rows.fit, ys, cols.fit, false);
    }
    const double sx = cols.fit.spacing, sy = rows.fit.spacing;
    if (sx < 5 || sy < 5 || sx / sy > 1.6 || sy / sx > 1.6) return g;

    g.v_lines = cols.fit.positions;
    g.h_lines = rows.fit.positions;
    std::function<bool(double, double)> stone_at;
    cv::Mat depth;
    if (radius > 0) {
        cv::distanceTransform(solid, depth, cv::DIST_L2, 3);
        stone_at = [&](double x, double y) {
            const int xi = static_cast<int>(std::lround(x)), yi = static_cast<int>(std::lround(y));
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int px = xi + dx, py = yi + dy;
                    if (px >= 0 && py >= 0 && px < depth.cols && py < depth.rows &&
                        depth.at<float>(py, px) >= 0.75 * radius)
                        return true;
                }
            return std::any_of(white_centres.begin(), white_centres.end(),
                               [&](const cv::Point2d &c) { return std::hypot(c.x - x, c.y - y) <= 0.25 * radius; });
        };
        // A white stone drawn with a hairline outline leaks its paper into the margin's where the
        // outline breaks, and is found by its round outline instead.
        const std::function<bool(double, double)> stone_or_outline = [&](double x, double y) {
            return stone_at(x, y) || stone_outline_at(ink, x, y, radius);
        };
        extend_by_stones(g.v_lines, sx, g.h_lines, true, grey.cols, radius, stone_or_outline);
        extend_by_stones(g.h_lines, sy, g.v_lines, false, grey.rows, radius, stone_or_outline);
    }
    for (int pass = 0; pass < 2; ++pass) {
        // In the ink: a stone over the gap reaches it as well as the line under it would.
        drop_unreached_end_lines(g.v_lines, g.h_lines, ink, true, t);
        drop_unreached_end_lines(g.h_lines, g.v_lines, ink, false, t);
    }
    // A crossing under paper is under a white stone (or a label's patch): its lines are not drawn
    // there, nor the stubs beyond it.
    const double ring = radius > 0 ? radius : 0.46 * std::min(sx, sy);
    const auto covered_at = [&](double x, double y) {
        if (stone_at && stone_at(x, y)) return true;
        if (stone_outline_at(ink, x, y, ring)) return true;
        const int xi = static_cast<int>(std::lround(x)), yi = static_cast<int>(std::lround(y));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = xi + dx, py = yi + dy;
                if (px < 0 || py < 0 || px >= ink.cols || py >= ink.rows || ink.at<uchar>(py, px)) return false;
            }
        return true;
    };
    g.edges.top = lines_stop_at(vmask, g.h_lines.front(), sy, g.v_lines, true, -1, t, covered_at);
    g.edges.bottom = lines_stop_at(vmask, g.h_lines.back(), sy, g.v_lines, true, +1, t, covered_at);
    g.edges.left = lines_stop_at(hmask, g.v_lines.front(), sx, g.h_lines, false, -1, t, covered_at);
    g.edges.right = lines_stop_at(hmask, g.v_lines.back(), sx, g.h_lines, false, +1, t, covered_at);
    g.line_ends = g.edges;
    if (g.v_lines.size() >= 3 && g.h_lines.size() >= 3) {
        const InkLevels levels = ink_levels(grey);
        const auto weight = [&](double pos, bool horizontal) {
            return line_weight(grey, levels, pos, horizontal, horizontal ? g.v_lines : g.h_lines, horizontal ? sy : sx);
        };
        std::vector<double> inner;
        for (size_t i = 1; i + 1 < g.h_lines.size(); ++i) inner.push_back(weight(g.h_lines[i], true));
        for (size_t i = 1; i + 1 < g.v_lines.size(); ++i) inner.push_back(weight(g.v_lines[i], false));
        std::erase_if(inner, [](double w) { return w < 0; });
        if (!inner.empty()) {
            std::nth_element(inner.begin(), inner.begin() + static_cast<long>(inner.size() / 2), inner.end());
            const SideWeights outer{weight(g.h_lines.front(), true), weight(g.h_lines.back(), true),
                                    weight(g.v_lines.front(), false), weight(g.v_lines.back(), false)};
            const GridEdges stopping = g.edges;
            g.edges = edges_by_line_weight(stopping, outer, inner[inner.size() / 2], 0.4);
            g.edges = edges_as_heavy(g.edges, stopping, outer, inner[inner.size() / 2]);
            g.edges = edges_by_stubs(g.edges, stopping, outer, inner[inner.size() / 2]);
        }
    }
    // The mapper weighs the star points against the board the edges place the grid on.
    std::vector<GridPoint> &stars = g.star_points;
    // The local threshold takes a small page image's blurred lines as wide as a star point's dot
    // (sgf2dg's at 150 dpi): there the dots stand out in the dark ink alone. Asked only of a grid as
    // large as a whole 9 x 9 or 13 x 13 whose lines end at every side, where its light edge lines
    // leave the star points to tell a whole board from a part of a larger one, and kept where they
    // stand on that board's star lines.
    const auto star_points_here = [&] {
        std::vector<GridPoint> found = star_points_of(ink, ink, g.v_lines, g.h_lines, sx, sy, t);
        const int lines = static_cast<int>(g.v_lines.size());
        const GridEdges &ends = g.line_ends;
        if (found.empty() && ends.top && ends.bottom && ends.left && ends.right && (lines == 9 || lines == 13) &&
            static_cast<int>(g.h_lines.size()) == lines) {
            found = star_points_of(ink_mask(grey), ink, g.v_lines, g.h_lines, sx, sy, t);
            if (!on_star_lines(found, lines, 0, 0)) found.clear();
        }
        return found;
    };
    if (g.edges != GridEdges{}) {
        // Hairlines carry about a pixel of ink at the edge as inside, and a cut side without stubs
        // looks like an edge: the star points tell.
        stars = star_points_here();
        g.edges = edges_by_star_points(g.edges, stars, static_cast<int>(g.v_lines.size()),
                                       static_cast<int>(g.h_lines.size()));
    }

    g.edges = whole_board_edges(g.edges, static_cast<int>(g.v_lines.size()), static_cast<int>(g.h_lines.size()));

    if (const auto want = expected_grid()) {
        const std::vector<double> columns_before = g.v_lines, rows_before = g.h_lines;
        fit_count(g.v_lines, sx, want->width(), g.edges.left, g.edges.right, grey.cols, cols.profile, 0.12 * cols.peak);
        fit_count(g.h_lines, sy, want->height(), g.edges.top, g.edges.bottom, grey.rows, rows.profile,
                  0.12 * rows.peak);
        if (!stars.empty() && (g.v_lines != columns_before || g.h_lines != rows_before)) stars = star_points_here();
    }
    // A full board is at most 52 lines; more is not a diagram.
    if (g.v_lines.size() < 2 || g.h_lines.size() < 2 || g.v_lines.size() > 52 || g.h_lines.size() > 52)
        return GridInfo();
    g.grid_size = QSize(static_cast<int>(g.v_lines.size()), static_cast<int>(g.h_lines.size()));
    g.cell_size = (sx + sy) / 2;
    g.line_thickness = t;
    g.method = QStringLiteral("line_profiles");
    log.debug(QStringLiteral("grid %1x%2 cell %3").arg(g.grid_size.width()).arg(g.grid_size.height()).arg(g.cell_size));
    return g;
}

} // namespace eklo::recognition
