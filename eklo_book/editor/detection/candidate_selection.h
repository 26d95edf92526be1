#pragma once
// Scoring of detector candidates and the choice of the boxes that go on: a greedy pick of
// plausible, non-overlapping candidates (never one that holds two compact boards), and in
// exact-count mode a staged search that lowers its demands until the count is reached.
#include "eklo_book/editor/detection/detection_types.h"

#include <opencv2/core.hpp>

namespace eklo::book {

// `gray`: the 8-bit page image the candidate was found in (may be empty: no ink-density term).
double _calculate_go_diagram_score(double x, double y, double w, double h, const QString &source, double img_w,
                                   double img_h, double min_width, double min_height, const cv::Mat &gray = {},
                                   double scale = 1.0);
bool _is_reasonable_candidate(const ScoredCandidate *candidate, double min_score);
// Scores sorted highest first (stable); the selected boxes in the order of selection.
Boxes _smart_selection_strategy(const ScoredCandidates &scored_candidates, int max_diagrams = 4, double min_score = 1.5,
                                double overlap_threshold = 0.25, bool exact_count_enabled = false, int exact_count = 8,
                                double min_distance = 10);
Boxes _find_exact_count_diagrams(const ScoredCandidates &scored_candidates, int exact_count, double min_score,
                                 double overlap_threshold, double min_distance);
// Two boxes with a clear gap between them, as between two printed boards.
bool apart(const QRectF &a, const QRectF &b);
// Stable sort by score, highest first.
void sort_by_score(ScoredCandidates &scored);

} // namespace eklo::book
