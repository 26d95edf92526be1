#include "eklo_recognition/preprocessing_utils.h"

#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/image_utils.h"
#include "eklo_shared/vision/hough_lines.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace eklo::recognition {

QVariantMap SkewEstimate::details() const {
    return {{QStringLiteral("angle"), angle},
            {QStringLiteral("confidence"), confidence},
            {QStringLiteral("segments"), segments}};
}

namespace {

// The pixels of the thin strokes of an ink mask, along x and along y: the board's lines as the grid's
// line masks keep them, stones and any other thick ink taken out.
struct ThinStrokes {
    std::vector<cv::Point> along_x, along_y;
};

ThinStrokes thin_strokes(const cv::Mat &ink) {
    const int thickness = std::clamp(std::max(typical_run_length(ink, true), typical_run_length(ink, false)), 1, 12);
    ThinStrokes out;
    cv::findNonZero(line_mask(ink, true, thickness), out.along_x);
    cv::findNonZero(line_mask(ink, false, thickness), out.along_y);
    return out;
}

// How sharply the thin strokes line up across their axes with the content turned back by
// `degrees`: the sum of the squares of both projection profiles. Each pixel is shared between
// its two nearest places, so that the measure changes smoothly with the angle.
double profile_sharpness(const ThinStrokes &strokes, double degrees, int reach) {
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    std::vector<double> profile(static_cast<size_t>(2 * reach + 2));
    double sharpness = 0;
    for (const bool rows : {true, false}) {
        std::fill(profile.begin(), profile.end(), 0.0);
        for (const cv::Point &q : rows ? strokes.along_x : strokes.along_y) {
            const double r = (rows ? q.y * c + q.x * s : q.x * c - q.y * s) + reach;
            const double whole = std::floor(r);
            const auto i = static_cast<size_t>(whole);
            profile[i] += 1 - (r - whole);
            profile[i + 1] += r - whole;
        }
        for (const double v : profile) sharpness += v * v;
    }
    return sharpness;
}

struct ProfileTurn {
    double angle = 0, sharpness = 0, least = 0;
};

// The turn within ±max_angle at which the thin strokes line up best: in tenths of a degree, then
// in hundredths around the best tenth.
ProfileTurn sharpest_turn(const ThinStrokes &strokes, double max_angle, int reach) {
    ProfileTurn best;
    best.least = -1;
    const int tenths = static_cast<int>(std::floor(max_angle * 10 + 1e-9));
    for (int k = -tenths; k <= tenths; ++k) {
        const double v = profile_sharpness(strokes, k / 10.0, reach);
        if (v > best.sharpness) best.sharpness = v, best.angle = k / 10.0;
        if (best.least < 0 || v < best.least) best.least = v;
    }
    const double coarse = best.angle;
    for (int k = -9; k <= 9; ++k) {
        const double a = coarse + k / 100.0;
        if (k == 0 || std::abs(a) > max_angle) continue;
        const double v = profile_sharpness(strokes, a, reach);
        if (v > best.sharpness) best.sharpness = v, best.angle = a;
    }
    return best;
}

} // namespace

SkewEstimate estimate_grid_skew_angle(const cv::Mat &image, double max_angle) {
    SkewEstimate est;
    const cv::Mat grey = to_grey(image);
    if (grey.empty() || grey.cols < 16 || grey.rows < 16) return est;
    // Faint or blurred lines of a scan too; stones break lines, so gaps of a stone are bridged.
    const cv::Mat ink = stroke_mask(grey);
    if (cv::countNonZero(ink) < 32) return est;
    const int side = std::min(grey.cols, grey.rows);
    const int min_len = std::max(20, side / 4);
    est.lines = shared::hough_lines_p(ink, 1, std::numbers::pi / 1800, std::max(20, min_len / 2), min_len,
                                      std::max(3, side / 25));
    const std::vector<cv::Vec4i> &segs = est.lines;
    std::vector<std::pair<double, double>> angles; // (deviation from the axis, length)
    for (const cv::Vec4i &s : segs) {
        const double dx = s[2] - s[0], dy = s[3] - s[1];
        const double len = std::hypot(dx, dy);
        double a = std::atan2(dy, dx) * 180 / std::numbers::pi; // image y grows downwards
        while (a > 45) a -= 90;
        while (a < -45) a += 90;
        if (std::abs(a) <= max_angle) angles.push_back({-a, len}); // counter-clockwise positive
    }
    est.segments = static_cast<int>(angles.size());
    if (angles.empty()) return est;
    std::sort(angles.begin(), angles.end());
    double total = 0;
    for (const auto &[a, l] : angles) total += l;
    double acc = 0, median = angles.front().first;
    for (const auto &[a, l] : angles) {
        acc += l;
        if (acc >= total / 2) {
            median = a;
            break;
        }
    }
    double agree = 0, sum = 0, weight = 0;
    for (const auto &[a, l] : angles)
        if (std::abs(a - median) <= 0.3) {
            agree += l;
            sum += a * l;
            weight += l;
        }
    est.angle = weight > 0 ? sum / weight : median;
    est.confidence = std::clamp(agree / total * std::min(1.0, angles.size() / 6.0), 0.0, 1.0);
    // Rows of touching stones are solid bands that a segment crosses at any small angle, and a
    // crowded board shows few long lines besides: the segments' turn is checked on the thin
    // strokes alone, the lines between the stones, whose profiles are sharpest at the true turn.
    const ThinStrokes strokes = thin_strokes(ink);
    if (strokes.along_x.size() + strokes.along_y.size() < 4 * static_cast<size_t>(min_len)) return est;
    const int reach = grey.cols + grey.rows;
    const ProfileTurn sharpest = sharpest_turn(strokes, max_angle, reach);
    if (profile_sharpness(strokes, est.angle, reach) < 0.9 * sharpest.sharpness) {
        est.angle = sharpest.angle;
        est.confidence = 1 - sharpest.least / sharpest.sharpness;
    }
    return est;
}

