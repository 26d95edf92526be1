#pragma once
// Line finding for diagram detection and recognition: the probabilistic Hough transform.
#include <opencv2/core.hpp>

#include <vector>

namespace eklo::shared {

// Segments (x1, y1, x2, y2) found in an 8-bit single-channel edge image, the very segments
// cv::HoughLinesP finds (the same seeded sampling and rounding), in a fraction of its time at fine
// angle steps: rho and theta are the accumulator's resolution (pixels, radians), threshold the votes
// a line needs, min_line_length the shortest segment kept and max_line_gap the largest gap bridged.
// ValueError "Edge image must be a non-empty 8-bit single-channel image" for another image, and
// "Invalid Hough line parameters" for a rho or theta not above 0 or a threshold below 1.
std::vector<cv::Vec4i> hough_lines_p(const cv::Mat &edges, double rho, double theta, int threshold,
                                     double min_line_length = 0, double max_line_gap = 0);

} // namespace eklo::shared
