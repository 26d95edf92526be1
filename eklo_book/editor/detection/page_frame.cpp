#include "eklo_book/editor/detection/page_frame.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace eklo::book {

namespace {

// Across most of the page: a frame's line covers this share of its row or column, its box this
// share of the page's width and height.
constexpr double FRAME_SPAN = 0.8;
// Near a side: within this share of the page from it.
constexpr double FRAME_SIDE = 0.2;
// Paper just inside a frame line: at most this share of the span inked (a board's outer line
// has its grid's lines running on from it, more than this share).
constexpr double INSIDE_INK = 0.02;
// A turned frame's ink lies within this share of its box from the box's sides (a few degrees on
// a scan); a board's inner lines lie farther in.
constexpr double FRAME_BAND = 0.07;
// At most this many pixels of ink for each pixel round its box: lines a few pixels wide.
constexpr double FRAME_WIDTH = 4;

// The rows (or columns, of the transposed mask) [first, last] of a lone line across most of `dark`
// within [from, to), nearest `from`'s side, with paper 2 to 4 pixels beyond its inner edge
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

// A frame along the rows and columns of the image: its four lines' rows and columns painted, the
// antialiased grey beside them too. False where there is none.
bool paint_straight_frame(const cv::Mat &dark, cv::Mat &out) {
    const cv::Mat dark_t = dark.t();
    const int H = dark.rows, W = dark.cols;
    const int side_h = static_cast<int>(FRAME_SIDE * H), side_w = static_cast<int>(FRAME_SIDE * W);
    const auto top = lone_line(dark, 0, side_h, +1), bottom = lone_line(dark, H - 1, H - 1 - side_h, -1);
    const auto left = lone_line(dark_t, 0, side_w, +1), right = lone_line(dark_t, W - 1, W - 1 - side_w, -1);
    if (!top || !bottom || !left || !right) return false;
    const cv::Scalar paper = cv::Scalar::all(255);
    const auto paint = [&](const cv::Rect &r) { out(r & cv::Rect(0, 0, W, H)).setTo(paper); };
    const int x0 = left->first - 1, x1 = right->second + 1, y0 = top->first - 1, y1 = bottom->second + 1;
    paint(cv::Rect(x0, top->first - 1, x1 - x0 + 1, top->second - top->first + 3));
    paint(cv::Rect(x0, bottom->first - 1, x1 - x0 + 1, bottom->second - bottom->first + 3));
    paint(cv::Rect(left->first - 1, y0, left->second - left->first + 3, y1 - y0 + 1));
    paint(cv::Rect(right->first - 1, y0, right->second - right->first + 3, y1 - y0 + 1));
    return true;
}

// A frame turned a few degrees: one thin piece of ink across most of the page, all of it near the
// sides of its box, painted with the grey beside it. False where there is none.
bool paint_turned_frame(const cv::Mat &dark, cv::Mat &out) {
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(dark, labels, stats, centroids, 8, CV_32S);
    cv::Mat frame = cv::Mat::zeros(dark.size(), CV_8U);
    for (int i = 1; i < n; ++i) {
        const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (box.width < FRAME_SPAN * dark.cols || box.height < FRAME_SPAN * dark.rows) continue;
        if (stats.at<int>(i, cv::CC_STAT_AREA) > FRAME_WIDTH * 2 * (box.width + box.height)) continue;
        const int in_x = static_cast<int>(FRAME_BAND * box.width), in_y = static_cast<int>(FRAME_BAND * box.height);
        const cv::Rect inside(box.x + in_x, box.y + in_y, box.width - 2 * in_x, box.height - 2 * in_y);
        const cv::Mat own = labels == i;
        if (cv::countNonZero(own(inside)) > 0) continue;
        frame |= own;
    }
    if (cv::countNonZero(frame) == 0) return false;
    cv::dilate(frame, frame, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    out.setTo(cv::Scalar::all(255), frame);
    return true;
}

} // namespace

cv::Mat without_page_frame(const cv::Mat &image, bool turned) {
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
    cv::Mat out = image.clone();
    if (paint_straight_frame(dark, out) || (turned && paint_turned_frame(dark, out))) return out;
    return image;
}

} // namespace eklo::book
