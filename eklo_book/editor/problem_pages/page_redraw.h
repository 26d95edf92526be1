#pragma once
// Cards of one page of a generated problem book drawn again from the database straight into the
// open PDF, which is then saved; nothing in the database is written.
#include "eklo_book/editor/pdf/redrawn_document.h"
#include "eklo_book/editor/problem_pages/page_slot_rows.h"
#include "eklo_book/problem_book/problem_book_options.h"

#include <map>
#include <memory>

namespace eklo::book::problem_pages {

// Each row's card painted over with white, its old text removed from the page, and drawn again on page `page_index` (0-based) of the
// document: the rows whose problem is not among `problems` are skipped. Returns how many cards
// were drawn. Errors of the SGF or of the drawing reach the caller, the document possibly holding
// the cards drawn before.
int draw_cards_over_page(MuPdfDocument &document, int page_index, const std::vector<SlotRow> &rows,
                         const std::map<qint64, problem_book::ProblemSnapshot> &problems,
                         const problem_book::ProblemBookOptions &options);

// A static board of the SGF's answer variation drawn as vectors into `rect` (points, x0, y0, x1,
// y1 from the top left) of page `page_index`, nothing painted first. The board window and the
// corner move follow `area`, `width` and `height` as for an answer. ValueError "Answer variation <n>
// is not available (1-<count>)." outside the SGF's first 51 variations.
void draw_board_over_page(MuPdfDocument &document, int page_index, const QString &sgf, int variation_number,
                          const QString &area, int width, int height, const QRectF &rect);

enum class PageRedraw {
    NotPostgreSQL,
    NotGenerated, // the book has no problem links
    PageOutOfRange,
    NoSlots,  // no slot of the page (or of the positions asked for)
    NotSaved, // the rewritten file could not be put in place: the document is the old file again
    Saved,
};

// The page (1-based) of the book redrawn from the committed state and saved with
// _save_locally_redrawn_document; `document` becomes the one to go on with. Database, SGF and
// drawing errors reach the caller.
PageRedraw redraw_problem_book_page(std::unique_ptr<MuPdfDocument> &document, const QString &pdf_path, Connection &conn,
                                    const QString &schema, qint64 book_id, int page_number,
                                    const std::optional<QList<int>> &positions = std::nullopt,
                                    const RedrawSaveSteps &steps = {}, const QString &password = {});

} // namespace eklo::book::problem_pages
