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
// The level of the grey at `share` of its pixels from the dark end.
int grey_percentile(const cv::Mat &grey, double share);
// A photographed page or crop is lit unevenly and its paper is grey: thresholds taken from its own
// levels then hold on one side and not on the other, and thin strokes and digits on stones have
// little contrast. The paper's light is taken from a closing wider than a stone of about `cell`
// pixels (a lattice of touching stones still leaves paper between each four), the image divided
// by it and its ink stretched to black. An image of evenly lit white paper is given back as it is
// (the same data).
cv::Mat evened_light(const cv::Mat &grey, double cell);
// Entries of a profile at or above the threshold, one weighted centre per run of them.
std::vector<double> profile_bands(const std::vector<double> &counts, double threshold);

} // namespace eklo::recognition
