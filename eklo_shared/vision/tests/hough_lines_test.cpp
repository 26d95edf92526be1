/*
 * Checks the segments hough_lines_p returns, mainly by comparing them with those of
 * cv::HoughLinesP on the same image. A simple cross of two lines gives a test that needs no
 * reference, and drawn boards with stones, strokes and specks supply the comparison images.
 * Settings are chosen so that both counter widths of the transform are used. The last test covers
 * refused input and a blank image.
 */
#include "eklo_shared/vision/hough_lines.h"

#include "eklo_core/errors.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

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
        // The drawn line is 160 long and the other 180; each may come back up to ten short, but
        // must lie exactly on its row or column.
        if (l[1] == 50 && l[3] == 50 && std::abs(l[2] - l[0]) >= 150) horizontal = true;
        if (l[0] == 100 && l[2] == 100 && std::abs(l[3] - l[1]) >= 170) vertical = true;
    }
    EXPECT_TRUE(horizontal);
    EXPECT_TRUE(vertical);
    // Segments shorter than the minimum length are left out.
    EXPECT_TRUE(hough_lines_p(edges, 1, ONE_DEGREE, 50, 190, 5).empty());
}

// A drawn board turned by `degrees`, with solid stones on some crossings, stray strokes at any angle
// and specks: the kinds of ink a skew measure sees.
cv::Mat drawn_board(cv::Size size, double degrees, uint64_t seed) {
    // The seed fixes the sequence of random numbers, so a test run repeats with the same drawings.
    cv::RNG rng(seed);
    cv::Mat ink = cv::Mat::zeros(size, CV_8UC1);
    const cv::Point2f centre(size.width / 2.0f, size.height / 2.0f);
    const double a = degrees * CV_PI / 180, c = std::cos(a), s = std::sin(a);
    // Takes a point of the upright board, turns it about the image centre and rounds it to a
    // pixel. Lines are drawn between turned end points, so the drawing needs no resampling and
    // stays pure 0 and 255.
    const auto turned = [&](double x, double y) {
        return cv::Point(cvRound(centre.x + (x - centre.x) * c - (y - centre.y) * s),
                         cvRound(centre.y + (x - centre.x) * s + (y - centre.y) * c));
    };
    const int lines = 13;
    // The grid spans 0.8 of the shorter side: a 300x280 image gives 224 / 12, about 18.7 pixels a
    // step. A corner is then about 0.57 of that side from the centre, so a strong turn can put it
    // outside the image, where cv::line clips.
    const double step = 0.8 * std::min(size.width, size.height) / (lines - 1);
    const double x0 = centre.x - step * (lines - 1) / 2, y0 = centre.y - step * (lines - 1) / 2;
    for (int i = 0; i < lines; ++i) {
        cv::line(ink, turned(x0 + i * step, y0), turned(x0 + i * step, y0 + step * (lines - 1)), 255, 1 + i % 2);
        cv::line(ink, turned(x0, y0 + i * step), turned(x0 + step * (lines - 1), y0 + i * step), 255, 1 + i % 2);
    }
    // The upper bound of uniform is exclusive, so indices run from 0 to 12. A crossing may be
    // drawn twice, which leaves at most 40 stones.
    for (int k = 0; k < 40; ++k)
        cv::circle(ink, turned(x0 + rng.uniform(0, lines) * step, y0 + rng.uniform(0, lines) * step),
                   cvRound(step * 0.45), 255, cv::FILLED);
    for (int k = 0; k < 6; ++k)
        cv::line(ink, {rng.uniform(0, size.width), rng.uniform(0, size.height)},
                 {rng.uniform(0, size.width), rng.uniform(0, size.height)}, 255, 1 + k % 3);
    for (int k = 0; k < 300; ++k) ink.at<uchar>(rng.uniform(0, size.height), rng.uniform(0, size.width)) = 255;
    return ink;
}

TEST(HoughLinesP, FindsWhatOpenCvFinds) {
    struct Case {
        cv::Size size;
        double degrees, rho, theta;
        int threshold;
        double min_length, max_gap;
    };
    // The last row has a coarse rho on a wide image: (8 + 2) * (3000 + 400) = 34000 is past the
    // 32000 limit, so it counts in 32 bits. The others stay well below and count in 16.
    const Case cases[] = {
        {{300, 280}, 1.3, 1, CV_PI / 1800, 37, 70, 11}, // the skew measure's settings
        {{420, 460}, -2.6, 1, CV_PI / 1800, 52, 105, 16},
        {{250, 250}, 0, 1, ONE_DEGREE, 30, 40.6, 5.5}, // lengths round to the nearest
        {{260, 200}, 17, 2, ONE_DEGREE / 2, 20, 30, 3},
        {{200, 240}, -31, 0.5, 0.7 * ONE_DEGREE, 25, 20, 0},
        {{3000, 400}, 0.4, 8, ONE_DEGREE, 40, 200, 10},
    };
    for (const Case &c : cases)
        for (uint64_t seed : {1u, 2u}) {
            const cv::Mat ink = drawn_board(c.size, c.degrees, seed);
            std::vector<cv::Vec4i> expected;
            cv::HoughLinesP(ink, expected, c.rho, c.theta, c.threshold, c.min_length, c.max_gap);
            const std::vector<cv::Vec4i> found = hough_lines_p(ink, c.rho, c.theta, c.threshold, c.min_length,
                                                               c.max_gap);
            // Two empty lists would compare equal and prove nothing, so the reference must find
            // something first.
            ASSERT_FALSE(expected.empty());
            // The lists are compared in order and with their end points in order, so the same
            // points have to be sampled in the same sequence.
            EXPECT_EQ(found, expected) << c.size.width << "x" << c.size.height << " " << c.degrees << " seed " << seed;
        }
    // Wide distance strips through solid ink: counts beyond 16 bits before a line is found.
    const cv::Mat solid(400, 400, CV_8UC1, cv::Scalar(255));
    std::vector<cv::Vec4i> expected;
    // A strip 100 pixels wide across 400 rows holds about 40000 points, enough to reach the
    // threshold of 35000, which a signed 16-bit count (at most 32767) could not.
    cv::HoughLinesP(solid, expected, 100, ONE_DEGREE, 35000, 10, 2);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(hough_lines_p(solid, 100, ONE_DEGREE, 35000, 10, 2), expected);
}

TEST(HoughLinesP, RefusesImagesAndParametersItCannotUse) {
    // This image is valid, so the throws that use it below come from the parameters alone.
    const cv::Mat edges = cv::Mat::zeros(10, 10, CV_8UC1);
    EXPECT_THROW(hough_lines_p(cv::Mat(), 1, ONE_DEGREE, 10), eklo::core::ValueError);
    EXPECT_THROW(hough_lines_p(cv::Mat::zeros(10, 10, CV_8UC3), 1, ONE_DEGREE, 10), eklo::core::ValueError);
    EXPECT_THROW(hough_lines_p(edges, 0, ONE_DEGREE, 10), eklo::core::ValueError);
    EXPECT_THROW(hough_lines_p(edges, 1, 0, 10), eklo::core::ValueError);
    EXPECT_THROW(hough_lines_p(edges, 1, ONE_DEGREE, 0), eklo::core::ValueError);
    // A blank image is valid input: there are no points to vote, and the result is an empty list,
    // not an error.
    EXPECT_TRUE(hough_lines_p(edges, 1, ONE_DEGREE, 10).empty());
}

} // namespace
} // namespace eklo::shared
