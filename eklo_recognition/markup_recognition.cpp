#include "eklo_recognition/markup_recognition.h"

#include "eklo_core/errors.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/image_utils.h"
#include "eklo_recognition/label_reading.h"
#include "eklo_recognition/number_sequence.h"
#include "eklo_recognition/recognition_settings.h"

#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>

namespace eklo::recognition {

namespace {
const QString DIGITS = QStringLiteral("0123456789");
// Below this certainty of the reader (0 to 100) a number's reading is weak.
constexpr int WEAK_READING_CONFIDENCE = 60;
// A letter over the lines is kept only when the reader is at least this sure of it: the remains of
// lines and stones round an empty point read as letters too, with less certainty.
constexpr int OVER_LINES_CONFIDENCE = 50;

bool ink_at(const cv::Mat &m, int x, int y) {
    return x >= 0 && y >= 0 && x < m.cols && y < m.rows && m.at<uchar>(y, x);
}

// Where the diagonal walk starts (0.68 of the spacing) on a spacing of 30 pixels: on smaller
// stones no centre is fitted.
constexpr double SMALLEST_FITTED_RADIUS = 0.68 * 30;

struct StoneInside {
    QPointF offset; // of the stone's centre from its grid point
    double radius = 0;
    double widest = 0;     // the widest reading from the centre
    bool measured = false; // on all four diagonals
};

// The inside of a stone, measured along the four diagonals (no grid line runs there, and numbers
// or marks inside do not get in the way): for a black stone where its ink begins, for a white
// stone where the ink of its outline ends. A stone printed a pixel or two off its grid point
// would bring a crescent of its edge into a circle round the point, which reads as a bracket or
// a digit: the centre comes from where the edge lies on the four diagonals.
StoneInside stone_inside(const cv::Mat &ink, QPointF c, double outer, bool white) {
    std::array<double, 4> edge{}, thickness{};
    int found = 0;
    for (int q = 0; q < 4; ++q) {
        const double dx = (q & 1) ? 1 : -1, dy = (q & 2) ? 1 : -1;
        auto at = [&](double r) {
            return ink_at(ink, static_cast<int>(std::lround(c.x() + dx * r / std::numbers::sqrt2)),
                          static_cast<int>(std::lround(c.y() + dy * r / std::numbers::sqrt2)));
        };
        double r = outer;
        while (r > 1 && !at(r)) r -= 0.5;
        const double begins = r;
        if (white)
            while (r > 1 && at(r)) r -= 0.5;
        if (r <= 1) continue;
        edge[static_cast<size_t>(q)] = begins;
        thickness[static_cast<size_t>(q)] = begins - r;
        ++found;
    }
    if (found == 0) return {};
    StoneInside out;
    if (found == 4) {
        // Along a diagonal u the edge lies at R + u.offset.
        const double ox = (edge[1] + edge[3] - edge[0] - edge[2]) / (2 * std::numbers::sqrt2);
        const double oy = (edge[2] + edge[3] - edge[0] - edge[1]) / (2 * std::numbers::sqrt2);
        // The walk's half-pixel steps make less than a pixel no offset to trust, nor any on a
        // small stone, whose edge a pixel of antialiasing moves as much.
        const double limit = 0.15 * outer;
        const bool small = outer < SMALLEST_FITTED_RADIUS;
        const auto trusted = [&](double o) { return std::abs(o) < 1 || small ? 0.0 : std::clamp(o, -limit, limit); };
        out.offset = QPointF(trusted(ox), trusted(oy));
        // Each diagonal's reading from the stone's centre, as the walk from the point gave it.
        std::vector<double> inside;
        for (int q = 0; q < 4; ++q) {
            const double dx = (q & 1) ? 1 : -1, dy = (q & 2) ? 1 : -1;
            const double along = (dx * out.offset.x() + dy * out.offset.y()) / std::numbers::sqrt2;
            const size_t i = static_cast<size_t>(q);
            inside.push_back((white ? edge[i] - thickness[i] : edge[i]) - along);
        }
        std::sort(inside.begin(), inside.end());
        // A white stone's number can touch its outline where a diagonal crosses it, and the walk
        // then goes on through the digit: the widest inside is the outline's.
        out.widest = white ? inside.back() : (inside[1] + inside[2]) / 2;
        const double mean = (edge[0] + edge[1] + edge[2] + edge[3]) / 4;
        out.radius = white ? mean - *std::min_element(thickness.begin(), thickness.end()) : mean;
        out.measured = true;
        return out;
    }
    // Not every diagonal reached the edge: no centre to trust, the widest (a white stone's
    // outline) or the middle reading, as measured.
    std::vector<double> inside;
    for (size_t q = 0; q < 4; ++q)
        if (edge[q] > 0) inside.push_back(white ? edge[q] - thickness[q] : edge[q]);
    std::sort(inside.begin(), inside.end());
    out.radius = out.widest = white ? inside.back() : inside[inside.size() / 2];
    return out;
}

// How much smaller than the board's typical inside one white stone's may be, of the latter.
constexpr double WHITE_INSIDE_SPREAD = 0.12;
// The least white stones measured on all four diagonals that tell a board's typical inside.
constexpr size_t LEAST_MEASURED_WHITE = 5;

// The inside radius of the board's white stones, in spacings: the median over the stones with
// nothing printed on them (no ink round the centre) that were measured on all four diagonals; 0
// where too few were.
double typical_white_inside(const cv::Mat &ink, const GridInfo &grid, const PointTexts &stones) {
    std::vector<double> insides;
    for (const auto &[p, stone] : stones) {
        if (!stone.contains(QStringLiteral("White"))) continue;
        const double s = local_cell(grid, p);
        if (!(s > 6)) continue;
        const QPointF c = grid.point_at(p);
        const int near = static_cast<int>(std::ceil(0.2 * s));
        const cv::Rect centre = cv::Rect(static_cast<int>(std::lround(c.x())) - near,
                                         static_cast<int>(std::lround(c.y())) - near, 2 * near + 1, 2 * near + 1) &
                                cv::Rect(0, 0, ink.cols, ink.rows);
        if (centre.empty() || cv::countNonZero(ink(centre)) > 0) continue;
        const StoneInside inside = stone_inside(ink, c, 0.68 * s, true);
        if (inside.measured) insides.push_back(inside.radius / s);
    }
    if (insides.size() < LEAST_MEASURED_WHITE) return 0;
    std::nth_element(insides.begin(), insides.begin() + insides.size() / 2, insides.end());
    return insides[insides.size() / 2];
}

// The ink of an empty point without the grid lines through it: long straight strokes on the two
// lines' bands are taken out, then strokes of a mark that crossed a band are joined again.
cv::Mat without_lines(const cv::Mat &patch, const cv::Mat &hlines, const cv::Mat &vlines, int cx, int cy, int t) {
    cv::Mat out = patch.clone();
    const int half = (t + 1) / 2 + 1;
    for (int y = std::max(0, cy - half); y <= std::min(patch.rows - 1, cy + half); ++y)
        for (int x = 0; x < patch.cols; ++x)
            if (hlines.at<uchar>(y, x)) out.at<uchar>(y, x) = 0;
    for (int x = std::max(0, cx - half); x <= std::min(patch.cols - 1, cx + half); ++x)
        for (int y = 0; y < patch.rows; ++y)
            if (vlines.at<uchar>(y, x)) out.at<uchar>(y, x) = 0;
    cv::Mat across_h, across_v;
    cv::morphologyEx(out, across_h, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 2 * half + 3)));
    cv::morphologyEx(out, across_v, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * half + 3, 1)));
    // Only band pixels that were ink and are bridged from both sides come back.
    cv::Mat result = out.clone();
    for (int y = 0; y < patch.rows; ++y)
        for (int x = 0; x < patch.cols; ++x) {
            if (!patch.at<uchar>(y, x) || out.at<uchar>(y, x)) continue;
            const bool in_h = y >= cy - half && y <= cy + half, in_v = x >= cx - half && x <= cx + half;
            if ((in_h && across_h.at<uchar>(y, x)) || (in_v && across_v.at<uchar>(y, x))) result.at<uchar>(y, x) = 255;
        }
    return result;
}

// Drops connected bits of ink smaller than `min_pixels` (noise, remains of cut lines).
void remove_specks(cv::Mat &mask, int min_pixels) {
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
    for (int i = 1; i < n; ++i)
        if (stats.at<int>(i, cv::CC_STAT_AREA) < min_pixels) mask.setTo(0, labels == i);
}

// A stone that sits a little off its grid point, or the blur of a scan, brings a strip of its rim
// inside the circle read. Writing reaches near the centre (even the outer digits of three do);
// content that keeps farther than `inner` from it is only rim.
bool reaches_centre(const cv::Mat &content, int cx, int cy, double inner) {
    for (int y = 0; y < content.rows; ++y)
        for (int x = 0; x < content.cols; ++x)
            if (content.at<uchar>(y, x) && std::hypot(x - cx, y - cy) <= inner) return true;
    return false;
}

// Pieces of a stone's own edge inside the circle read (a crescent of the paper round a black
// stone, of a white stone's outline): bits of content that keep farther than `inner` from the
// stone's centre, where no digit of a number lies wholly.
void drop_rim_arcs(cv::Mat &content, double sx, double sy, double inner) {
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(content, labels, stats, centroids, 8);
    std::vector<bool> near(static_cast<size_t>(n), false);
    for (int y = 0; y < content.rows; ++y)
        for (int x = 0; x < content.cols; ++x)
            if (const int l = labels.at<int>(y, x); l > 0 && std::hypot(x - sx, y - sy) <= inner)
                near[static_cast<size_t>(l)] = true;
    for (int y = 0; y < content.rows; ++y)
        for (int x = 0; x < content.cols; ++x)
            if (const int l = labels.at<int>(y, x); l > 0 && !near[static_cast<size_t>(l)]) content.at<uchar>(y, x) = 0;
}

