#pragma once
// The ten candidate detectors of Go boards on a grey page image. Four follow the line structure of
// a board (long lines, evenly spaced lines, crossings), four the dark outline of a board under
// various thresholds, two cut outlines that hold several boards apart. Each returns its candidates
// in pixels of the image; sizes are in PDF points, `s` pixels per point.
#include "eklo_book/editor/detection/detection_types.h"

#include <opencv2/core.hpp>

namespace eklo::book {

#define EKLO_DETECTOR(name)                                                                                            \
    Candidates name(const cv::Mat &gray, double s, double min_width, double min_height, double max_width,              \
                    double max_height)

EKLO_DETECTOR(_detect_with_grid_lines);
EKLO_DETECTOR(_detect_with_long_grid_line_runs);
EKLO_DETECTOR(_detect_with_vertical_grid_line_clusters);
EKLO_DETECTOR(_detect_with_lattice_clusters);
EKLO_DETECTOR(_detect_with_adaptive_threshold);
EKLO_DETECTOR(_detect_with_multiple_thresholds);
EKLO_DETECTOR(_detect_with_edges);
EKLO_DETECTOR(_detect_aggressive_small);
EKLO_DETECTOR(_detect_with_vertical_splits);
EKLO_DETECTOR(_detect_with_horizontal_splits);

#undef EKLO_DETECTOR

// One outline of the grey image cut at its rows (or columns) of little ink.
Candidates _split_rectangle_vertically(const cv::Mat &gray, int x, int y, int w, int h, double s, double min_width,
                                       double min_height, double max_width, double max_height);
Candidates _split_rectangle_horizontally(const cv::Mat &gray, int x, int y, int w, int h, double s, double min_width,
                                         double min_height, double max_width, double max_height);

namespace detect {
// Inverted Gaussian adaptive threshold: ink 255.
cv::Mat ink_mask(const cv::Mat &gray, int block, double constant);
// Erosion then dilation with a 1-pixel-high (horizontal) or 1-pixel-wide (vertical) line.
cv::Mat open_horizontal(const cv::Mat &mask, int length);
cv::Mat open_vertical(const cv::Mat &mask, int length);
// Rounded middles of the runs of indexes whose count reaches `threshold` (indexes more than
// `max_gap` apart start a new run).
std::vector<int> band_centers(const std::vector<int> &counts, double threshold, int max_gap = 3);
std::vector<int> row_counts(const cv::Mat &mask);
std::vector<int> column_counts(const cv::Mat &mask);
} // namespace detect

} // namespace eklo::book
