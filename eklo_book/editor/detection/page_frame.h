#pragma once
// A thin line framing a whole page (sgf2dg's PostScript strokes one round every page it sets): no
// board, and no line of one, but the detectors take its rectangle for a region to search.
#include <opencv2/core.hpp>

namespace eklo::book {

// `image` (8-bit, one or three channels) with the lines of a frame round the page painted paper;
// the image itself where there is none. A frame is four lone lines, each across most of the page
// near one of its sides, with paper just inside: a board's outer line has its grid's lines
// running on from it.
cv::Mat without_page_frame(const cv::Mat &image);

} // namespace eklo::book
