#pragma once
// What the book tells the recognisers about one diagram: per-diagram settings with the PDF's
// hints, the placement of a recognised fragment on the board, and set-up positions read from SGF.
#include "eklo_recognition/types.h"

#include <QPoint>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>

namespace eklo::recognition {

struct StaticPosition {
    QStringList black; // SGF points of the root's set-up stones, in file order
    QStringList white;
    QVariant page; // the slot it was read from, as given
    QVariant position;
    std::map<QString, QStringList> markups; // "triangle", "square", "circle", "cross" -> SGF points
    QVariantMap to_map() const;
};

// The root set-up of an SGF. ValueError for text that holds no game tree, KeyError when the root
// has no set-up stones, TypeError for a root whose AB/AW values are not points.
StaticPosition setup_from_sgf(const QString &sgf, const QVariant &page = {}, const QVariant &position = {});

// A copy of the settings with the item's PDF hints (`_pdf_vector_grid`, `_pdf_vector_stones`,
// `_pdf_vector_marks`, `_pdf_glyph_hints`, `_pdf_footnote_hints`) and, from a stored board range
// (`_book_geometry`: `col_from` ... `row_to`, rows from the bottom, optional `board_size`), the
// expected grid (`expected_grid_size` "WxH") and the range as `_book_view`. Values stay plain
// JSON types.
QVariantMap settings_for_diagram(const QVariantMap &settings, const QVariantMap &item);

struct BoardMapper {
    int board_size = 19;
    std::function<QPoint(int x, int y)> map_to_board; // raw grid point -> board point (row 1 at the top)
    std::function<QString(int x, int y)> coord;       // board point -> SGF point; ValueError off the board
    // Empty when a stored range or the edges found decide the placement; else what had to be
    // guessed ("no left or right edge found ..."), for the review and the log.
    QString guessed;
};

// The placement of a recognised grid: a stored board range of the same size as the grid, else the
// board edges the grid shows (a full 9, 13 or 19 board, or a corner or side fragment of 19 × 19).
// Nothing when no edge is found. An axis without an edge, or with both edges as many lines apart
// as no board is, is placed all the same, and the mapper says what it guessed. Star points found
// off the star lines of a fragment's place on 19 × 19 put it on the one 9, 13 or 19 board place
// the edges allow with every star point on a star line (given as found where an edge fixes each
// axis); where there is no such place, or several, the place on 19 × 19 stays, as guessed. A 9 x 9
// or 13 x 13 grid placed as a part of a larger board although its lines end at every side, as at
// edges, is guessed.
std::optional<BoardMapper> book_board_mapper(const GridInfo &grid, const QVariantMap &settings);

} // namespace eklo::recognition
