#pragma once
// Small image helpers shared by the recognisers: grey copies, the ink mask, stroke widths.
#include <opencv2/core.hpp>

#include <vector>

namespace eklo::recognition {

// A grey 8-bit copy of a 1-, 3- (BGR) or 4-channel 8-bit image; an empty Mat for anything else.
cv::Mat to_grey(const cv::Mat &image);
// Grey levels of a crop: paper (85th percentile), darkest ink (0.3rd), the ink threshold and the
// middle between them; `contrast` false for a blank or solid image.
struct InkLevels {
    double paper = 255, dark = 0, ink = 128, mid = 128;
    bool contrast = false;
};
InkLevels ink_levels(const cv::Mat &grey);
// Ink (dark) pixels as 255: anything clearly darker than the paper, over a lightly smoothed copy. Blank images (no
// contrast) give an all-zero mask. `threshold_out` receives the grey level used.
cv::Mat ink_mask(const cv::Mat &grey, double *threshold_out = nullptr);
// Ink plus thin strokes that print lighter than the ink threshold (blurred or faint lines): a local
// threshold against the neighbourhood's mean, added to the ink mask.
cv::Mat stroke_mask(const cv::Mat &grey);
// The commonest length of the vertical runs of ink (the stroke width of horizontal lines).
int typical_run_length(const cv::Mat &mask, bool vertical_runs, int max_run = 24);
// Entries of a profile at or above the threshold, one weighted centre per run of them.
std::vector<double> profile_bands(const std::vector<double> &counts, double threshold);

} // namespace eklo::recognition
