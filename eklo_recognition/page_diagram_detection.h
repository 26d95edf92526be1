#pragma once
// Boards on a whole page image: regions where thin straight lines form an even grid, each checked
// by the grid detector (after straightening a skewed scan); and the reconciliation of a page
// detector's boxes with those regions.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QRectF>
#include <QString>

#include <utility>
#include <vector>

namespace eklo::recognition {

struct GridRegion {
    QRectF box; // outer grid lines, pixels (x, y, width, height)
    int columns = 0, rows = 0;
    double step = 0; // line spacing, pixels
    QString source;  // "raster", "glyph" or "vector"
    GridEdges edges;
    double skew = 0; // degrees, raster regions of scans
};

double box_iou(const QRectF &a, const QRectF &b);

// Grid regions of a page image (BGR, grey or BGRA), top to bottom then left to right.
std::vector<GridRegion> detect_grid_regions(const cv::Mat &image);

// A detector's boxes (pixels) set onto the measured regions: a box that holds one region becomes
// that region with room for the stones of its edge lines (half a step and a little more); a region
// no box holds is added; other boxes stay. Reading order is the caller's.
std::vector<QRectF> reconcile_grid_regions(const std::vector<QRectF> &boxes, const std::vector<GridRegion> &regions,
                                           const cv::Mat &image = {});

// One position (weighted centre) per band of consecutive entries at or above the threshold.
std::vector<double> bands(const std::vector<double> &counts, double threshold);
// The median spacing of sorted positions and how even they are (1: perfectly, 0: not at all).
std::pair<double, double> regularity(const std::vector<double> &positions);

} // namespace eklo::recognition
