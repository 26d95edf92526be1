#include "eklo_recognition/preprocessing_utils.h"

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
    return est;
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
