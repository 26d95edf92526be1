#pragma once
// Rows a page sets off its grid: their stones and empty points cannot be told apart for sure.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <vector>

namespace eklo::recognition {

// The rows (1-based) of `grid` whose own stretch of the vertical lines, between the half-steps above
// and below the row, stands halfway between the grid's columns instead of on them: sgf2dg's plain
// TeX sets a row whose first point holds a label half a step to the right, lines, stones and all.
// A stone of such a row stands between two points, and either may read as a stone or as empty.
std::vector<int> rows_off_the_grid(const cv::Mat &image, const GridInfo &grid);

} // namespace eklo::recognition
