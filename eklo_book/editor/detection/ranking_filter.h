#pragma once
// The candidates of all detectors, cleared of text, turned into the final boxes of a page: scored
// and selected, two regular layouts taken over directly, refined to their grid lines, tidied
// (splits, edge stones, duplicates, size limits, overlaps) and two-column grids completed.
#include "eklo_book/editor/detection/detection_types.h"

#include <opencv2/core.hpp>

namespace eklo::book {

// Sizes in PDF points (`max_width` the effective maximum width); `gray` may be empty. Reading order.
Boxes _smart_filter_candidates(const Candidates &candidates, double img_w, double img_h, double min_width,
                               double min_height, double max_width, double max_height, int max_diagrams = 4,
                               double min_score = 1.5, double overlap_threshold = 0.25,
                               bool exact_count_enabled = false, int exact_count = 8, double min_distance = 10,
                               const cv::Mat &gray = {}, double scale = 1.0, const TextHints &text_hints = {});

} // namespace eklo::book
