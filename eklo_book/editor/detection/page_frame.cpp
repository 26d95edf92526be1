#include "eklo_book/editor/detection/page_frame.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace eklo::book {

namespace {

// Across most of the page: a frame line's ink covers this share of its row or column.
constexpr double FRAME_SPAN = 0.8;
// Near a side: within this share of the page from it.
constexpr double FRAME_BAND = 0.2;
// Paper just inside a frame line: at most this share of the span inked (a board's outer line
// has its grid's lines running on from it, more than this share).
constexpr double INSIDE_INK = 0.02;

// The rows (or columns, of the transposed mask) [first, last] of a lone line across most of `dark`
// within [from, to), nearest `from`'s side, with paper `gap` pixels beyond its inner edge
// (`inward` +1 downwards, -1 upwards).
std::optional<std::pair<int, int>> lone_line(const cv::Mat &dark, int from, int to, int inward) {
    const int across = dark.cols;
    const auto inked = [&](int y) { return cv::countNonZero(dark.row(y)); };
    for (int y = from; y != to; y += inward) {
        if (inked(y) < FRAME_SPAN * across) continue;
        int end = y;
        while (end + inward != to && inked(end + inward) >= FRAME_SPAN * across) end += inward;
        for (int gap = 2; gap <= 4; ++gap) {
            const int inside = end + inward * gap;
            if (inside < 0 || inside >= dark.rows || inked(inside) > INSIDE_INK * across) return std::nullopt;
        }
        return inward > 0 ? std::pair{y, end} : std::pair{end, y};
    }
    return std::nullopt;
}

} // namespace

cv::Mat without_page_frame(const cv::Mat &image) {
    if (image.empty() || image.depth() != CV_8U) return image;
    cv::Mat grey;
    if (image.channels() == 3) cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);
    else if (image.channels() == 1) grey = image;
    else return image;
    // Ink: clearly darker than the paper (the page's middle grey, grey on a scan), a hairline's
    // antialiased grey on a small page image too.
    std::vector<uchar> levels(grey.begin<uchar>(), grey.end<uchar>());
    std::nth_element(levels.begin(), levels.begin() + static_cast<long>(levels.size() / 2), levels.end());
    cv::Mat dark;
    cv::threshold(grey, dark, 0.75 * levels[levels.size() / 2], 255, cv::THRESH_BINARY_INV);
    const cv::Mat dark_t = dark.t();
    const int H = dark.rows, W = dark.cols;
    const int band_h = static_cast<int>(FRAME_BAND * H), band_w = static_cast<int>(FRAME_BAND * W);
    const auto top = lone_line(dark, 0, band_h, +1), bottom = lone_line(dark, H - 1, H - 1 - band_h, -1);
    const auto left = lone_line(dark_t, 0, band_w, +1), right = lone_line(dark_t, W - 1, W - 1 - band_w, -1);
    if (!top || !bottom || !left || !right) return image;
    cv::Mat out = image.clone();
    const cv::Scalar paper = cv::Scalar::all(255);
    const auto paint = [&](const cv::Rect &r) { out(r & cv::Rect(0, 0, W, H)).setTo(paper); };
    const int x0 = left->first - 1, x1 = right->second + 1, y0 = top->first - 1, y1 = bottom->second + 1;
    paint(cv::Rect(x0, top->first - 1, x1 - x0 + 1, top->second - top->first + 3));
    paint(cv::Rect(x0, bottom->first - 1, x1 - x0 + 1, bottom->second - bottom->first + 3));
    paint(cv::Rect(left->first - 1, y0, left->second - left->first + 3, y1 - y0 + 1));
    paint(cv::Rect(right->first - 1, y0, right->second - right->first + 3, y1 - y0 + 1));
    return out;
}

} // namespace eklo::book
