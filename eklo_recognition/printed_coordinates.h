#pragma once
// Coordinates printed beside a board (row numbers left or right of it, column letters above or
// below it) tell which lines of the board a grid shows: at 150-200 dpi an edge and an inner line
// print alike, and a side cut without stubs looks like an edge, but the first and last labels name
// the lines the grid runs between.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QString>

#include <optional>

namespace eklo::recognition {

class MarkupRecognizer;

// The labels read beside the outer lines of a grid: the row numbers at its top and bottom line
// (from the left or right side), the column letters at its left and right line (from above or
// below). Unread ones stay empty.
struct PrintedCoordinates {
    std::optional<int> top_row, bottom_row;
    QChar left_column, right_column;
};

// Edges `e` of a grid of `columns` x `rows` lines as its printed coordinates show them. Numbers
// counted up from the bottom or down from the top, and letters A-T without I, are taken only when
// both ends of an axis are read and are as many lines apart as the grid has; the line labelled 1
// (or A) is an edge, and so is the line labelled 19 (or T). The last line of an axis labelled from
// 1 to 9 or 13 keeps what its lines show; any other labelled line is no edge. An axis whose labels
// are missing or disagree keeps `e` as it is.
GridEdges edges_by_coordinates(GridEdges e, const PrintedCoordinates &labels, int columns, int rows);

// The labels printed beside `grid` in `image`, read by `reader`, where they stand as the
// typesetters print them: one to two and a half steps out from the outer lines, centred on a line.
PrintedCoordinates read_printed_coordinates(const cv::Mat &image, const GridInfo &grid, MarkupRecognizer &reader);

} // namespace eklo::recognition
