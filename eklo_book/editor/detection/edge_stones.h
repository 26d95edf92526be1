#pragma once
// Two last looks at the page image after grid refinement: a box much taller than the others split
// where its horizontal lines show a wide gap (two stacked boards), and the left, right and bottom
// edges of each box moved out over stones of the board's edge lines and ink just right of it.
#include "eklo_book/editor/detection/detection_types.h"

#include <opencv2/core.hpp>

namespace eklo::book {

Boxes _split_merged_vertical_diagram_boxes(const cv::Mat &gray, const Boxes &boxes, double scale, double min_width,
                                           double min_height);
// `scale` is accepted for the callers' argument order and not used.
Boxes _expand_final_boxes_to_edge_stones(const cv::Mat &gray, const Boxes &boxes, double scale, double img_w,
                                         double img_h);

} // namespace eklo::book
