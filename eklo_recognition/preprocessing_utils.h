#pragma once
// Skew of a scanned diagram, measured from its long straight lines, and its correction.
#include <opencv2/core.hpp>

#include <QVariantMap>

#include <vector>

namespace eklo::recognition {

struct SkewEstimate {
    double angle = 0; // degrees; positive: the content is turned counter-clockwise
    // 0..1: share of the line length that agrees with the angle; where the thin strokes set the
    // angle (below), how far their sharpest profiles stand above their flattest.
    double confidence = 0;
    int segments = 0;
    // The long segments the angle was measured from (x1, y1, x2, y2, image pixels), at any angle.
    std::vector<cv::Vec4i> lines;
    QVariantMap details() const; // `angle`, `confidence`, `segments`
};

// Angles within ±max_angle degrees only, from the long straight segments of the ink; where the
// profiles of its thin strokes (stones taken out) are clearly sharper at another angle than at
// theirs, that angle. An image without lines gives angle 0, confidence 0.
SkewEstimate estimate_grid_skew_angle(const cv::Mat &image, double max_angle = 3.0);

// The turn within `around` ± `reach` degrees, in hundredths, at which the thin strokes of the
// image (its lines and the strokes of its text, stones and other thick ink taken out) line up best
// across both axes: a turn measured from long segments made exact.
double sharpest_turn_near(const cv::Mat &image, double around, double reach);

// `image` turned by `degrees` counter-clockwise about its centre, white (or `fill`) filling the corners.
cv::Mat rotate_image(const cv::Mat &image, double degrees);
cv::Mat rotate_image(const cv::Mat &image, double degrees, const cv::Scalar &fill);
// The paper of an image: per channel, the median of its outermost two pixels all round (a crop's
// margin, nearly all paper).
cv::Scalar border_paper(const cv::Mat &image);

struct DeskewResult {
    cv::Mat image;
    double angle = 0;
    bool applied = false;
    QVariantMap details;
};
// Straightens the image when the skew is at least `min_angle`, at most `max_angle` and measured with
// confidence of at least 0.12; otherwise the image is returned unchanged. The corners the turn
// uncovers get the image's paper (the median of its outermost pixels).
DeskewResult deskew_scanned_diagram(const cv::Mat &image, double max_angle = 3.0, double min_angle = 0.15);
// Straightens the image by a given angle (a page's consensus, say) when its size lies within
// `min_angle` ... `max_angle`; no measurement and no confidence test.
DeskewResult deskew_scanned_diagram(const cv::Mat &image, double max_angle, double min_angle, double correction_angle);

} // namespace eklo::recognition
