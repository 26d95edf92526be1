#include "eklo_recognition/rows_off_the_grid.h"

#include "eklo_recognition/image_utils.h"

#include <algorithm>
#include <cmath>

namespace eklo::recognition {

namespace {

// Share of the rows from `y0` to `y1` in which ink lies within `reach` pixels of column `x`.
double vertical_stroke(const cv::Mat &ink, double x, double y0, double y1, double reach) {
    int seen = 0, hit = 0;
    const int x0 = std::max(0, static_cast<int>(std::floor(x - reach))),
              x1 = std::min(ink.cols - 1, static_cast<int>(std::ceil(x + reach)));
    if (x0 > x1) return 0;
    for (int y = std::max(0, static_cast<int>(std::ceil(y0))); y <= std::min(ink.rows - 1, static_cast<int>(y1)); ++y) {
        ++seen;
        const uchar *row = ink.ptr<uchar>(y);
        hit += std::any_of(row + x0, row + x1 + 1, [](uchar v) { return v != 0; });
    }
    return seen > 0 ? static_cast<double>(hit) / seen : 0;
}

} // namespace

std::vector<int> rows_off_the_grid(const cv::Mat &image, const GridInfo &grid) {
    std::vector<int> out;
    const cv::Mat grey = to_grey(image);
    if (grey.empty() || grid.empty() || grid.columns() < 4 || grid.rows() < 2) return out;
    const cv::Mat ink = stroke_mask(grey);
    const std::vector<double> &xs = grid.v_lines, &ys = grid.h_lines;
    for (int row = 1; row <= grid.rows(); ++row) {
        const double y = ys[static_cast<size_t>(row - 1)];
        // The row's own stretch of the lines, clear of the row's line and of its neighbours'.
        std::vector<std::pair<double, double>> bands;
        if (row > 1) {
            const double up = y - ys[static_cast<size_t>(row - 2)];
            bands.emplace_back(y - 0.42 * up, y - 0.18 * up);
        }
        if (row < grid.rows()) {
            const double down = ys[static_cast<size_t>(row)] - y;
            bands.emplace_back(y + 0.18 * down, y + 0.42 * down);
        }
        const auto line_at = [&](double x, double step) {
            const double reach = std::max(1.0, 0.04 * step);
            return std::all_of(bands.begin(), bands.end(), [&](const auto &b) {
                return vertical_stroke(ink, x, b.first, b.second, reach) >= 0.85;
            });
        };
        int on = 0, between = 0;
        for (size_t i = 0; i < xs.size(); ++i) {
            const double step = i + 1 < xs.size() ? xs[i + 1] - xs[i] : xs[i] - xs[i - 1];
            on += line_at(xs[i], step);
            if (i + 1 < xs.size()) between += line_at((xs[i] + xs[i + 1]) / 2, step);
        }
        // Stones hide the lines at their points, and a few strokes of writing (or of a photograph's
        // blur) may stand between two points: the lines of a row set off stand between the points
        // nearly everywhere they show, and they show between a third of the columns or more.
        if (between >= std::max(3, (grid.columns() - 1 + 2) / 3) && between >= 3 * on) out.push_back(row);
    }
    return out;
}

LinesOffTheirPlace lines_off_their_place(const GridInfo &grid) {
    const auto off = [](const std::vector<double> &lines) {
        std::vector<int> out;
        std::vector<double> spacing;
        for (size_t i = 1; i < lines.size(); ++i) spacing.push_back(lines[i] - lines[i - 1]);
        if (spacing.size() < 3) return out;
        std::vector<double> sorted = spacing;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
        const double usual = sorted[sorted.size() / 2];
        for (size_t k = 1; k < spacing.size(); ++k) {
            const double before = spacing[k - 1] - usual, after = spacing[k] - usual;
            if (std::abs(before) > 0.2 * usual && std::abs(after) > 0.2 * usual && before * after < 0 &&
                std::abs(before + after) < 0.1 * usual)
                out.push_back(static_cast<int>(k) + 1);
        }
        return out;
    };
    return {off(grid.v_lines), off(grid.h_lines)};
}

} // namespace eklo::recognition