double sharpest_turn_near(const cv::Mat &image, double around, double reach) {
    const cv::Mat grey = to_grey(image);
    if (grey.empty() || grey.cols < 16 || grey.rows < 16) return around;
    const ThinStrokes strokes = thin_strokes(stroke_mask(grey));
    if (strokes.along_x.size() + strokes.along_y.size() < 32) return around;
    const int r = grey.cols + grey.rows;
    double best = around, sharpest = profile_sharpness(strokes, around, r);
    const int steps = static_cast<int>(std::floor(reach * 100 + 1e-9));
    for (int k = -steps; k <= steps; ++k) {
        if (k == 0) continue;
        const double a = around + k / 100.0;
        if (const double v = profile_sharpness(strokes, a, r); v > sharpest) sharpest = v, best = a;
    }
    return best;
}

cv::Scalar border_paper(const cv::Mat &image) {
    const int frame = std::min({2, image.cols, image.rows});
    std::vector<std::vector<uchar>> values(static_cast<size_t>(image.channels()));
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            if (y >= frame && y < image.rows - frame && x >= frame && x < image.cols - frame) continue;
            for (int c = 0; c < image.channels(); ++c)
                values[static_cast<size_t>(c)].push_back(image.ptr<uchar>(y)[x * image.channels() + c]);
        }
    cv::Scalar paper = cv::Scalar::all(255);
    for (int c = 0; c < image.channels() && c < 4; ++c) {
        std::vector<uchar> &v = values[static_cast<size_t>(c)];
        if (v.empty()) continue;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        paper[c] = v[v.size() / 2];
    }
    return paper;
}

cv::Mat rotate_image(const cv::Mat &image, double degrees) {
    return rotate_image(image, degrees, cv::Scalar::all(255));
}

cv::Mat rotate_image(const cv::Mat &image, double degrees, const cv::Scalar &fill) {
    if (image.empty()) return image;
    const cv::Point2f centre(image.cols / 2.0f, image.rows / 2.0f);
    const cv::Mat m = cv::getRotationMatrix2D(centre, degrees, 1.0);
    cv::Mat out;
    cv::warpAffine(image, out, m, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, fill);
    return out;
}

namespace {

// A diagram crop straightened: the corners the turn uncovers get the crop's own paper, since white
// beside grey paper (a photographed page's) is an edge the ink masks take for one more line
// beyond the board's last.
cv::Mat straightened(const cv::Mat &image, double degrees) {
    return rotate_image(image, degrees, image.depth() == CV_8U ? border_paper(image) : cv::Scalar::all(255));
}

} // namespace

DeskewResult deskew_scanned_diagram(const cv::Mat &image, double max_angle, double min_angle) {
    DeskewResult r;
    r.image = image;
    const SkewEstimate est = estimate_grid_skew_angle(image, max_angle);
    r.angle = est.angle;
    r.details = est.details();
    if (std::abs(est.angle) >= min_angle && std::abs(est.angle) <= max_angle && est.confidence >= 0.12) {
        r.image = straightened(image, -est.angle);
        r.applied = true;
    }
    r.details.insert(QStringLiteral("applied"), r.applied);
    return r;
}

DeskewResult deskew_scanned_diagram(const cv::Mat &image, double max_angle, double min_angle, double correction_angle) {
    DeskewResult r;
    r.image = image;
    r.angle = correction_angle;
    if (std::abs(correction_angle) >= min_angle && std::abs(correction_angle) <= max_angle) {
        r.image = straightened(image, -correction_angle);
        r.applied = true;
    }
    r.details = {{QStringLiteral("angle"), correction_angle},
                 {QStringLiteral("correction_angle"), correction_angle},
                 {QStringLiteral("applied"), r.applied}};
    return r;
}

} // namespace eklo::recognition
