// The window's side of generated problem books: cards of a page drawn again into the open PDF,
// and the board-only redraw of an answer without a card.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/problem_pages/page_redraw.h"
#include "eklo_book/editor/viewer/book_viewer.h"

namespace eklo::book {

namespace {

// Hands the window's MuPDF document to `work` as the owning pointer the save may replace, and
// gives it back to the window whatever happens.
template <class Work>
auto with_mupdf_document(std::unique_ptr<PdfDocument> &doc, Work &&work) {
    std::unique_ptr<MuPdfDocument> owned(static_cast<MuPdfDocument *>(doc.release()));
    struct GiveBack {
        std::unique_ptr<PdfDocument> &doc;
        std::unique_ptr<MuPdfDocument> &owned;
        ~GiveBack() { doc = std::move(owned); }
    } give_back{doc, owned};
    return work(owned);
}

} // namespace

bool BookViewer::redraw_problem_book_page_from_database(std::optional<int> page_number,
                                                        const std::optional<QList<int>> &positions) {
    if (!doc || doc->backend() != PdfBackend::MuPDF || !book_id) return false;
    const int page = page_number.value_or(current_page_index + 1);
    if (page < 1 || page > doc->page_count()) return false;
    const qint64 id = *book_id;
    const problem_pages::PageRedraw outcome = with_mupdf_document(doc, [&](std::unique_ptr<MuPdfDocument> &owned) {
        return on_books_connection([] { return _viewer_open_books_connection(20.0); },
                                   [&](BooksConnection &books) {
                                       return problem_pages::redraw_problem_book_page(
                                           owned, pdf_path, *books.connection, _viewer_pg_schema(books.config), id,
                                           page, positions, {}, password.value_or(QString()));
                                   });
    });
    if (outcome == problem_pages::PageRedraw::NotGenerated) _non_generated_problem_book_id = id;
    if (outcome != problem_pages::PageRedraw::Saved) return false;
    if (page == current_page_index + 1) _render_page();
    return true;
}

std::optional<bool> BookViewer::redraw_problem_book_page_from_database(int page, const QList<int> &positions) {
    return redraw_problem_book_page_from_database(
        std::optional<int>(page), positions.isEmpty() ? std::nullopt : std::optional<QList<int>>(positions));
}

bool BookViewer::_redraw_answer_in_open_pdf(const QString &sgf, int variation_number, const QString &area, int width,
                                            int height, const QRectF &rect) {
    auto *document = dynamic_cast<MuPdfDocument *>(doc.get());
    if (!document) return false;
    problem_pages::draw_board_over_page(*document, current_page_index, sgf, variation_number, area, width, height,
                                        rect);
    if (document->can_save_incrementally()) document->save_incremental();
    _render_page();
    return true;
}

} // namespace eklo::book
