#include "eklo_recognition/printed_coordinates.h"

#include "eklo_recognition/image_utils.h"
#include "eklo_recognition/markup_recognition.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace eklo::recognition {

namespace {

const QString COLUMN_LETTERS = QStringLiteral("ABCDEFGHJKLMNOPQRST");

// What the labels `first` and `last` (first: top or left) of an axis of `lines` lines say of its
// first and its last line: 1 an edge, 0 no edge, -1 as its lines show (the last line of a whole
// 9 x 9 or 13 x 13, which may as well be a line of a larger board); nothing when the labels do not
// fit the lines.
std::optional<std::pair<int, int>> edges_by_labels(int first, int last, int lines) {
    if (first < 1 || last < 1 || first > 19 || last > 19 || lines < 2) return std::nullopt;
    if (std::abs(first - last) + 1 != lines) return std::nullopt;
    const int low = std::min(first, last), high = std::max(first, last);
    const int low_edge = low == 1 ? 1 : 0;
    const int high_edge = high == 19 ? 1 : (low == 1 && (high == 9 || high == 13)) ? -1 : 0;
    return first < last ? std::pair{low_edge, high_edge} : std::pair{high_edge, low_edge};
}

void set_edge(bool &edge, int said) {
    if (said >= 0) edge = said == 1;
}

struct LabelInk {
    cv::Rect box;
    int glyphs = 0;
};

// The ink of one label in the box `r` of `ink`: the bounding box and the number of the components
// that lie wholly inside it (a line or a stone running in from outside is no label), when it has a
// label's size.
std::optional<LabelInk> label_box(const cv::Mat &ink, cv::Rect r, double step) {
    r &= cv::Rect(0, 0, ink.cols, ink.rows);
    if (r.width < 0.5 * step || r.height < 0.5 * step) return std::nullopt;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink(r), labels, stats, centroids, 8);
    cv::Rect box;
    int glyphs = 0;
    for (int i = 1; i < n; ++i) {
        const cv::Rect c(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                         stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (c.x == 0 || c.y == 0 || c.x + c.width == r.width || c.y + c.height == r.height) continue;
        if (stats.at<int>(i, cv::CC_STAT_AREA) < 2) continue;
        box = box.empty() ? c : (box | c);
        ++glyphs;
    }
    if (box.empty() || box.height < 0.2 * step || box.height > 0.75 * step || box.width > 1.2 * step)
        return std::nullopt;
    return LabelInk{box + r.tl(), glyphs};
}

} // namespace

GridEdges edges_by_coordinates(GridEdges e, const PrintedCoordinates &labels, int columns, int rows) {
    if (labels.top_row && labels.bottom_row)
        if (const auto v = edges_by_labels(*labels.top_row, *labels.bottom_row, rows)) {
            set_edge(e.top, v->first);
            set_edge(e.bottom, v->second);
        }
    const int left = static_cast<int>(COLUMN_LETTERS.indexOf(labels.left_column)) + 1;
    const int right = static_cast<int>(COLUMN_LETTERS.indexOf(labels.right_column)) + 1;
    if (!labels.left_column.isNull() && !labels.right_column.isNull() && left > 0 && right > 0 && left < right)
        if (const auto h = edges_by_labels(left, right, columns)) {
            set_edge(e.left, h->first);
            set_edge(e.right, h->second);
        }
    return e;
}

PrintedCoordinates read_printed_coordinates(const cv::Mat &image, const GridInfo &grid, MarkupRecognizer &reader) {
    PrintedCoordinates out;
    const cv::Mat grey = to_grey(image);
    if (grey.empty() || grid.empty() || grid.rows() < 2 || grid.columns() < 2) return out;
    const double sx = (grid.v_lines.back() - grid.v_lines.front()) / (grid.columns() - 1);
    const double sy = (grid.h_lines.back() - grid.h_lines.front()) / (grid.rows() - 1);
    if (sx < 4 || sy < 4) return out;
    const cv::Mat evened = evened_light(grey, grid.cell_size);
    const cv::Mat ink = ink_mask(evened);
    const double step = std::min(sx, sy);
    const auto read = [&](cv::Rect r, bool letter) {
        const auto label = label_box(ink, r, step);
        if (!label) return QString();
        const cv::Rect &box = label->box;
        // A crop cut close beside the labels may have cut a glyph of one off (the 1 of 19 left as 9).
        const int room = std::max(3, static_cast<int>(std::lround(0.5 * box.height)));
        if (box.x < room || box.y < room || box.br().x > grey.cols - room || box.br().y > grey.rows - room)
            return QString();
        const cv::Rect framed = (box + cv::Size(4, 4) - cv::Point(2, 2)) & cv::Rect(0, 0, grey.cols, grey.rows);
        const QString text = reader.read_text(evened(framed), letter ? COLUMN_LETTERS : QStringLiteral("0123456789"),
                                              letter);
        // The thin 1 of 13 or 19 is easily lost, and 9 and 3 fit seven lines as well as 19 and 13
        // do: a number with fewer digits than its glyphs, or too few for its width, is not taken.
        if (!letter && (text.size() < label->glyphs || box.width > 0.9 * box.height * text.size())) return QString();
        return text;
    };
    const auto rect = [](double x0, double y0, double x1, double y1) {
        return cv::Rect(cv::Point(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0))),
                        cv::Point(static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1))));
    };
    // Row numbers, from the left side or else the right.
    for (const int side : {-1, +1}) {
        const double line = side < 0 ? grid.v_lines.front() : grid.v_lines.back();
        const double near = line + side * 0.6 * sx, far = line + side * 2.5 * sx;
        const auto number = [&](double y) -> std::optional<int> {
            bool ok = false;
            const int n = read(rect(std::min(near, far), y - 0.48 * sy, std::max(near, far), y + 0.48 * sy), false)
                              .toInt(&ok);
            return ok ? std::optional<int>(n) : std::nullopt;
        };
        const auto top = number(grid.h_lines.front());
        if (!top) continue;
        const auto bottom = number(grid.h_lines.back());
        if (!bottom) continue;
        out.top_row = top;
        out.bottom_row = bottom;
        break;
    }
    // Column letters, from above or else below.
    for (const int side : {-1, +1}) {
        const double line = side < 0 ? grid.h_lines.front() : grid.h_lines.back();
        const double near = line + side * 0.6 * sy, far = line + side * 1.8 * sy;
        const auto letter = [&](double x) {
            const QString t = read(rect(x - 0.48 * sx, std::min(near, far), x + 0.48 * sx, std::max(near, far)), true);
            return t.size() == 1 ? t.front() : QChar();
        };
        const QChar left = letter(grid.v_lines.front());
        if (left.isNull()) continue;
        const QChar right = letter(grid.v_lines.back());
        if (right.isNull()) continue;
        out.left_column = left;
        out.right_column = right;
        break;
    }
    return out;
}

} // namespace eklo::recognition
