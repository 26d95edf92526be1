#pragma once
// What a vector board's page says about its points besides the stones: marks drawn as small
// shapes, numbers and letters set as text on the board, and move notes below it ("5 at 1").
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/pdf_vector_grids.h"

#include <QVariantMap>

namespace eklo::recognition {

struct BoardMark {
    QPointF center; // points
    QString kind;   // "triangle", "square", "circle", "cross"
};
std::vector<BoardMark> board_marks(const PdfPage &page, const QRectF &box, double step);

struct GlyphHint {
    QString text;
    QRectF box; // points
    bool on_stone = false;
};
// Text set inside the box (numbers, letters), one hint per run of characters.
std::vector<GlyphHint> glyph_hints(const PdfPage &page, const QRectF &box, const std::vector<VectorStone> &circles,
                                   double step);

// Move notes in the text just below the board: move number (text) -> {`kind` "move" with `value`
// the number, "label" with the letter, or "mark" with the mark name or "any"}.
QVariantMap footnote_hints(const PdfPage &page, const QRectF &board_box, double step);
// The same from one text (used for each line).
QVariantMap parse_move_notes(const QString &text);

} // namespace eklo::recognition
