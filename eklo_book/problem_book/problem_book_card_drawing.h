#pragma once
// One card of a problem-book page (heading, texts and vector board of a task or an answer) drawn
// on the writer's open page: the generator draws every card of a new book with it, and the book
// editor draws single cards again over a page of an existing book.
#include "eklo_book/problem_book/problem_book_pages.h"
#include "eklo_book/problem_book/problem_book_text.h"

#include <array>

namespace eklo::book::problem_book {

// `board_sgf`: the SGF the board is drawn from (given: as it is; none: the problem's SGF, moved to
// the lower-left corner for a corner area). The board window always follows the problem's SGF.
// Returns the board's square (x0, y0, x1, y1).
std::array<double, 4> draw_card(PdfBookWriter &writer, shared::BoardCanvas &canvas, const ProblemBookOptions &options,
                                const QRectF &rect, const CardSlot &slot, const QString &section,
                                const std::optional<QString> &board_sgf = std::nullopt);

} // namespace eklo::book::problem_book
