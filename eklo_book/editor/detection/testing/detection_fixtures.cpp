/*
 * Draws boards, stones and word-like strokes on an 8-bit grey page, and tells where a detector
 * should find the boards and how its boxes differ from that. A page starts white, is drawn on in
 * place and is then turned into a QImage for the detector. Stones must be drawn after their board,
 * because they cover its lines. The drawing keeps no state between calls, so equal arguments give
 * equal pixels.
 */
#include "eklo_book/editor/detection/testing/detection_fixtures.h"

#include "eklo_book/editor/detection/box_geometry.h"

#include <opencv2/imgproc.hpp>

#include <cstring>

namespace eklo::book::testing {

cv::Mat blank_page(int width, int height) { return cv::Mat(height, width, CV_8UC1, cv::Scalar(255)); }

void draw_board(cv::Mat &gray, const Board &b) {
    const int right = b.x + (b.cols() - 1) * b.step, bottom = b.y + (b.lines - 1) * b.step;
    for (int i = 0; i < b.lines; ++i) {
        const int y = b.y + i * b.step;
        cv::line(gray, {b.x, y}, {right, y}, cv::Scalar(0), (i == 0 || i == b.lines - 1) ? 2 : 1);
    }
    for (int i = 0; i < b.cols(); ++i) {
        const int x = b.x + i * b.step;
        cv::line(gray, {x, b.y}, {x, bottom}, cv::Scalar(0), (i == 0 || i == b.cols() - 1) ? 2 : 1);
    }
}

void draw_stone(cv::Mat &gray, const Board &b, int column, int row, bool black) {
    const cv::Point centre(b.x + column * b.step, b.y + row * b.step);
    // Integer division: a step of 20 gives 940 / 100 = 9, so stones on neighbouring points, 20
    // pixels apart, do not touch.
    const int radius = b.step * 47 / 100;
    if (black) {
        cv::circle(gray, centre, radius, cv::Scalar(0), cv::FILLED, cv::LINE_AA);
    } else {
        // The white fill hides the grid lines under the stone; the outline alone would leave the
        // crossing visible.
        cv::circle(gray, centre, radius, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        cv::circle(gray, centre, radius, cv::Scalar(0), 1, cv::LINE_AA);
    }
}

void draw_paragraph(cv::Mat &gray, const QRect &area, int line_height) {
    uint32_t seed = 7;
    for (int y = area.top(); y + line_height <= area.bottom(); y += line_height) {
        int x = area.left();
        while (x < area.right() - 10) {
            seed = seed * 1103515245u + 12345u;
            // Taken from the upper bits of the seed: 12 to 51 pixels, the same sequence on every
            // call.
            const int word = 12 + static_cast<int>((seed >> 16) % 40);
            const int end = std::min(area.right(), x + word);
            cv::rectangle(gray, {x, y + 3}, {end, y + line_height - 5}, cv::Scalar(40), cv::FILLED);
            x = end + 6;
        }
    }
}

QRectF expected_box(const Board &board) {
    const double half = board.step / 2.0;
    return board.grid().adjusted(-half, -half, half, half);
}

QString boxes_differ(const Boxes &found, const std::vector<QRectF> &expected, double iou) {
    QString text;
    for (const QRectF &b : found)
        text += QStringLiteral(" (%1,%2 %3x%4)").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
    // Counts are compared first, so an extra box is reported even when every expected one has a
    // match.
    if (found.size() != expected.size())
        return QStringLiteral("found %1 boxes, expected %2:").arg(found.size()).arg(expected.size()) + text;
    for (const QRectF &e : expected) {
        double best = 0;
        for (const QRectF &f : found) best = std::max(best, _calculate_overlap(e, f));
        if (best < iou)
            return QStringLiteral("no box for (%1,%2 %3x%4), best IoU %5:")
                       .arg(e.x())
                       .arg(e.y())
                       .arg(e.width())
                       .arg(e.height())
                       .arg(best) +
                   text;
    }
    return {};
}

QImage to_qimage(const cv::Mat &gray) {
    cv::Mat rgb;
    cv::cvtColor(gray, rgb, cv::COLOR_GRAY2RGB);
    QImage image(rgb.cols, rgb.rows, QImage::Format_RGB888);
    // Copied row by row because QImage pads its rows to 4 bytes: 101 pixels are 303 bytes of data
    // in a row of 304.
    for (int r = 0; r < rgb.rows; ++r) std::memcpy(image.scanLine(r), rgb.ptr(r), static_cast<size_t>(rgb.cols) * 3);
    return image;
}

RecognitionCalls passive_recognition() {
    RecognitionCalls calls = RecognitionCalls::package();
    calls.detect_grid_regions = [](const cv::Mat &) { return std::vector<recognition::GridRegion>{}; };
    calls.reconcile_grid_regions = [](const std::vector<QRectF> &boxes, const std::vector<recognition::GridRegion> &,
                                      const cv::Mat &) { return boxes; };
    return calls;
}

} // namespace eklo::book::testing
