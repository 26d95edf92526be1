#include "eklo_shared/vision/hough_lines.h"

#include "eklo_core/errors.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace eklo::shared {
namespace {

constexpr double ONE_DEGREE = CV_PI / 180;

TEST(HoughLinesP, FindsTheLinesOfADrawnGrid) {
    cv::Mat edges = cv::Mat::zeros(200, 200, CV_8UC1);
    cv::line(edges, {20, 50}, {180, 50}, 255, 1);
    cv::line(edges, {100, 10}, {100, 190}, 255, 1);
    const auto lines = hough_lines_p(edges, 1, ONE_DEGREE, 50, 100, 5);
    bool horizontal = false;
    bool vertical = false;
    for (const cv::Vec4i &l : lines) {
        if (l[1] == 50 && l[3] == 50 && std::abs(l[2] - l[0]) >= 150) horizontal = true;
        if (l[0] == 100 && l[2] == 100 && std::abs(l[3] - l[1]) >= 170) vertical = true;
    }
    EXPECT_TRUE(horizontal);
    EXPECT_TRUE(vertical);
    // Segments shorter than the minimum length are left out.
    EXPECT_TRUE(hough_lines_p(edges, 1, ONE_DEGREE, 50, 190, 5).empty());
}

TEST(HoughLinesP, RefusesImagesAndParametersItCannotUse) {
    const cv::Mat edges = cv::Mat::zeros(10, 10, CV_8UC1);
    EXPECT_THROW(hough_lines_p(cv::Mat(), 1, ONE_DEGREE, 10), eklo::core::ValueError);
    EXPECT_THROW(hough_lines_p(cv::Mat::zeros(10, 10, CV_8UC3), 1, ONE_DEGREE, 10), eklo::core::ValueError);
    EXPECT_THROW(hough_lines_p(edges, 0, ONE_DEGREE, 10), eklo::core::ValueError);
    EXPECT_THROW(hough_lines_p(edges, 1, 0, 10), eklo::core::ValueError);
    EXPECT_THROW(hough_lines_p(edges, 1, ONE_DEGREE, 0), eklo::core::ValueError);
    EXPECT_TRUE(hough_lines_p(edges, 1, ONE_DEGREE, 10).empty());
}

} // namespace
} // namespace eklo::shared
