// The window's side of generated problem books: cards of a page drawn again into the open PDF,
// and the board-only redraw of an answer without a card.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/problem_pages/answer_slot_restore.h"
#include "eklo_book/editor/problem_pages/page_redraw.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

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

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

} // namespace

void BookViewer::_add_diagram_to_current_page() {
    if (!book_id) return;
    const qint64 id = *book_id;
    const int page = current_page_index + 1;
    std::optional<problem_pages::RestoredSlot> restored;
    try {
        restored = on_books_connection(
            [] { return _viewer_open_books_connection(20.0); },
            [&](BooksConnection &books) {
                return problem_pages::restore_answer_slot(
                    *books.connection, _viewer_pg_schema(books.config), id, page,
                    [this](const QList<int> &free, int capacity) {
                        QStringList names;
                        for (const int p : free) names << QString::number(p);
                        return toolkit::dialogs().ask_integer(
                            this, QStringLiteral("Add Diagram"),
                            QStringLiteral("Free positions: %1\nEnter the position number:").arg(names.join(", ")),
                            free.first(), 1, capacity);
                    });
            });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[ADD_DIAGRAM] %1").arg(QString::fromUtf8(e.what())));
        toolkit::dialogs().show_error(this, QStringLiteral("Add Diagram"), QString::fromUtf8(e.what()));
        return;
    }
    if (!restored) return;
    _render_page();
    if (auto *text = qobject_cast<BookTextWindow *>(book_text_window.data()); text && !text->is_destroyed()) {
        try {
            text->update_for_page(id, restored->page_number);
        } catch (const std::exception &) {
        }
    }
    _open_input_problems_for_diagram(restored->diagram_id, restored->variation, false);
}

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
