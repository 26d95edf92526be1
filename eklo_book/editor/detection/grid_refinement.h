#pragma once
// A box trimmed to the outermost grid lines of the board inside it, widened by a margin that grows
// with the grid step. The search never leaves the box; a result outside the size limits, below
// 22 % or above 108 % of the input area is refused and the input box comes back unchanged.
#include "eklo_book/editor/detection/detection_types.h"

#include <QImage>
#include <QRect>

#include <opencv2/core.hpp>

namespace eklo::book {

// Sizes in page units at scale 1; `img_w`, `img_h` bound the working window besides the image.
// Never raises; an empty `gray` gives the box unchanged.
QRectF _refine_candidate_to_grid_bounds(const cv::Mat &gray, const QRectF &candidate, double scale, double min_width,
                                        double min_height, double max_width, double max_height, double img_w,
                                        double img_h);

// The same refinement over a grey page image (any format, read as 8-bit grey) and a box in its
// pixels, rounded to whole pixels; the text extraction's board-only masks take it in this form.
QRect refine_box_to_grid_lines(const QImage &grey, const QRect &box, double scale, double min_width, double min_height,
                               double max_width, double max_height, int image_width, int image_height);

} // namespace eklo::book
