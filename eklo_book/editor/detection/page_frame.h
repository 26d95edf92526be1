#pragma once
// A thin line framing a whole page (sgf2dg's PostScript strokes one round every page it sets): no
// board, and no line of one, but the detectors take its rectangle for a region to search.
#include <opencv2/core.hpp>

namespace eklo::book {

// `image` (8-bit, one or three channels) with a frame round the page painted paper; the image
// itself where there is none. A frame is four lone lines, each across most of the page near one of
// its sides with paper just inside, or, turned a few degrees on a scan, one thin piece of ink across
// most of the page whose ink all lies near the sides of its box: a board's grid has lines running on
// from its outer ones. A turned frame only where `turned`.
cv::Mat without_page_frame(const cv::Mat &image, bool turned = true);

} // namespace eklo::book
