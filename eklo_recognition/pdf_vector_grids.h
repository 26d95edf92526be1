#pragma once
// Boards a PDF page draws as vector lines: evenly spaced horizontal and vertical segments that
// cross each other, measured exactly from the page's drawing; and the stones drawn as circles.
#include "eklo_recognition/page_diagram_detection.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/types.h"

#include <QRectF>

#include <optional>
#include <vector>

namespace eklo::recognition {

struct VectorBoard {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // outer grid lines, points
    int rows = 0, columns = 0;
    double step = 0;
    std::vector<double> xs, ys; // line positions, points
    GridEdges edges;            // sides where the lines stop
    QRectF box() const { return QRectF(QPointF(x0, y0), QPointF(x1, y1)); }
};

// Every vector board of the page, top to bottom then left to right. Scanned pages and boards drawn
// with font glyphs give none.
std::vector<VectorBoard> vector_grid_boxes(const PdfPage &page);
// The boards as grid regions in pixels of the page rendered at `scale`.
std::vector<GridRegion> vector_grid_regions(const PdfPage &page, double scale, const std::vector<VectorBoard> &boards);
// Intersection over union of a box (points) and a board's grid box.
double frame_iou(const QRectF &box, const VectorBoard &board);
// The board a box holds: the best overlap of at least 0.3, or a board lying mostly inside it.
std::optional<VectorBoard> best_match(const QRectF &box, const std::vector<VectorBoard> &boards);

struct VectorStone {
    double x = 0, y = 0, radius = 0; // points
    QString color;                   // "black" or "white"
};
// Filled circles whose centre lies in the box (points).
std::vector<VectorStone> vector_stones(const PdfPage &page, const QRectF &box);

} // namespace eklo::recognition