cv::Rect clip(const cv::Rect &r, const cv::Mat &m) { return r & cv::Rect(0, 0, m.cols, m.rows); }

// The circle a stone's inside was read in.
struct ReadCircle {
    double x = 0, y = 0; // the stone's centre
    double read = 0;     // the reader's circle
    double keep = 0;     // the content's
};

struct RingBesideNumber {
    double x = 0, y = 0, inner = 0, outer = 0;
    bool measured = false;
};

// A white stone's outline measured in the few rows just above and below its number's `rows` (no
// digit there), and straight up and down from them: its centre and its inner and outer radius.
RingBesideNumber ring_beside_number(const cv::Mat &dark, double sx, const cv::Rect &rows) {
    const auto dark_at = [&](int x, int y) { return dark.at<uchar>(y, x) != 0; };
    const int mid = std::clamp(static_cast<int>(std::lround(sx)), 0, dark.cols - 1);
    int top = rows.y - 1, bottom = rows.y + rows.height;
    while (top >= 0 && !dark_at(mid, top)) --top;
    while (bottom < dark.rows && !dark_at(mid, bottom)) ++bottom;
    if (top < 0 || bottom >= dark.rows) return {};
    std::vector<double> centres, widths;
    for (const int y : {rows.y - 3, rows.y - 2, rows.y + rows.height + 1, rows.y + rows.height + 2}) {
        if (y <= top || y >= bottom) continue;
        int l0 = mid, r0 = mid;
        while (l0 >= 0 && !dark_at(l0, y)) --l0;
        while (r0 < dark.cols && !dark_at(r0, y)) ++r0;
        if (l0 < 0 || r0 >= dark.cols) continue;
        int r1 = r0;
        while (r1 + 1 < dark.cols && dark_at(r1 + 1, y)) ++r1;
        centres.push_back((l0 + r0) / 2.0);
        widths.push_back(r1 - r0 + 1);
    }
    if (centres.size() < 2) return {};
    std::sort(centres.begin(), centres.end());
    std::sort(widths.begin(), widths.end());
    RingBesideNumber out;
    out.x = centres[centres.size() / 2];
    out.y = (top + bottom) / 2.0;
    out.inner = (bottom - top) / 2.0 - 0.5;
    out.outer = out.inner + widths[widths.size() / 2];
    out.measured = true;
    return out;
}

// psgo sets a number of three digits wider than its stone: a white stone's outer digits run over
// its outline onto the paper and the line beside it, and their parts inside the circle read lie
// too near its rim to count as writing. Where ink inside that circle reaches its left or right in
// the number's rows, those rows are read out to the stone's box: a piece of ink that runs from
// inside the outline out beyond it (an outer digit) comes into `content` and `reading`. The
// outline's ring and the horizontal line are no part of it, but for the pixels a digit's stroke
// bridges on both sides. The outline is measured in the dark core of the ink (`dark_box`), the
// digits are followed in all of it (`stroke_box`): on a page image a serif face's thin strokes,
// blurred, print lighter than the core, and psgo's 112 and 170 lost the foot of the 2 and the
// sides of the 0 beyond the circle read (read 17).
bool widen_over_outline(const cv::Mat &grey_box, const cv::Mat &dark_box, const cv::Mat &stroke_box,
                        const cv::Mat &hlines_box, const ReadCircle &c, int t, cv::Mat &content, cv::Mat &reading) {
    const double sx = c.x, sy = c.y, read = c.read;
    std::vector<cv::Point> inked;
    cv::findNonZero(content, inked);
    if (inked.empty()) return false;
    const cv::Rect rows = cv::boundingRect(inked);
    bool at_side = false;
    for (int y = rows.y; y < rows.y + rows.height && !at_side; ++y)
        for (int x = 0; x < content.cols && !at_side; ++x) {
            const double d = std::hypot(x - sx, y - sy);
            at_side = dark_box.at<uchar>(y, x) && std::abs(y - sy) < 0.45 * read && d > c.keep - 2.5 && d <= read;
        }
    if (!at_side) return false;
    // The outline where no digit lies: the circle read was fitted where digits reach the diagonals.
    const RingBesideNumber found = ring_beside_number(dark_box, sx, rows);
    const double ox = found.measured ? found.x : sx, oy = found.measured ? found.y : sy;
    const double from = found.measured ? found.inner - 0.5 : read,
                 ring = found.measured ? found.outer + 1 : read + t + 2;
    const int half = (t + 1) / 2 + 1;
    cv::Mat kept = content.clone(), removed = cv::Mat::zeros(content.size(), CV_8U);
    for (int y = rows.y; y < rows.y + rows.height; ++y)
        for (int x = 0; x < content.cols; ++x) {
            if (!stroke_box.at<uchar>(y, x)) continue;
            const double d = std::hypot(x - ox, y - oy);
            const bool cut = (d > from && d <= ring) || (d > from && hlines_box.at<uchar>(y, x));
            (cut ? removed : kept).at<uchar>(y, x) = 255;
        }
    cv::Mat across_h, across_v;
    cv::morphologyEx(kept, across_h, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * half + 3, 1)));
    cv::morphologyEx(kept, across_v, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 2 * half + 3)));
    kept.setTo(255, removed & (across_h | across_v));
    cv::Mat labels;
    const int n = cv::connectedComponents(kept, labels, 8);
    std::vector<bool> inside(static_cast<size_t>(n), false), beyond(static_cast<size_t>(n), false);
    for (int y = 0; y < kept.rows; ++y)
        for (int x = 0; x < kept.cols; ++x)
            if (const int l = labels.at<int>(y, x); l > 0) {
                const double d = std::hypot(x - ox, y - oy);
                if (d <= from) inside[static_cast<size_t>(l)] = true;
                if (d > ring) beyond[static_cast<size_t>(l)] = true;
            }
    bool widened = false;
    for (int y = rows.y; y < rows.y + rows.height; ++y)
        for (int x = 0; x < content.cols; ++x) {
            const auto l = static_cast<size_t>(labels.at<int>(y, x));
            if (l > 0 && inside[l] && beyond[l] && !content.at<uchar>(y, x)) {
                content.at<uchar>(y, x) = 255;
                reading.at<uchar>(y, x) = grey_box.at<uchar>(y, x);
                widened = true;
            }
        }
    return widened;
}

// A number cut by its stone's rim: psgo sets one of three digits wider than its stone, and a black
// stone's outer digits print white on the paper beyond it, where they cannot be seen (169 read
// 16, 109 read 10). Its glyphs, before the pieces near the rim were dropped (`near_rim`), reach
// the circle read on both its left and its right within the number's `rows`.
bool cut_by_rim(const cv::Mat &near_rim, const ReadCircle &c, const cv::Rect &rows) {
    bool left = false, right = false;
    for (int y = std::max(0, rows.y); y < std::min(near_rim.rows, rows.y + rows.height); ++y)
        for (int x = 0; x < near_rim.cols; ++x)
            if (near_rim.at<uchar>(y, x) && std::hypot(x - c.x, y - c.y) > c.keep - 2.5)
                (x < c.x ? left : right) = true;
    return left && right;
}

