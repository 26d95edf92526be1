#include "eklo_shared/vision/hough_lines.h"

#include "eklo_core/errors.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace eklo::shared {

std::vector<cv::Vec4i> hough_lines_p(const cv::Mat &edges, double rho, double theta, int threshold,
                                     double min_line_length, double max_line_gap) {
    if (edges.empty() || edges.type() != CV_8UC1)
        throw eklo::core::ValueError(QStringLiteral("Edge image must be a non-empty 8-bit single-channel image"));
    if (!(rho > 0) || !(theta > 0) || !std::isfinite(rho) || !std::isfinite(theta) || threshold < 1)
        throw eklo::core::ValueError(QStringLiteral("Invalid Hough line parameters"));
    std::vector<cv::Vec4i> lines;
    cv::HoughLinesP(edges, lines, rho, theta, threshold, min_line_length, max_line_gap);
    return lines;
}

} // namespace eklo::shared
