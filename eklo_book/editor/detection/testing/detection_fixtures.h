#pragma once
// Small synthetic pages for the detection tests: boards of thin lines with a heavier frame,
// stones, lines of "text" (rows of short dark strokes) on a white grey image, and a fake page
// context in place of the main window.
#include "eklo_book/editor/detection/diagram_detection.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>

namespace eklo::book::testing {

struct Board {
    int x = 0, y = 0; // top-left grid intersection, pixels
    int lines = 9;    // lines each way
    int step = 20;    // pixels
    int columns = 0;  // 0: as many as lines
    QRectF grid() const { return QRectF(x, y, (cols() - 1) * step, (lines - 1) * step); }
    int cols() const { return columns > 0 ? columns : lines; }
};

cv::Mat blank_page(int width, int height);
// Lines 1 pixel wide, the frame 2 pixels.
void draw_board(cv::Mat &gray, const Board &board);
// A stone centred on grid point (column, row), 0-based; black filled or white with an outline.
void draw_stone(cv::Mat &gray, const Board &board, int column, int row, bool black = true);
// Lines of word-like strokes filling the rectangle.
void draw_paragraph(cv::Mat &gray, const QRect &area, int line_height = 14);
// The grid box grown by half a step on every side: where a detected board box should lie.
QRectF expected_box(const Board &board);
// Empty when every expected box is matched by one found box at IoU >= `iou` and no box is extra;
// else what differs.
QString boxes_differ(const Boxes &found, const std::vector<QRectF> &expected, double iou = 0.8);
QImage to_qimage(const cv::Mat &gray);

class FakePage : public DetectionPageContext {
public:
    double scale = 2.0;
    int page_index = 0;
    std::optional<qint64> book;
    QImage image;
    std::optional<recognition::PdfDocument> document;
    int identity = 0;

    double effective_scale() const override { return scale; }
    int current_page_index() const override { return page_index; }
    std::optional<qint64> book_id() const override { return book; }
    QImage current_image() const override { return image; }
    const recognition::PdfDocument *mupdf_document() override { return document ? &*document : nullptr; }
    const void *document_identity() const override {
        return reinterpret_cast<const void *>(static_cast<intptr_t>(identity));
    }
};

// Recognition calls that measure nothing and keep the boxes: the detector's own result.
RecognitionCalls passive_recognition();

} // namespace eklo::book::testing