// The glyphs of a number on a black stone with the pieces its rim cuts set to paper: psgo sets a
// number of three digits wider than its stone, its outer digits print white on the paper beyond
// the rim, and what is left of one inside (the left half of 109's 9) can keep the reader from
// reading the whole ones. `glyphs` is the reading of `around` in the box of `content`; a piece is
// cut where its ink runs to the circle the content was kept in. Gives the pieces left whole, none
// where no piece or every piece is cut.
int paper_over_rim_pieces(const cv::Mat &content, const cv::Rect &around, const ReadCircle &c, cv::Mat &glyphs) {
    cv::Mat labels;
    const int n = cv::connectedComponents(content, labels, 8);
    std::vector<int> at_rim(static_cast<size_t>(n), 0);
    for (int y = 0; y < content.rows; ++y)
        for (int x = 0; x < content.cols; ++x)
            if (const int l = labels.at<int>(y, x); l > 0 && std::hypot(x - c.x, y - c.y) > c.keep - 1.5)
                ++at_rim[static_cast<size_t>(l)];
    cv::Mat cut = cv::Mat::zeros(content.size(), CV_8U);
    int whole = 0;
    for (int l = 1; l < n; ++l)
        if (at_rim[static_cast<size_t>(l)] >= 2) cut.setTo(255, labels == l);
        else ++whole;
    if (whole == 0 || whole == n - 1) return 0;
    cv::dilate(cut, cut, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    glyphs.setTo(255, cut(around));
    return whole;
}

double line_presence(const cv::Mat &ink, QPointF c, double from, double to, int t) {
    int seen = 0, hit = 0;
    for (int dir = 0; dir < 4; ++dir) {
        const int dx = dir == 0 ? 1 : dir == 1 ? -1 : 0, dy = dir == 2 ? 1 : dir == 3 ? -1 : 0;
        for (double r = from; r <= to; r += 1) {
            const int x = static_cast<int>(std::lround(c.x() + dx * r)),
                      y = static_cast<int>(std::lround(c.y() + dy * r));
            bool any = false;
            for (int d = -t - 1; d <= t + 1 && !any; ++d) any = dx ? ink_at(ink, x, y + d) : ink_at(ink, x + d, y);
            ++seen;
            hit += any;
        }
    }
    return seen ? double(hit) / seen : 0;
}

// Directions from a point: +x, -x, +y, -y, one bit each.
constexpr unsigned ALL_DIRECTIONS = 0xF;

// The directions in which the grid's lines run on from point `p` (none beyond the outer lines).
unsigned directions_on_grid(const GridPoint &p, const GridInfo &grid) {
    return (p.x < grid.columns() ? 1u : 0u) | (p.x > 1 ? 2u : 0u) | (p.y < grid.rows() ? 4u : 0u) | (p.y > 1 ? 8u : 0u);
}

// How many of the lines from `c` (in `directions`) show as an unbroken stroke in `ink` from
// `from` to `to` (at least `share` of the way).
int continuous_lines(const cv::Mat &ink, QPointF c, double from, double to, int t, double share,
                     unsigned directions = ALL_DIRECTIONS) {
    int lines = 0;
    for (int dir = 0; dir < 4; ++dir) {
        if (!(directions & (1u << dir))) continue;
        const int dx = dir == 0 ? 1 : dir == 1 ? -1 : 0, dy = dir == 2 ? 1 : dir == 3 ? -1 : 0;
        int seen = 0, hit = 0;
        for (double r = from; r <= to; r += 1) {
            const int x = static_cast<int>(std::lround(c.x() + dx * r)),
                      y = static_cast<int>(std::lround(c.y() + dy * r));
            bool any = false;
            for (int d = -t - 1; d <= t + 1 && !any; ++d) any = dx ? ink_at(ink, x, y + d) : ink_at(ink, x + d, y);
            ++seen;
            hit += any;
        }
        lines += seen > 0 && hit >= share * seen;
    }
    return lines;
}

// How many of the lines from `c` (in `directions`) are broken by paper somewhere from `from` to
// `to`: no pixel of ink across the line's band at some place along it.
int broken_lines(const cv::Mat &ink, QPointF c, double from, double to, int t, unsigned directions) {
    int lines = 0;
    for (int dir = 0; dir < 4; ++dir) {
        if (!(directions & (1u << dir))) continue;
        const int dx = dir == 0 ? 1 : dir == 1 ? -1 : 0, dy = dir == 2 ? 1 : dir == 3 ? -1 : 0;
        bool broken = false;
        for (double r = from; r <= to && !broken; r += 1) {
            const int x = static_cast<int>(std::lround(c.x() + dx * r)),
                      y = static_cast<int>(std::lround(c.y() + dy * r));
            bool any = false;
            for (int d = -t; d <= t && !any; ++d) any = dx ? ink_at(ink, x, y + d) : ink_at(ink, x + d, y);
            broken = !any;
        }
        lines += broken;
    }
    return lines;
}

// The reading that most readings agree on; without a majority the first one with as many
// characters as glyphs were seen, else the longest (the earliest of equal length).
QString vote(const std::vector<QString> &readings, int expected) {
    for (const QString &r : readings)
        if (!r.isEmpty() && std::count(readings.begin(), readings.end(), r) * 2 > static_cast<long>(readings.size()))
            return r;
    for (const QString &r : readings)
        if (r.size() == expected) return r;
    QString longest;
    for (const QString &r : readings)
        if (r.size() > longest.size()) longest = r;
    return longest;
}

// The stone spacing, in pixels, below which a crop is read from a copy enlarged to it: the spacing
// of the finer renders of small boards, at which blurred digits of a photograph still read.
constexpr double LEAST_READING_SPACING = 36;

// The least size of a mark on a patch of board, of the spacing: letters stand about 0.4 of it, a
// mark printed in the patch of a point about two thirds.
constexpr double PATCH_MARK_SIZE = 0.55;
// The least share of a mark's outline that its inside holds there.
constexpr double OUTLINE_INSIDE = 0.5;

// The share of the largest shape of `content` (ink 255) that its largest hole holds: a mark's
// outline holds one inside, a letter's counters are apart (a thin "B" has two, and their sum had
// passed for a square's inside).
double inside_share(const cv::Mat &content) {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(content.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    int largest = -1;
    double largest_area = 0;
    for (size_t i = 0; i < contours.size(); ++i)
        if (hierarchy[i][3] < 0 && cv::contourArea(contours[i]) > largest_area) {
            largest_area = cv::contourArea(contours[i]);
            largest = static_cast<int>(i);
        }
    if (largest < 0) return 0;
    double hole = 0;
    for (int h = hierarchy[static_cast<size_t>(largest)][2]; h >= 0; h = hierarchy[static_cast<size_t>(h)][0])
        hole = std::max(hole, cv::contourArea(contours[static_cast<size_t>(h)]));
    return hole / largest_area;
}

GridInfo scaled_grid(const GridInfo &grid, double f) {
    GridInfo out = grid;
    for (double &x : out.v_lines) x *= f;
    for (double &y : out.h_lines) y *= f;
    out.cell_size *= f;
    out.line_thickness *= f;
    return out;
}

} // namespace

QString classify_mark_shape(const cv::Mat &content, double cell, bool closed_fours) {
    if (content.empty() || cv::countNonZero(content) == 0) return {};
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::Mat work = content.clone();
    cv::findContours(work, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    cv::Rect all;
    int largest = -1;
    double largest_area = 0;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (hierarchy[i][3] >= 0) continue; // holes
        const cv::Rect b = cv::boundingRect(contours[i]);
        all = all.empty() ? b : (all | b);
        if (b.area() > largest_area) {
            largest_area = b.area();
            largest = static_cast<int>(i);
        }
    }
    if (largest < 0 || std::max(all.width, all.height) < 0.25 * cell) return {};
    const auto &outer = contours[static_cast<size_t>(largest)];
    const cv::Rect b = cv::boundingRect(outer);
    const double aspect = double(b.width) / std::max(1, b.height);
    const double outer_area = cv::contourArea(outer);
    // All holes together: a grid line that crosses a mark's inside, where the line could not be
    // told from the mark's strokes, cuts the one inside into several.
    // On a stone no line crosses: a mark's outline holds one inside, and digits that touch (an
    // "80", its 8's two counters, its 0's and the gap between them) hold several that together
    // passed for a square's.
    double hole_area = 0, largest_hole = 0;
    for (int h = hierarchy[static_cast<size_t>(largest)][2]; h >= 0; h = hierarchy[static_cast<size_t>(h)][0]) {
        const double area = cv::contourArea(contours[static_cast<size_t>(h)]);
        hole_area += area;
        largest_hole = std::max(largest_hole, area);
    }
    const bool one_inside = !closed_fours || largest_hole >= 0.8 * hole_area;
    const bool single = (b.area() >= 0.85 * all.area());
    const double perimeter = cv::arcLength(outer, true);
    if (single && aspect > 0.75 && aspect < 1.33 && b.width >= 0.3 * cell) {
        // Marks are thin outlines round a wide inside; the holes of digits (0, 6, 8, 9) are small.
        if (one_inside && hole_area > 0.3 * outer_area) {
            std::vector<cv::Point> hull;
            cv::convexHull(outer, hull);
            const double hull_share = cv::contourArea(hull) / std::max(1.0, double(b.area()));
            const double circularity = 4 * std::numbers::pi * outer_area / std::max(1.0, perimeter * perimeter);
            // A triangle fills about half of its box, a circle π/4, a square all of it (less
            // the corners that a small, thick outline rounds off). A triangle stands on its base,
            // wider than tall; a 4 whose counter is closed (sgf2dg's, on a white stone) is taller
            // than wide, its counter a smaller share of it than a thin outline's inside.
            if (hull_share < 0.67)
                return !closed_fours || b.width >= 0.95 * b.height || hole_area > 0.6 * outer_area
                           ? MARK_TRIANGLE_LABEL
                           : QStringLiteral("text");
            if (hull_share > 0.82) return MARK_SQUARE_LABEL;
            if (circularity > 0.8) return MARK_CIRCLE_LABEL;
        } else if (hole_area == 0) {
            // A cross: its ink lies along the two diagonals of its box.
            int on = 0, total = 0;
            const double diag = std::hypot(b.width, b.height);
            const double tol = std::max(2.0, 0.09 * diag);
            for (int y = b.y; y < b.y + b.height; ++y)
                for (int x = b.x; x < b.x + b.width; ++x) {
                    if (!content.at<uchar>(y, x)) continue;
                    ++total;
                    const double u = (x - b.x + 0.5) / b.width, v = (y - b.y + 0.5) / b.height;
                    const double d1 = std::abs(u - v) * b.width, d2 = std::abs(u + v - 1) * b.width;
                    if (std::min(d1, d2) <= tol) ++on;
                }
            if (total > 0 && on >= 0.75 * total && total < 0.6 * b.area()) return MARK_CROSS_LABEL;
        }
    }
    return QStringLiteral("text");
}

MarkupRecognizer::MarkupRecognizer(QVariantMap settings) : settings_(std::move(settings)) {}
MarkupRecognizer::~MarkupRecognizer() {
    if (api_) api_->End();
}

tesseract::TessBaseAPI &MarkupRecognizer::ocr() {
    if (!api_) {
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        const QByteArray lang = setting_text(settings_, QStringLiteral("ocr_language"), QStringLiteral("eng")).toUtf8();
        if (api->Init(nullptr, lang.constData(), tesseract::OEM_LSTM_ONLY) != 0)
            throw core::RuntimeError(QStringLiteral("Tesseract could not be started: language %1 is not installed")
                                         .arg(QString::fromUtf8(lang)));
        api->SetVariable("debug_file", "/dev/null");
        api_ = std::move(api);
    }
    return *api_;
}

namespace {
// The columns [first, last] of a glyph of a number, and the component of the mask it belongs to.
struct GlyphColumns {
    int component = 0, first = 0, last = 0;
};

// The columns of `component` cut where two glyphs touch: at a smaller scale the antialiased
// pixels between two condensed digits join them ("00" one piece). No column of one glyph is bare
// of its dark strokes; between two, the darkest pixel of a column is clearly lighter than the
// strokes on either side. Pieces still as wide as two glyphs are cut again; none when no column
// parts them.
void cut_joined_glyphs(const cv::Mat &grey, const cv::Mat &labels, GlyphColumns piece, int height,
                       std::vector<GlyphColumns> &out) {
    constexpr double GLYPH_WIDTH = 0.45; // of the height, at the widest
    if (piece.last - piece.first + 1 <= GLYPH_WIDTH * height) {
        out.push_back(piece);
        return;
    }
    std::vector<int> darkest(static_cast<size_t>(piece.last - piece.first + 1), 255);
    for (int y = 0; y < labels.rows; ++y)
        for (int x = piece.first; x <= piece.last; ++x)
            if (labels.at<int>(y, x) == piece.component) {
                int &d = darkest[static_cast<size_t>(x - piece.first)];
                d = std::min<int>(d, grey.at<uchar>(y, x));
            }
    int gap = -1;
    for (int i = 2; i + 2 < static_cast<int>(darkest.size()); ++i)
        if (gap < 0 || darkest[static_cast<size_t>(i)] > darkest[static_cast<size_t>(gap)]) gap = i;
    if (gap < 0) return out.push_back(piece);
    const int left_stroke = *std::min_element(darkest.begin(), darkest.begin() + gap);
    const int right_stroke = *std::min_element(darkest.begin() + gap + 1, darkest.end());
    const int strokes = std::max(left_stroke, right_stroke);
    if (darkest[static_cast<size_t>(gap)] - strokes < 0.35 * (255 - strokes)) return out.push_back(piece);
    cut_joined_glyphs(grey, labels, {piece.component, piece.first, piece.first + gap - 1}, height, out);
    cut_joined_glyphs(grey, labels, {piece.component, piece.first + gap + 1, piece.last}, height, out);
}

// `bounds` of a glyph's pixels `own` of `grey`, grown up and down over the rows whose darkest pixel in
// its columns is darker than half way from the glyph's ink to the paper; `own` takes those pixels.
cv::Rect extend_in_grey(const cv::Mat &grey, cv::Mat &own, cv::Rect bounds) {
    double ink = 255, paper = 0;
    cv::minMaxLoc(grey, nullptr, &paper);
    cv::minMaxLoc(grey, &ink, nullptr, nullptr, nullptr, own);
    const double half = (ink + paper) / 2;
    const auto dark_row = [&](int y) {
        double d = 255;
        cv::minMaxLoc(grey(cv::Rect(bounds.x, y, bounds.width, 1)), &d);
        return d < half;
    };
    int top = bounds.y, bottom = bounds.y + bounds.height - 1;
    while (top > 0 && dark_row(top - 1)) --top;
    while (bottom + 1 < grey.rows && dark_row(bottom + 1)) ++bottom;
    const cv::Rect grown(bounds.x, top, bounds.width, bottom - top + 1);
    cv::Mat dark;
    cv::threshold(grey(grown), dark, half, 255, cv::THRESH_BINARY_INV);
    own(grown) |= dark;
    return grown;
}

// Whether `digits` holds every character of `part` in the same order, others between them.
bool holds_in_order(const QString &digits, const QString &part) {
    qsizetype at = 0;
    for (const QChar c : part) {
        at = digits.indexOf(c, at);
        if (at < 0) return false;
        ++at;
    }
    return true;
}

// A blurred glyph, dark on light, as far as its ink is darker than half way from ink to paper, and
// the strokes of its rows: its counters no threshold opens, each a lighter band between two strokes.
struct BlurredGlyph {
    const cv::Mat &grey;
    cv::Rect box;
    double lightest = 0, contrast = 0;
    int mid = 0;

    explicit BlurredGlyph(const cv::Mat &dark_on_light) : grey(dark_on_light) {
        double darkest = 0;
        cv::minMaxLoc(grey, &darkest, &lightest);
        cv::Mat ink;
        cv::threshold(grey, ink, (darkest + lightest) / 2, 255, cv::THRESH_BINARY_INV);
        std::vector<cv::Point> inked;
        cv::findNonZero(ink, inked);
        if (!inked.empty()) box = cv::boundingRect(inked);
        contrast = 0.08 * (lightest - darkest);
        mid = box.x + box.width / 2;
    }
    bool usable() const { return box.width >= 5 && box.height >= 10; }
    double at(int y, int x) const { return grey.at<uchar>(y, x); }
    // The darkest columns of row y left and right of the middle.
    std::pair<int, int> strokes(int y) const {
        int left = box.x, right = mid;
        for (int x = box.x; x < mid; ++x)
            if (at(y, x) < at(y, left)) left = x;
        for (int x = mid; x < box.x + box.width; ++x)
            if (at(y, x) < at(y, right)) right = x;
        return {left, right};
    }
    // The grey of the band between row y's two strokes, where it holds two with lighter grey between.
    std::optional<double> band(int y) const {
        const auto [left, right] = strokes(y);
        double between = 0;
        for (int x = left + 1; x < right; ++x) between = std::max(between, at(y, x));
        if (right - left >= 2 && between - std::max(at(y, left), at(y, right)) >= contrast) return between;
        return std::nullopt;
    }
    // The darkest grey of the middle columns in rows [from, to).
    double middle_darkest(int from, int to) const {
        double d = lightest;
        for (int y = from; y < to; ++y)
            for (int x = mid - 1; x <= mid; ++x) d = std::min(d, at(y, x));
        return d;
    }
    // The rows of [from, to) that hold a band, and the lightest band's grey.
    std::pair<int, double> bands(int from, int to) const {
        int n = 0;
        double grey_of_band = 0;
        for (int y = from; y < to; ++y)
            if (const auto b = band(y)) {
                ++n;
                grey_of_band = std::max(grey_of_band, *b);
            }
        return {n, grey_of_band};
    }
};

// Whether a blurred glyph, dark on light, whose counter no threshold opens (a photograph's condensed
// 0, its counter a lighter band between its sides), is a 0: nearly every row of its middle two
// fifths holds two strokes with lighter grey between them, and its top and its bottom close over
// that band. (A 4, a 6 or a 9 holds one stroke in some of those rows, an 8 at its waist, a 1 and a 7 in
// all.)
bool blurred_zero_shaped(const cv::Mat &dark_on_light) {
    const BlurredGlyph g(dark_on_light);
    if (!g.usable()) return false;
    const cv::Rect &box = g.box;
    const int margin = box.height * 3 / 10, from = box.y + margin, to = box.y + box.height - margin;
    const auto [two_strokes, counter_grey] = g.bands(from, to);
    if (to <= from || two_strokes < 0.85 * (to - from)) return false;
    // The band's column is closed above and below it by strokes darker than the band.
    const double closing = counter_grey - g.contrast;
    return g.middle_darkest(box.y, box.y + box.height / 5) <= closing &&
           g.middle_darkest(box.y + box.height - box.height / 5, box.y + box.height) <= closing;
}

// Whether a blurred glyph, dark on light, is a 9 whose counter no threshold opens: three in four rows
// of its second quarter hold a band between two strokes, closed above and below in the middle
// columns, and the rows below the bowl, down to three quarters of its height, one stroke, on the
// right, their left half paper. (A 0's band runs on down, a 4's crossbar is dark across, an 8's
// lower bowl holds a band.)
bool blurred_nine_shaped(const cv::Mat &dark_on_light) {
    const BlurredGlyph g(dark_on_light);
    if (!g.usable()) return false;
    const cv::Rect &box = g.box;
    const int h = box.height;
    const int bowl_from = box.y + h / 4, bowl_to = box.y + h / 2;
    const auto [bowl_rows, bowl_grey] = g.bands(bowl_from, bowl_to);
    if (bowl_to <= bowl_from || bowl_rows < 0.75 * (bowl_to - bowl_from)) return false;
    const double closing = bowl_grey - g.contrast;
    if (g.middle_darkest(box.y, bowl_from) > closing || g.middle_darkest(bowl_to, box.y + h * 3 / 5) > closing)
        return false;
    for (int y = box.y + h * 3 / 5 + 1; y < box.y + h * 3 / 4; ++y) {
        const auto [left, right] = g.strokes(y);
        if (g.band(y) || g.at(y, left) - g.at(y, right) < 2 * g.contrast) return false;
    }
    return true;
}

// Whether a glyph, dark on light, holds one counter that stands most of its height in its middle: a
// 0's. (A 6's or a 9's stands in one half of the glyph, an 8 holds two, a 1 none.)
bool zero_shaped(const cv::Mat &dark_on_light) {
    // The strokes' dark core, darker than three tenths of the way from ink to paper: the counter of
    // a condensed 0 is too narrow to clear to the paper's grey, and a threshold half way closes it.
    double darkest = 0, lightest = 0;
    cv::minMaxLoc(dark_on_light, &darkest, &lightest);
    cv::Mat ink;
    cv::threshold(dark_on_light, ink, darkest + 0.3 * (lightest - darkest), 255, cv::THRESH_BINARY_INV);
    std::vector<cv::Point> inked;
    cv::findNonZero(ink, inked);
    if (inked.empty()) return false;
    const cv::Rect glyph = cv::boundingRect(inked);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(ink, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    int counters = 0;
    cv::Rect counter;
    for (size_t i = 0; i < contours.size(); ++i)
        if (hierarchy[i][3] >= 0 && cv::contourArea(contours[i]) >= 2) {
            ++counters;
            counter = cv::boundingRect(contours[i]);
        }
    if (counters != 1) return false;
    const double middle = counter.y + counter.height / 2.0, glyph_middle = glyph.y + glyph.height / 2.0;
    return counter.height >= 0.5 * glyph.height && std::abs(middle - glyph_middle) <= 0.12 * glyph.height;
}
} // namespace

QString MarkupRecognizer::digits_one_by_one(const cv::Mat &glyphs, const cv::Mat &mask, cv::Point offset,
                                            bool *by_shape) {
    if (by_shape) *by_shape = false;
    const cv::Rect whole(0, 0, glyphs.cols, glyphs.rows), at(offset, mask.size());
    if ((at & whole) != at) return {};
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<GlyphColumns> pieces;
    for (int i = 1; i < n; ++i) {
        const int left = stats.at<int>(i, cv::CC_STAT_LEFT), width = stats.at<int>(i, cv::CC_STAT_WIDTH);
        cut_joined_glyphs(glyphs(at), labels, {i, left, left + width - 1}, stats.at<int>(i, cv::CC_STAT_HEIGHT),
                          pieces);
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const GlyphColumns &a, const GlyphColumns &b) { return a.first < b.first; });
    QString digits;
    int last_right = -1;
    struct Glyph {
        cv::Mat own; // the glyph's pixels of the mask
        cv::Rect bounds;
        bool bar = false; // solid, five times as tall as wide or more
    };
    std::vector<Glyph> glyphs_of_number;
    int widest = 0;
    bool all_bars = true;
    for (const GlyphColumns &piece : pieces) {
        Glyph g{labels == piece.component, {}, false};
        g.own.colRange(0, piece.first).setTo(0);
        g.own.colRange(piece.last + 1, g.own.cols).setTo(0);
        g.bounds = cv::boundingRect(g.own);
        // A blurred photograph's thin stroke (a condensed 1) can stand in the mask in part only: where
        // the page's grey in its columns stays dark on beyond it, the glyph reaches as far.
        if ((evened_ || denoise_) && g.bounds.height < 0.8 * mask.rows)
            g.bounds = extend_in_grey(glyphs(at), g.own, g.bounds);
        g.bar = g.bounds.height >= 5 * g.bounds.width &&
                cv::countNonZero(g.own) >= 0.7 * g.bounds.width * g.bounds.height;
        widest = std::max(widest, g.bounds.width);
        all_bars = all_bars && g.bar;
        glyphs_of_number.push_back(g);
    }
    for (size_t k = 0; k < pieces.size(); ++k) {
        const GlyphColumns &piece = pieces[k];
        cv::Mat own = glyphs_of_number[k].own.clone();
        const cv::Rect bounds = glyphs_of_number[k].bounds;
        const int left = bounds.x, width = bounds.width, height = bounds.height;
        // Each glyph stands the number's height, apart from the one before it, and is narrow (half
        // its height at most: go.sty's 9 in white on a black stone stands 0.46 of it): a digit of a
        // common face broken in pieces (a blurred photograph's) is no number of them.
        if (height < 0.8 * mask.rows || width > 0.5 * height || left < last_right) return {};
        last_right = left + width;
        // A solid bar is a 1 (a sans-serif face's has no flag), narrower than the number's other
        // digits: at a smaller scale a condensed 8 is a solid bar too, as wide as the others.
        if (glyphs_of_number[k].bar && (all_bars || width <= 0.75 * widest)) {
            digits += u'1';
            continue;
        }
        // The glyph alone, the others set to paper.
        cv::Mat placed(glyphs.size(), CV_8U, cv::Scalar(0)), alone(glyphs.size(), glyphs.type(), cv::Scalar(255));
        cv::dilate(own, own, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
        // A glyph cut from the next keeps to its own columns.
        own.colRange(0, std::max(0, piece.first - 1)).setTo(0);
        own.colRange(std::min(own.cols, piece.last + 2), own.cols).setTo(0);
        own.copyTo(placed(at));
        glyphs.copyTo(alone, placed);
        const cv::Rect columns = cv::Rect(offset.x + left - 2, 0, width + 4, glyphs.rows) & whole;
        // A condensed glyph alone is widened to a common face's proportions for the reader. The
        // reader at times sees nothing in one, most often a 9 or an 8: it is read again a little
        // less wide, in black and white, and smaller; turned half round, where a 9 is a 6; last,
        // wider in black and white and larger (go.sty's 6 in white on a black stone).
        struct Try {
            double proportion;
            bool sharp;
            double height = 40;
            bool turned = false;
        };
        QString digit;
        for (const Try t : {Try{0.6, false}, Try{0.5, false}, Try{0.55, true}, Try{0.6, false, 28},
                            Try{0.6, false, 40, true}, Try{0.7, true, 56}}) {
            cv::Mat piece_image = alone(columns).clone();
            if (const double widen = t.proportion * height / std::max(1, width); widen > 1)
                cv::resize(piece_image, piece_image,
                           cv::Size(static_cast<int>(std::lround(piece_image.cols * widen)), piece_image.rows), 0, 0,
                           cv::INTER_CUBIC);
            if (t.sharp) cv::threshold(piece_image, piece_image, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
            if (t.turned) cv::rotate(piece_image, piece_image, cv::ROTATE_180);
            digit = read_text(piece_image, DIGITS, true, t.height);
            if (t.turned) digit = digit == u"6" ? QStringLiteral("9") : digit == u"9" ? QStringLiteral("6") : QString();
            // A 1 is the narrowest digit: one as wide as the widest is a misreading (an 8's).
            if (digit == u"1" && width > 0.75 * widest) digit.clear();
            if (digit.size() == 1) break;
        }
        // Nor at times in a condensed 0 (go.sty's in white on a black stone, its counter a pixel or
        // two wide): it is told by its one counter, for review.
        // On a blurred page (a photograph's) no threshold opens that counter, a lighter band between
        // the 0's sides, and the reader takes such a 0 at times for a digit whose strokes never
        // stand apart round a band through the glyph's middle (105 read 145).
        const bool blurred = evened_ || denoise_;
        const bool band_digit = digit == u"0" || digit == u"6" || digit == u"8" || digit == u"9";
        if ((digit.isEmpty() && (zero_shaped(alone(columns)) || (blurred && blurred_zero_shaped(alone(columns))))) ||
            (blurred && digit.size() == 1 && !band_digit && blurred_zero_shaped(alone(columns)))) {
            digit = QStringLiteral("0");
            if (by_shape) *by_shape = true;
        }
        // Nor at times in a blurred 9 or 6, its counter closed: told by its one band and its tail.
        if (digit.isEmpty() && blurred) {
            cv::Mat turned;
            cv::rotate(alone(columns), turned, cv::ROTATE_180);
            const bool nine = blurred_nine_shaped(alone(columns)), six = blurred_nine_shaped(turned);
            if (nine != six) {
                digit = nine ? QStringLiteral("9") : QStringLiteral("6");
                if (by_shape) *by_shape = true;
            }
        }
        // A blurred 1 is a bar whose edges the blur left ragged, or a speck of the rim beside it,
        // so that it is no solid bar: still five times as tall as wide and narrower than the
        // number's other digits, it is told by that shape, for review.
        if (digit.isEmpty() && blurred && height >= 5 * width && width <= 0.75 * widest) {
            digit = QStringLiteral("1");
            if (by_shape) *by_shape = true;
        }
        if (digit.size() != 1) return {};
        digits += digit;
    }
    return digits;
}

QString MarkupRecognizer::read_text(const cv::Mat &dark_on_light, const QString &whitelist, bool single_char,
                                    double height) {
    if (dark_on_light.empty()) return {};
    // Tesseract reads best with text about 40 pixels high and a white margin.
    cv::Mat scaled;
    const double f = std::clamp(height / std::max(1, dark_on_light.rows), 0.5, 8.0);
    cv::resize(dark_on_light, scaled, cv::Size(), f, f, cv::INTER_CUBIC);
    // Scanner noise and JPEG blocks, enlarged, look like strokes to the reader.
    if (denoise_) cv::medianBlur(scaled, scaled, 5);
    cv::Mat framed;
    cv::copyMakeBorder(scaled, framed, 16, 16, 16, 16, cv::BORDER_CONSTANT, cv::Scalar(255));
    tesseract::TessBaseAPI &api = ocr();
    api.SetVariable("tessedit_char_whitelist", whitelist.toUtf8().constData());
    api.SetPageSegMode(single_char ? tesseract::PSM_SINGLE_CHAR : tesseract::PSM_SINGLE_LINE);
    api.SetImage(framed.data, framed.cols, framed.rows, 1, static_cast<int>(framed.step));
    api.SetSourceResolution(300);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    QString out = text ? QString::fromUtf8(text.get()).simplified().remove(u' ') : QString();
    last_confidence_ = out.isEmpty() ? 0 : api.MeanTextConf();
    last_centres_.clear();
    if (const std::unique_ptr<tesseract::ResultIterator> it(out.isEmpty() ? nullptr : api.GetIterator()); it) {
        do {
            const std::unique_ptr<char[]> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (!symbol || !it->BoundingBox(tesseract::RIL_SYMBOL, &x0, &y0, &x1, &y1)) continue;
            const QString ch = QString::fromUtf8(symbol.get()).trimmed();
            if (ch.size() == 1 && whitelist.contains(ch.front())) last_centres_.push_back(((x0 + x1) / 2.0 - 16) / f);
        } while (it->Next(tesseract::RIL_SYMBOL));
    }
    api.Clear();
    QString kept;
    for (QChar ch : out)
        if (whitelist.contains(ch)) kept += ch;
    if (last_centres_.size() != static_cast<size_t>(kept.size())) last_centres_.clear();
    return kept;
}

PointTexts MarkupRecognizer::detect_markups(const cv::Mat &image, const GridInfo &grid, const PointTexts &stones,
                                            const std::map<GridPoint, OcrHint> &) {
    weak_readings.clear();
    if (setting_text(settings_, QStringLiteral("content_type")).toLower() == u"stones_only") return {};
    cv::Mat grey = to_grey(image);
    if (grey.empty() || grid.empty()) return {};
    const cv::Mat evened = evened_light(grey, grid.cell_size);
    evened_ = evened.data != grey.data;
    grey = evened;
    // A photograph's blurred strokes, a pixel or two wide, leave the tests of ink too little to go by:
    // its small crops are read enlarged. (Crisp strokes of a page image read as they are.)
    if (evened_ && grid.cell_size > 0 && grid.cell_size < LEAST_READING_SPACING) {
        const double f = LEAST_READING_SPACING / grid.cell_size;
        cv::Mat larger;
        cv::resize(grey, larger, cv::Size(), f, f, cv::INTER_CUBIC);
        return read_markups(larger, scaled_grid(grid, f), stones);
    }
    return read_markups(grey, grid, stones);
}

PointTexts MarkupRecognizer::read_markups(const cv::Mat &grey, const GridInfo &grid, const PointTexts &stones) {
    PointTexts out;
    std::set<GridPoint> doubtful_readings; // of faint ink, or of a shape that passes for a triangle too
    const cv::Mat ink = ink_mask(grey);
    const InkLevels levels = ink_levels(grey);
    {
        // Noise of the paper: how far its pixels stray from their neighbourhood's median.
        cv::Mat smooth, diff;
        cv::medianBlur(grey, smooth, 3);
        cv::absdiff(grey, smooth, diff);
        cv::Mat paper;
        cv::erode(~ink, paper, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
        denoise_ = cv::mean(diff, paper)[0] > 0.8;
    }
    const int t = std::max(1, static_cast<int>(std::lround(grid.line_thickness)));
    // The dark core of the ink, without the faint fringe and the noise of a scan.
    cv::Mat dark;
    {
        cv::Mat smooth;
        cv::GaussianBlur(grey, smooth, cv::Size(3, 3), 0.8);
        cv::threshold(smooth, dark, levels.mid, 255, cv::THRESH_BINARY_INV);
    }
    const cv::Mat hlines = line_mask(ink, true, t);
    const cv::Mat vlines = line_mask(ink, false, t);
    // A line shows only from an empty point to the stone beside it, half a step or a little more
    // (a board's edge at a corner between two stones): a mark is checked without lines that short.
    const int least_run = std::min(std::max(8, 4 * t + 4), std::max(6, static_cast<int>(0.4 * grid.cell_size)));
    const cv::Mat short_hlines = line_mask(ink, true, t, least_run);
    const cv::Mat short_vlines = line_mask(ink, false, t, least_run);
    // Ink clearly darker than the paper, if lighter than mid grey (dark-on-light grey).
    const double faint = 255 - 0.35 * (levels.paper - levels.dark);
    const QString letters = setting_text(
        settings_, QStringLiteral("label_whitelist"),
        RecognitionSettings::DEFAULTS.value(QStringLiteral("label_whitelist")).toString());
    const int max_digits = std::max(1, setting_int(settings_, QStringLiteral("move_number_digits"), 3));
    PointTexts read_on_stones;        // the readings of numbers on stones, before they are cut to `max_digits`
    std::set<GridPoint> cut_readings; // of numbers cut by their stone's rim: digits lost at both ends
    // Where the first digit of each reading on a stone stands from the stone's centre, and the step
    // from one of its digits to the next (0 for a lone digit), in pixels.
    std::map<GridPoint, std::pair<double, double>> read_places;
    const double typical_white = typical_white_inside(ink, grid, stones);
    // A star point's dot is no writing: one as wide as a third of the step reads as a letter ("e").
    std::set<GridPoint> stars;
    for (const GridPoint &p : star_points_of_grid(ink, grid)) stars.insert(p);
    stars.insert(grid.star_points.begin(), grid.star_points.end());
    for (int y = 1; y <= grid.rows(); ++y) {
        for (int x = 1; x <= grid.columns(); ++x) {
            const GridPoint p{x, y};
            const QPointF c = grid.point_at(p);
            const double s = local_cell(grid, p);
            if (!(s > 6)) continue;
            const auto st = stones.find(p);
            const QString stone = st == stones.end() ? QString() : st->second;
            const bool black = stone.contains(QStringLiteral("Black"));
            const bool white = stone.contains(QStringLiteral("White"));
            // A stone's box leaves room for a stone printed a little off its point.
            const int half = static_cast<int>(std::ceil((black || white ? 0.58 : 0.46) * s));
            const cv::Rect box = clip(cv::Rect(static_cast<int>(std::lround(c.x())) - half,
                                               static_cast<int>(std::lround(c.y())) - half, 2 * half + 1, 2 * half + 1),
                                      ink);
            if (box.width < 4 || box.height < 4) continue;
            const int cx = static_cast<int>(std::lround(c.x())) - box.x,
                      cy = static_cast<int>(std::lround(c.y())) - box.y;
            cv::Mat content = cv::Mat::zeros(box.size(), CV_8U);
            // The same area as dark-on-light grey for the reader; what is not content stays white.
            cv::Mat reading(box.size(), CV_8U, cv::Scalar(255));
            bool text_likely = false;
            bool only_faint = false; // a stone's content is only its faint ink: its reading is weak
            bool on_patch = false;
            cv::Mat without_short_lines;        // an empty point's content without short lines as well
            cv::Mat faint_inside;               // a stone's inside: ink fainter than the content's
            cv::Mat wide_content, wide_reading; // a white stone's number read out over its outline
            cv::Mat near_rim;                   // a stone's content with the pieces near its rim
            ReadCircle circle;                  // the circle a stone's inside was read in
            if (black || white) {
                // The circle last read inside, and that of its content.
                double read_x = 0, read_y = 0, read_radius = 0, keep_radius = 0;
                const auto cut_inside = [&](const StoneInside &inside) {
                    double r = inside.radius;
                    // A thin outline printed light at a small scale leaves no ink to measure: the
                    // inside of a white stone is then taken as almost all of the stone.
                    if (white && r < 0.3 * s) r = 0.46 * s;
                    const double sx = cx + inside.offset.x(), sy = cy + inside.offset.y();
                    // Numbers of three digits reach almost to a white stone's outline: the reader
                    // gets all of the inside, the tests for content keep clear of the outline's edge.
                    const double keep = r - 1.0;
                    const double read = white ? std::max(r, inside.widest) - 0.3 : r - 1.0;
                    read_x = sx, read_y = sy, read_radius = read, keep_radius = keep;
                    const cv::Mat local = grey(box);
                    // The blurred digits of a photographed black stone print darker than mid grey:
                    // their stone's own levels tell them from it, where they differ enough.
                    double light_on_black = levels.mid;
                    if (black && evened_) {
                        double lo = 255, hi = 0;
                        for (int yy = 0; yy < box.height; ++yy)
                            for (int xx = 0; xx < box.width; ++xx)
                                if (std::hypot(xx - sx, yy - sy) <= keep) {
                                    const double g = local.at<uchar>(yy, xx);
                                    lo = std::min(lo, g);
                                    hi = std::max(hi, g);
                                }
                        if (hi - lo > 0.3 * (levels.paper - levels.dark))
                            light_on_black = std::min(light_on_black, (lo + hi) / 2);
                    }
                    content.setTo(0);
                    reading.setTo(255);
                    faint_inside = cv::Mat::zeros(box.size(), CV_8U);
                    for (int yy = 0; yy < box.height; ++yy)
                        for (int xx = 0; xx < box.width; ++xx) {
                            const double d = std::hypot(xx - sx, yy - sy);
                            if (d > read) continue;
                            const uchar g = local.at<uchar>(yy, xx);
                            const bool mark = black ? g > light_on_black : dark.at<uchar>(box.y + yy, box.x + xx) != 0;
                            if (d <= keep && mark) content.at<uchar>(yy, xx) = 255;
                            const uchar dark_on_light = black ? static_cast<uchar>(255 - g) : g;
                            reading.at<uchar>(yy, xx) = dark_on_light;
                            if (d <= keep && dark_on_light < faint) faint_inside.at<uchar>(yy, xx) = 255;
                        }
                    const auto inner_content = [&](cv::Mat &m) {
                        drop_rim_arcs(m, sx, sy, 0.7 * r);
                        if (!reaches_centre(m, static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)),
                                            0.62 * r))
                            m.setTo(0);
                    };
                    near_rim = content.clone();
                    inner_content(content);
                    // The thin digits of a photographed white stone print lighter than mid grey once
                    // the light is evened: where nothing darker shows inside, its faint ink is the
                    // content.
                    only_faint = false;
                    if (white && evened_ && cv::countNonZero(content) < std::max(4.0, 0.01 * s * s)) {
                        content = faint_inside.clone();
                        inner_content(content);
                        only_faint = true;
                    }
                };
                const StoneInside inside = stone_inside(ink, c, 0.68 * s, white);
                cut_inside(inside);
                // The digits of a number that reach the diagonals stop the walk short, and the
                // centre found from it strays as far: writing on such a stone is read inside the
                // white stones of this board with nothing on them, round its grid point. (A mark
                // keeps the inside measured: its outline is what stopped the walk.)
                if (white && typical_white > 0 && inside.radius < (1 - WHITE_INSIDE_SPREAD) * typical_white * s) {
                    cv::Mat found = content.clone();
                    remove_specks(found, 3);
                    const bool enough = cv::countNonZero(found) >= std::max(4.0, 0.01 * s * s);
                    if (!enough || classify_mark_shape(found, s) == u"text") {
                        StoneInside usual = inside;
                        usual.radius = typical_white * s;
                        usual.offset = QPointF();
                        cut_inside(usual);
                    }
                }
                circle = {read_x, read_y, read_radius, keep_radius};
                if (white && !only_faint) {
                    wide_content = content.clone();
                    wide_reading = reading.clone();
                    if (!widen_over_outline(grey(box), dark(box), ink(box), hlines(box),
                                            {read_x, read_y, read_radius, keep_radius}, t, wide_content, wide_reading))
                        wide_content.release();
                }
                text_likely = true;
            } else {
                // Labels sit on a patch of board that hides the lines just around them; letters
                // reach about 0.25 cell from the point, marks cross the lines.
                const double near = line_presence(dark, c, 0.26 * s, 0.31 * s, t);
                const double far = line_presence(dark, c, 0.40 * s, 0.50 * s, t);
                // The mid-grey threshold misses thin lines that the ink holds: where three or four
                // lines run on to the point, it is an empty crossing (between stones whose outlines
                // lie in the outer ring), not a patch.
                const bool patch = far > 0.2 && near < 0.5 * far &&
                                   continuous_lines(ink, c, 0.26 * s, 0.31 * s, t, 0.8) < 3;
                const cv::Mat local = ink(box).clone();
                if (patch) {
                    const int inner = static_cast<int>(std::floor(0.34 * s)) - 1;
                    const cv::Rect r = clip(cv::Rect(cx - inner, cy - inner, 2 * inner + 1, 2 * inner + 1), local);
                    dark(box)(r).copyTo(content(r));
                    grey(box)(r).copyTo(reading(r));
                    text_likely = true;
                    on_patch = true;
                } else {
                    // Marks are read from their dark core, so thin strokes keep their inside open.
                    cv::Mat core;
                    cv::threshold(grey(box), core, levels.mid, 255, cv::THRESH_BINARY_INV);
                    const int inner = static_cast<int>(std::floor(0.40 * s));
                    const cv::Rect r = clip(cv::Rect(cx - inner, cy - inner, 2 * inner + 1, 2 * inner + 1), core);
                    const auto framed_without = [&](const cv::Mat &h, const cv::Mat &v) {
                        const cv::Mat all = without_lines(core & local, h(box), v(box), cx, cy, t);
                        cv::Mat framed = cv::Mat::zeros(box.size(), CV_8U);
                        all(r).copyTo(framed(r));
                        return framed;
                    };
                    content = framed_without(hlines, vlines);
                    // Where the edges meet at a corner, neither line's mask holds the crossing.
                    without_short_lines = framed_without(short_hlines, short_vlines);
                    const int half_band = (t + 1) / 2 + 1;
                    without_short_lines(
                        clip(cv::Rect(cx - half_band, cy - half_band, 2 * half_band + 1, 2 * half_band + 1),
                             without_short_lines))
                        .setTo(0);
                    // Marks are printed over the lines; a label's lines are erased just round its
                    // glyphs, too tightly for a patch: the lines show farther out and are broken by
                    // paper between there and the point. The glyphs are read without the lines.
                    // Three of the lines; or, between empty points, every line a point on the
                    // board's outer lines has (a stone beside it can break a line too).
                    // Only lines that run on from the point count: beyond the outer lines there
                    // is paper at every point of a corner or a side, no erased line.
                    const unsigned on_grid = directions_on_grid(p, grid);
                    const int lines_here = std::popcount(on_grid);
                    const bool stone_beside = stones.count({x - 1, y}) || stones.count({x + 1, y}) ||
                                              stones.count({x, y - 1}) || stones.count({x, y + 1});
                    const int enough = stone_beside ? 3 : std::min(3, lines_here);
                    if (continuous_lines(local, QPointF(cx, cy), 0.40 * s, 0.46 * s, 0, 0.6, on_grid) >= enough &&
                        broken_lines(local, QPointF(cx, cy), 0.05 * s, 0.40 * s, t, on_grid) >= enough) {
                        cv::Mat around;
                        cv::dilate(content, around, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
                        grey(box).copyTo(reading, around);
                        text_likely = true;
                        on_patch = true;
                    }
                }
            }
            remove_specks(content, 3);
            if (cv::countNonZero(content) < std::max(4.0, 0.01 * s * s)) continue;
            // A label's patch of board holds writing; a mark too where its thin outline fills most
            // of the patch (psgo prints its marks on empty points on a patch, "A" was read for a
            // triangle). A letter's counter is a small part of it; a cross is told from an "X" by
            // nothing, and stays writing.
            QString shape = classify_mark_shape(content, s, black || white);
            const bool closed_four = shape == u"text" && (black || white) &&
                                     classify_mark_shape(content, s) == MARK_TRIANGLE_LABEL;
            if (on_patch &&
                (shape == MARK_TRIANGLE_LABEL || shape == MARK_SQUARE_LABEL || shape == MARK_CIRCLE_LABEL)) {
                std::vector<cv::Point> inked;
                cv::findNonZero(content, inked);
                const cv::Rect b = cv::boundingRect(inked);
                if (std::max(b.width, b.height) < PATCH_MARK_SIZE * s || inside_share(content) < OUTLINE_INSIDE)
                    shape = QStringLiteral("text");
            } else if (on_patch) {
                shape = QStringLiteral("text");
            }
            // A mark's stroke along a line goes with the line: a triangle's apex on the point's
            // vertical line (sgf2dg's) leaves its outline open, no mark. Gaps no wider than a
            // line's band, closed, give the outline back. (Only a triangle's: the opening of a
            // letter over the lines, a "G", closes as well, into a circle.)
            if (shape == u"text" && !on_patch && !black && !white) {
                cv::Mat closed;
                cv::morphologyEx(content, closed, cv::MORPH_CLOSE,
                                 cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * t + 3, 2 * t + 3)));
                if (classify_mark_shape(closed, s) == MARK_TRIANGLE_LABEL) shape = MARK_TRIANGLE_LABEL;
            }
            if (shape.isEmpty()) continue;
            if (shape != u"text" && !without_short_lines.empty()) {
                // Pieces of line between the point and the stones beside it are no mark.
                remove_specks(without_short_lines, 3);
                if (cv::countNonZero(without_short_lines) < std::max(4.0, 0.01 * s * s) ||
                    classify_mark_shape(without_short_lines, s).isEmpty())
                    continue;
            }
            if (shape != u"text") {
                out[p] = shape;
                continue;
            }
            if (!black && !white && stars.count(p)) continue;
            // A letter printed over the lines, none erased round it: what is left once the lines
            // are taken out is read when it is writing of a letter's size on the point and the
            // reader is sure of it.
            cv::Mat without_bands;
            const bool over_lines = !text_likely && !black && !white && !without_short_lines.empty() &&
                                    std::popcount(directions_on_grid(p, grid)) >= 3;
            if (!text_likely && !over_lines) continue;
            std::vector<cv::Point> pts;
            cv::findNonZero(content, pts);
            cv::Rect tb = cv::boundingRect(pts);
            if (over_lines) {
                const double off_x = tb.x + tb.width / 2.0 - cx, off_y = tb.y + tb.height / 2.0 - cy;
                if (tb.height < 0.25 * s || tb.height > 0.7 * s || tb.width > 0.75 * s ||
                    std::hypot(off_x, off_y) > 0.2 * s)
                    continue;
                cv::Mat around;
                cv::dilate(content, around, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
                grey(box).copyTo(reading, around);
                // A second copy keeps the lines' bands paper, glyph strokes across them too: where
                // the strokes bridged back bring a piece of line with them, a gap as wide as a line
                // reads better.
                without_bands = reading.clone();
                const int band = (t + 1) / 2 + 1;
                const cv::Mat h = hlines(box), v = vlines(box);
                for (int yy = std::max(0, cy - band); yy <= std::min(box.height - 1, cy + band); ++yy)
                    for (int xx = 0; xx < box.width; ++xx)
                        if (h.at<uchar>(yy, xx)) without_bands.at<uchar>(yy, xx) = 255;
                for (int xx = std::max(0, cx - band); xx <= std::min(box.width - 1, cx + band); ++xx)
                    for (int yy = 0; yy < box.height; ++yy)
                        if (v.at<uchar>(yy, xx)) without_bands.at<uchar>(yy, xx) = 255;
            }
            if (!faint_inside.empty()) {
                // Thin strokes of a small page image, enlarged, print lighter than mid grey, and a
                // number's outer digits can show only in part: the reader gets the whole line of
                // the number as far as faint ink inside the stone reaches.
                int x0 = tb.x, x1 = tb.x + tb.width - 1;
                for (int yy = tb.y; yy < tb.y + tb.height; ++yy)
                    for (int xx = 0; xx < faint_inside.cols; ++xx)
                        if (faint_inside.at<uchar>(yy, xx)) {
                            x0 = std::min(x0, xx);
                            x1 = std::max(x1, xx);
                        }
                tb = cv::Rect(x0, tb.y, x1 - x0 + 1, tb.height);
            }
            const cv::Rect around = clip(cv::Rect(tb.x - 2, tb.y - 2, tb.width + 4, tb.height + 4), reading);
            cv::Mat glyphs = reading(around).clone();
            // Faint digits are read stretched to the stone's own levels, black on white.
            if (only_faint) cv::normalize(glyphs, glyphs, 0, 255, cv::NORM_MINMAX);
            cv::Mat component_labels;
            const int parts = cv::connectedComponents(content(tb), component_labels, 8) - 1;
            const bool single = parts <= 1 || tb.width < 0.75 * tb.height;
            QString text;
            if (black || white) {
                // The digits of a number as the reader gives them, with its doubt and the count of
                // digits the glyphs show.
                struct NumberReading {
                    QString text;
                    bool unsure = false;
                    int expected = 0;
                    std::vector<double> centres; // of its digits in the glyphs read, where the reader gave them
                };
                const auto read_number = [&](const cv::Mat &glyphs, const cv::Mat &glyph_content, cv::Point offset,
                                             int parts, bool single) {
                    NumberReading n;
                    n.text = read_text(glyphs, DIGITS, single);
                    n.unsure = last_confidence_ < WEAK_READING_CONFIDENCE;
                    QString placed_reading = n.text; // the reading whose digits' places `centres` holds
                    n.centres = last_centres_;
                    // Blurred digits: read again from a clean black-and-white copy when the first
                    // reading missed some of the glyphs; on a scan, read that copy at two sizes and
                    // let the readings vote.
                    n.expected = std::min(parts, max_digits);
                    if (n.text.size() < n.expected || denoise_) {
                        cv::Mat sharp;
                        cv::threshold(glyphs, sharp, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
                        std::vector<QString> readings{n.text, read_text(sharp, DIGITS, single)};
                        std::vector<std::vector<double>> centres_of{n.centres, last_centres_};
                        if (denoise_) {
                            readings.push_back(read_text(sharp, DIGITS, single, 56));
                            centres_of.push_back(last_centres_);
                        }
                        n.text = vote(readings, n.expected);
                        // The digits stand where the first reading the vote gave has them (psgo's 112
                        // on a scan read 12 first, 112 from the black-and-white copy).
                        if (const auto chosen = std::find(readings.begin(), readings.end(), n.text);
                            chosen != readings.end()) {
                            n.centres = centres_of[static_cast<size_t>(chosen - readings.begin())];
                            placed_reading = n.text;
                        }
                        // Readings that agree outweigh the reader's doubt about the first one.
                        n.unsure = std::count(readings.begin(), readings.end(), n.text) * 2 <=
                                   static_cast<long>(readings.size());
                    }
                    // The reader at times sees nothing in a lone digit of a common face, most often
                    // a sans-serif 9 (Helvetica's, on sgf2dg's black stones): it is read again
                    // smaller, and turned half round, where a 9 is a 6; the two readings must agree.
                    if (n.text.isEmpty() && parts == 1 && !evened_) {
                        const QString smaller = read_text(glyphs, DIGITS, true, 28);
                        cv::Mat turned;
                        cv::rotate(glyphs, turned, cv::ROTATE_180);
                        const QString half_round = read_text(turned, DIGITS, true);
                        const QString upright = half_round == u"6"   ? QStringLiteral("9")
                                                : half_round == u"9" ? QStringLiteral("6")
                                                                     : QString();
                        if (!upright.isEmpty() && smaller == upright) {
                            n.text = upright;
                            n.unsure = false;
                        }
                    }
                    // A condensed face's narrow digits run together for the reader, which loses one
                    // ("182" read "82") or takes one for another (165 read 168, 170 read 110): they
                    // are read one glyph at a time, and that reading holds where each glyph gives a
                    // digit and there are several, or the reader missed one. (A lone digit reads
                    // best whole: a thin 4 alone read 2.) A whole reading with every digit is
                    // overruled only in a condensed face, each glyph narrower than half the number's
                    // height with its space: a common face's digits read best whole (333 read 373
                    // glyph by glyph, 341 read 321). On a photograph or a scan, whose blurred digits
                    // can break in pieces or take one another's shapes, the glyphs only give back
                    // digits the whole reading lost: one digit to each glyph the pieces of ink are
                    // cut into (two that touch, "33" of 133, are cut where they meet), the whole
                    // reading's digits among them in their order, and such a reading is weak
                    // (go.sty's 135 read 35, 110 read nothing, 133 read 1).
                    const bool condensed = glyph_content.cols <= 0.5 * glyph_content.rows * parts;
                    const bool blurred = evened_ || denoise_;
                    const bool lost_digits = n.text.size() < n.expected;
                    bool told_by_shape = false; // a digit the reader saw nothing in, told by its shape
                    if (parts <= max_digits && (blurred ? lost_digits && parts >= 2 : condensed || lost_digits))
                        if (const QString apart = digits_one_by_one(glyphs, glyph_content, offset, &told_by_shape);
                            apart.size() >= parts && apart.size() <= max_digits && (apart.size() >= 2 || lost_digits) &&
                            (!blurred || holds_in_order(apart, n.text))) {
                            // Glyphs that touched are as many digits as were cut apart.
                            n.unsure = blurred || told_by_shape || (n.unsure && apart != n.text);
                            n.text = apart;
                            n.expected = static_cast<int>(apart.size());
                        }
                    if (n.text != placed_reading) n.centres.clear();
                    return n;
                };
                NumberReading number = read_number(glyphs, content(tb), tb.tl() - around.tl(), parts, single);
                int glyphs_left = around.x; // the column of the glyphs read in the stone's box
                // A number that reads fewer digits than it may have is read again out over the
                // outline, where its outer digits run on (psgo's of three digits); a reading of as
                // many digits as a number may have holds. (Fewer: a short number's reading with
                // a piece of the outline, a "2" read "22".)
                if (!wide_content.empty() && number.text.size() < max_digits) {
                    remove_specks(wide_content, 3);
                    std::vector<cv::Point> wide_ink;
                    cv::findNonZero(wide_content, wide_ink);
                    const cv::Rect wb = cv::boundingRect(wide_ink);
                    const cv::Rect wide_around = clip(cv::Rect(wb.x - 2, wb.y - 2, wb.width + 4, wb.height + 4),
                                                      wide_reading);
                    cv::Mat wide_labels;
                    const int wide_parts = cv::connectedComponents(wide_content(wb), wide_labels, 8) - 1;
                    const NumberReading wide = read_number(wide_reading(wide_around).clone(), wide_content(wb),
                                                           wb.tl() - wide_around.tl(), wide_parts,
                                                           wide_parts <= 1 || wb.width < 0.75 * wb.height);
                    if (wide.text.size() > number.text.size() && wide.text.size() == max_digits) {
                        number = wide;
                        glyphs_left = wide_around.x;
                    }
                }
                // A number its black stone's rim cut whose reading lost digits is read again from its
                // whole glyphs alone; the digits so read stand where they are, for the board's run to
                // complete (psgo's 109 at 300 dpi read nothing for the half 9 beside 10).
                if (black && number.text.size() < parts && cut_by_rim(near_rim, circle, tb)) {
                    cv::Mat whole_glyphs = glyphs.clone();
                    if (const int whole = paper_over_rim_pieces(content, around, circle, whole_glyphs); whole > 0) {
                        const QString read_whole = read_text(whole_glyphs, DIGITS, whole == 1);
                        if (read_whole.size() == whole && read_whole.size() > number.text.size()) {
                            number.text = read_whole;
                            number.centres = last_centres_;
                            number.unsure = true;
                            number.expected = whole;
                        }
                    }
                }
                text = number.text;
                const bool unsure = number.unsure;
                const int expected = number.expected;
                // A number with a digit too many is kept whole for the check against the others.
                if (!text.isEmpty()) read_on_stones[p] = text;
                if (!text.isEmpty() && number.centres.size() == static_cast<size_t>(text.size())) {
                    const double first = number.centres.front() + glyphs_left - circle.x;
                    const double step = text.size() > 1 ? (number.centres.back() - number.centres.front()) /
                                                              static_cast<double>(text.size() - 1)
                                                        : 0;
                    read_places[p] = {first, step};
                }
                if (text.size() > max_digits) text = text.left(max_digits);
                if (!text.isEmpty() && (unsure || only_faint || text.size() != expected)) weak_readings.insert(p);
                // A lone digit on a white stone is cut only where its ink runs on beyond the outline: an
                // outline that merely touches a small face's digit on both sides (a Helvetica 8 at 150
                // dpi) cuts nothing, and the 8 was given back as 18.
                if ((black || !wide_content.empty() || text.size() > 1) && !text.isEmpty() &&
                    cut_by_rim(near_rim, circle, tb))
                    cut_readings.insert(p);
                // A letter on a stone is a single glyph; several glyphs are a number.
                if (text.isEmpty() && parts == 1)
                    text = label_from_reading(read_text(glyphs, letters, true), 1, tb.width, tb.height);
            } else if (over_lines) {
                text = label_from_reading(read_text(glyphs, letters, true), 1, tb.width, tb.height);
                const int first_confidence = last_confidence_;
                const QString second = label_from_reading(read_text(without_bands(around).clone(), letters, true), 1,
                                                          tb.width, tb.height);
                if (last_confidence_ > first_confidence) text = second;
                else last_confidence_ = first_confidence;
                if (last_confidence_ < OVER_LINES_CONFIDENCE) text.clear();
                // Marks are printed over the lines, letters mostly on erased ones: an "x" there
                // is a cross whose strokes the lines broke up.
                if (text.compare(u"x", Qt::CaseInsensitive) == 0) {
                    out[p] = MARK_CROSS_LABEL;
                    continue;
                }
            } else {
                text = read_text(glyphs, letters, single);
                if (text.isEmpty()) text = read_text(glyphs, DIGITS, single);
            }
            // One glyph read as several characters ("xX", a bracket of erased line beside it).
            if (!(black || white)) text = label_from_reading(text, parts, tb.width, tb.height);
            // Letters whose small and capital forms differ only in size: a capital stands about
            // as tall as the font's digits, about 0.4 of the spacing.
            static const QString same_shape = QStringLiteral("cosuvwxz");
            if (text.size() == 1 && same_shape.contains(text.front().toLower()))
                text = tb.height >= 0.34 * s ? text.toUpper() : text.toLower();
            if (!text.isEmpty()) out[p] = text;
            if (!text.isEmpty() && (only_faint || closed_four)) doubtful_readings.insert(p);
        }
    }
    // A number stands on one stone of a diagram: a reading of faint ink that repeats another's
    // number is a misreading of one of them, and is dropped rather than left to refuse the diagram.
    // So is a 4 read where a triangle shows: on a scan a blurred number that lost a digit passes for
    // both.
    std::map<QString, int> readings_of;
    for (const auto &[p, text] : out) readings_of[text] += 1;
    for (const GridPoint &p : doubtful_readings)
        if (readings_of[out.at(p)] > 1 && !out.at(p).isEmpty() && out.at(p).front().isDigit()) {
            out.erase(p);
            weak_readings.erase(p);
            read_on_stones.erase(p);
        }
    // A digit lost at a number's end, or a piece of the stone's rim read as one more, shows where
    // the reading leaves the board's sequence; the number it stands for is still one to review.
    for (const auto &[p, n] : numbers_fitting_sequence(read_on_stones, stones, max_digits)) {
        out[p] = QString::number(n);
        read_on_stones[p] = QString::number(n);
        cut_readings.erase(p);
        read_places.erase(p);
        weak_readings.insert(p);
    }
    // A number cut by its stone's rim lost digits the board's other numbers may give back; where its
    // first digit stands tells which of a number's its digits are, in the board's usual step from one
    // digit to the next, as readings of every digit give it (the reader's place for a digit cut
    // takes in what is left of the next: psgo's 171 read 17 a step and a half apart).
    std::vector<double> steps;
    for (const auto &[p, place] : read_places)
        if (place.second > 0 && read_on_stones.count(p) &&
            (!cut_readings.count(p) || read_on_stones.at(p).size() == max_digits))
            steps.push_back(place.second);
    std::map<GridPoint, double> places;
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
        const double usual = steps[steps.size() / 2];
        for (const auto &[p, place] : read_places) places[p] = place.first / usual;
    }
    for (const auto &[p, n] :
         numbers_completing_cut_readings(read_on_stones, stones, cut_readings, max_digits, places)) {
        out[p] = QString::number(n);
        weak_readings.insert(p);
    }
    return out;
}

} // namespace eklo::recognition
