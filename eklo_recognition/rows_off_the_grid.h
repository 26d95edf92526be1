#pragma once
// Rows and lines of a board on which the points cannot be placed for sure: their stones and empty
// points cannot be told apart.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <vector>

namespace eklo::recognition {

// The rows (1-based) of `grid` whose own stretch of the vertical lines, between the half-steps above
// and below the row, stands halfway between the grid's columns instead of on them: sgf2dg's plain
// TeX sets a row whose first point holds a label half a step to the right, lines, stones and all.
// A stone of such a row stands between two points, and either may read as a stone or as empty.
std::vector<int> rows_off_the_grid(const cv::Mat &image, const GridInfo &grid);

// The lines of `grid` (1-based; columns from `v_lines`, rows from `h_lines`) found off their place:
// the spacing before one a fifth or more wider than the board's usual spacing and the one after
// as much narrower (or the other way round), the two together as wide as two usual ones. The grid
// then put a line where the page has none, and the points along it fall beside the stones.
struct LinesOffTheirPlace {
    std::vector<int> columns, rows;
};
LinesOffTheirPlace lines_off_their_place(const GridInfo &grid);

} // namespace eklo::recognition
