#pragma once
// A board photographed at an angle: its lines fan out, or its rows and columns meet off the right
// angle, so that no single turn sets them along the axes. Its outer lines, found as lines, give
// the homography that sets the board square.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace eklo::recognition {

// Segments (x1, y1, x2, y2) of an image, such as the skew measure's `lines`, where they lie once
// the image is turned by `degrees` about its centre (as rotate_image turns it).
std::vector<cv::Vec4d> turned_segments(const std::vector<cv::Vec4i> &segments, cv::Size size, double degrees);

struct GridFlattening {
    cv::Matx33d homography = cv::Matx33d::eye(); // image pixels to flattened pixels
    cv::Rect2d square;                           // the outer lines in the flattened image
};

// From the long segments of an image of `size` whose board is already turned about straight: the
// homography that maps the quadrilateral of the board's four outer lines onto the rectangle of the
// same centre and mean sides. Only where the outer lines of one family (the rows' or the columns')
// differ in angle by at least `min_fan_degrees`, or the rows and columns are turned apart by that
// much; nullopt where a turn already fits or no board lines are found.
std::optional<GridFlattening> fanned_grid_flattening(const std::vector<cv::Vec4d> &segments, cv::Size size,
                                                     double min_fan_degrees = 0.4);

struct FlattenedGrid {
    cv::Matx33d homography;
    GridInfo grid; // read in the flattened image
};

// The grid of `image` (its long segments given) read after flattening, where that is what mends
// it: the flattened grid lies within the outer lines the flattening was found from (within half a
// step; printed coordinates beyond the board can pass for an outer line) and holds more crossings
// than `as_is`, the grid read on the image as it is (read here when not given). Where the image's
// own grid already holds the board, or the flattened one does not, nullopt.
std::optional<FlattenedGrid> flattened_grid(const cv::Mat &image, const std::vector<cv::Vec4d> &segments,
                                            const std::optional<GridInfo> &as_is = std::nullopt);

// `image` warped by `flattening`, at its own size; what the warp uncovers gets the image's paper.
// With `turn_degrees`, the image is first turned by that much about its centre (as rotate_image
// turns it), in the same one resampling.
cv::Mat flattened(const cv::Mat &image, const cv::Matx33d &flattening, double turn_degrees = 0);

// The same homography for a copy of the image at `factor` times its size.
cv::Matx33d scaled_flattening(const cv::Matx33d &flattening, double factor);

} // namespace eklo::recognition
