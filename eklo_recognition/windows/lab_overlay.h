#pragma once
// How the recognition windows show a crop and what was found on it: the crop with the grid, the
// stones and the labels drawn over it, and the recognised board as text.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QImage>
#include <QStringList>

#include <optional>

namespace eklo::recognition {

// A copy of an 8-bit BGR, BGRA or grey image.
QImage bgr_to_qimage(const cv::Mat &image);

// The crop with the grid lines (blue), a ring on each stone (red on black, green on white) and the
// labels (magenta) drawn over it.
QImage recognition_overlay(const cv::Mat &image, const std::optional<GridInfo> &grid, const PointTexts &stones,
                           const PointTexts &markups);

// The image scaled to fit the box: small crops are enlarged up to 2.5 times, large ones shrunk.
QImage fitted(const QImage &image, int max_width, int max_height);

// One text row per grid row, a cell per point: "X" black, "O" white, "." empty, then the point's
// label, each cell padded to four characters.
QStringList recognized_board_rows(const GridInfo &grid, const PointTexts &stones, const PointTexts &markups);

// "Grid: 7×5 (edges: top, left)", "Stones: 4 black, 3 white", "Labels: 2" and, with labels,
// "  (3,2) 1" lines in point order.
QStringList recognition_summary(const GridInfo &grid, const PointTexts &stones, const PointTexts &markups);

} // namespace eklo::recognition
