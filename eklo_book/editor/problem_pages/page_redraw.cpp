#include "eklo_book/editor/problem_pages/page_redraw.h"

#include "eklo_book/editor/pdf/covered_paths.h"
#include "eklo_book/editor/pdf/mupdf_handles.h"
#include "eklo_book/layouts/pdf/font_subset.h"
#include "eklo_book/problem_book/problem_book_card_drawing.h"
#include "eklo_book/problem_book/problem_book_cards.h"
#include "eklo_book/problem_book/problem_book_rebuild.h"
#include "eklo_book/problem_book/vector_board.h"
#include "eklo_core/errors.h"
#include "eklo_shared/sgf/normalize.h"
#include "eklo_shared/sgf/variation_paths.h"

#include <QTemporaryDir>

namespace eklo::book::problem_pages {

using namespace problem_book;

namespace {

// The fonts the overlays brought whole merged into the book's own subsets: each redraw of a page
// embedded its fonts once more (93 kB a page).
void reuse_book_fonts(MuPdfDocument &document, int page_index) {
    fz_context *ctx = document.handles().ctx;
    pdf_document *pdf = pdf_specifics(ctx, document.handles().doc);
    if (pdf) layouts::pdf::reuse_document_fonts(ctx, pdf, page_index);
}

} // namespace

int draw_cards_over_page(MuPdfDocument &document, int page_index, const std::vector<SlotRow> &rows,
                         const std::map<qint64, ProblemSnapshot> &problems, const ProblemBookOptions &options) {
    const QSizeF size = document.page_rect(page_index).size();
    QTemporaryDir folder;
    if (!folder.isValid()) throw core::OSError(QStringLiteral("No temporary folder for the redrawn cards."));
    const QString cards_path = folder.filePath(QStringLiteral("cards.pdf"));
    // One page of cards.pdf per card, each laid over the page under the card's own key: a card drawn
    // again replaces its earlier drawing instead of stacking another one over it.
    QStringList keys;
    QList<QRectF> card_rects;
    {
        PdfBookWriter writer(cards_path, font_file(true, options.pdf_font_family));
        writer.set_subset_fonts(false);
        for (const SlotRow &row : rows) {
            const auto found = problems.find(row.problem_id);
            if (found == problems.end()) continue;
            ProblemSnapshot problem = found->second;
            problem.canonical_sgf = row.sgf; // the board window follows the stored diagram
            const QList<shared::VariationPath> paths = shared::enumerate_variation_paths(row.sgf, 100);
            CardSlot slot;
            slot.problem = &problem;
            slot.sequence_number = row.sequence_number;
            if (row.section == QStringLiteral("solutions") && row.variation >= 1 && row.variation <= paths.size())
                slot.path = paths[row.variation - 1];
            slot.variation_number = row.variation;
            slot.solution_number = row.answer_ordinal;
            slot.position_on_page = row.position;
            const QString board_sgf = row.area == QStringLiteral("corner")
                                          ? shared::normalize_sgf_to_lower_left_19(row.sgf)
                                          : row.sgf;
            const QRectF rect = problem_book_card_rect(options, row.section, row.position, size);
            shared::BoardCanvas &canvas = writer.begin_page(size);
            canvas.create_rectangle(rect, QColor(Qt::white), {}, {});
            draw_card(writer, canvas, options, rect, slot, row.section, board_sgf);
            writer.end_page();
            keys.append(
                QStringLiteral("card_%1_%2").arg(row.section == QStringLiteral("solutions") ? 1 : 0).arg(row.position));
            card_rects.append(rect);
        }
        if (keys.isEmpty()) return 0;
        writer.close();
    }
    const std::unique_ptr<MuPdfDocument> cards = MuPdfDocument::open(cards_path, &document);
    // The replaced cards' text and drawings go from the page itself: the white paint hides them from
    // the eye only, and search, copying and every text reader would read the old cards with the new
    // ones, and the file would keep every drawing it ever had. Earlier overlays are Form XObjects the
    // copier replaces by key, so they keep theirs.
    document.remove_text_in(page_index, card_rects);
    remove_drawings_in(document, page_index, card_rects);
    MuPdfPageCopier copier(document);
    for (int i = 0; i < keys.size(); ++i) copier.overlay_page(*cards, i, page_index, keys[i]);
    reuse_book_fonts(document, page_index);
    return int(keys.size());
}

void draw_board_over_page(MuPdfDocument &document, int page_index, const QString &sgf, int variation_number,
                          const QString &area, int width, int height, const QRectF &rect) {
    const QList<shared::VariationPath> paths = shared::enumerate_variation_paths(sgf, 51);
    if (variation_number < 1 || variation_number > paths.size())
        throw core::ValueError(
            QStringLiteral("Answer variation %1 is not available (1-%2).").arg(variation_number).arg(paths.size()));
    ProblemBookOptions settings;
    settings.solution_diagram_area = area;
    settings.solution_diagram_width = width;
    settings.solution_diagram_height = height;
    const std::optional<Viewport> viewport = diagram_viewport(sgf, settings, QStringLiteral("solutions"), std::nullopt,
                                                              variation_number);
    const QString board_sgf = area == QStringLiteral("corner") ? shared::normalize_sgf_to_lower_left_19(sgf) : sgf;
    QTemporaryDir folder;
    if (!folder.isValid()) throw core::OSError(QStringLiteral("No temporary folder for the redrawn board."));
    const QString board_path = folder.filePath(QStringLiteral("board.pdf"));
    {
        PdfBookWriter writer(board_path, {});
        writer.set_subset_fonts(false);
        insert_vector_board(writer.begin_page(document.page_rect(page_index).size()), rect, board_sgf,
                            paths[variation_number - 1], viewport);
        writer.end_page();
        writer.close();
    }
    const std::unique_ptr<MuPdfDocument> board = MuPdfDocument::open(board_path, &document);
    // Keyed by the board's place: the same board drawn again replaces its earlier drawing.
    const QString key = QStringLiteral("board_%1_%2_%3_%4")
                            .arg(qRound(rect.left() * 10))
                            .arg(qRound(rect.top() * 10))
                            .arg(qRound(rect.right() * 10))
                            .arg(qRound(rect.bottom() * 10))
                            .replace(u'-', u'm');
    MuPdfPageCopier(document).overlay_page(*board, 0, page_index, key);
    reuse_book_fonts(document, page_index);
}

PageRedraw redraw_problem_book_page(std::unique_ptr<MuPdfDocument> &document, const QString &pdf_path, Connection &conn,
                                    const QString &schema, qint64 book_id, int page_number,
                                    const std::optional<QList<int>> &positions, const RedrawSaveSteps &steps,
                                    const QString &password) {
    if (page_number < 1 || page_number > document->page_count()) return PageRedraw::PageOutOfRange;
    if (!conn.is_postgresql()) return PageRedraw::NotPostgreSQL;
    if (!is_generated_problem_book(conn, schema, book_id)) return PageRedraw::NotGenerated;
    auto [snapshots, options] = load_problem_book_definition(conn, book_id, schema);
    std::map<qint64, ProblemSnapshot> problems;
    for (ProblemSnapshot &p : snapshots) problems.emplace(p.problem_id, std::move(p));
    const std::vector<SlotRow> rows = read_page_slot_rows(conn, schema, book_id, page_number, positions);
    if (conn.in_transaction()) conn.rollback(); // read only: nothing is held while drawing
    if (rows.empty()) return PageRedraw::NoSlots;
    if (draw_cards_over_page(*document, page_number - 1, rows, problems, options) == 0) return PageRedraw::NoSlots;
    return _save_locally_redrawn_document(document, pdf_path, steps, password) ? PageRedraw::Saved
                                                                               : PageRedraw::NotSaved;
}

} // namespace eklo::book::problem_pages
