#pragma once
// A problem-book diagram drawn as vector graphics into a rectangle of a canvas (a PDF page in the
// book): one line width for every grid line at any print size, monochrome, the window of the
// board only, with tails above and to the right where the board goes on.
#include "eklo_book/problem_book/problem_book_plan.h"
#include "eklo_shared/render/board_canvas.h"

#include <QByteArray>
#include <QRectF>

namespace eklo::book::problem_book {

struct VectorBoardGeometry {
    int x0 = 0, y0 = 0, columns = 0, rows = 0; // the window
    double margin = 0;
    double cell = 0;
    QPointF origin; // the centre of the window's top-left point
    double stone_radius = 0;
    double line_width = 0;

    QPointF centre(int x, int y) const { return {origin.x() + (x - x0) * cell, origin.y() + (y - y0) * cell}; }
    bool visible(int x, int y) const { return x >= x0 && x < x0 + columns && y >= y0 && y < y0 + rows; }
};

VectorBoardGeometry vector_board_geometry(const QRectF &rect, int board_width, int board_height,
                                          const std::optional<Viewport> &viewport);

// Draws the initial position (no path) or the position after one answer line with its move
// numbers and marks. The SGF is drawn as given: callers pass the board of the diagram's area.
// core::ValueError for SGF that cannot be read or a board outside 2..52.
void insert_vector_board(shared::BoardCanvas &canvas, const QRectF &rect, const QString &sgf,
                         const std::optional<VariationPath> &variation_path, const std::optional<Viewport> &viewport);

// The same diagram as a black-and-white raster: the colour preview at max(180, size) pixels,
// greyscale with its contrast stretched, grey from 145 up white and the rest black, as an 8-bit
// greyscale PNG. Errors of the preview renderer (unreadable SGF, a viewport off the board) pass on.
QByteArray monochrome_png(const QString &sgf, int size, const std::optional<VariationPath> &variation_path,
                          const std::optional<Viewport> &viewport);

} // namespace eklo::book::problem_book
