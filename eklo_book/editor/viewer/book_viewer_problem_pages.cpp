// The window's side of generated problem books: cards of a page drawn again into the open PDF,
// and the board-only redraw of an answer without a card.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/problem_pages/answer_slot_restore.h"
#include "eklo_book/editor/problem_pages/book_printing.h"
#include "eklo_book/editor/problem_pages/page_redraw.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/problem_book/problem_book_rebuild.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/concurrency/worker.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QFileInfo>

namespace eklo::book {

namespace {

// Hands the window's MuPDF document to `work` as the owning pointer the save may replace, and
// gives it back to the window whatever happens.
template <class Work>
auto with_mupdf_document(std::unique_ptr<PdfDocument> &doc, Work &&work) {
    // The cast is unchecked, so each caller must first make sure that the open document is a MuPDF
    // one. From here until the function ends the window's `doc` is null, and code run by `work`
    // has to use `owned` instead.
    std::unique_ptr<MuPdfDocument> owned(static_cast<MuPdfDocument *>(doc.release()));
    // The destructor runs on a normal return and on an exception alike. `give_back` is declared
    // after `owned`, so it is destroyed first, while `owned` still holds the document, whether
    // that is the one taken or one that `work` put in its place.
    struct GiveBack {
        std::unique_ptr<PdfDocument> &doc;
        std::unique_ptr<MuPdfDocument> &owned;
        ~GiveBack() { doc = std::move(owned); }
    } give_back{doc, owned};
    return work(owned);
}

// The logger is made on the first call and then reused, which keeps it out of static
// initialisation.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

} // namespace

// Restores an answer slot on the shown page in the database, then brings the window up to date:
// the page is drawn again, an open text window follows, and the input form opens for the restored
// diagram and variation. An error in the restore stops everything after it.
void BookViewer::_add_diagram_to_current_page() {
    if (!book_id) return;
    const qint64 id = *book_id;
    const int page = current_page_index + 1;
    std::optional<problem_pages::RestoredSlot> restored;
    try {
        restored = on_books_connection(
            [] { return _viewer_open_books_connection(20.0); },
            [&](BooksConnection &books) {
                // The restore asks for the position through the callback, so the books connection
                // stays open while the question is on screen. The callback needs at least one free
                // position, since the first is the suggested answer. With 3 and 5 free out of 6,
                // it lists "3, 5", suggests 3 and takes numbers from 1 to 6.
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
    // An empty result without an exception means that no slot was restored, so there is nothing to
    // refresh or open.
    if (!restored) return;
    _render_page();
    if (auto *text = qobject_cast<BookTextWindow *>(book_text_window.data()); text && !text->is_destroyed()) {
        // The text window is only a companion view: if its update fails, the exception is dropped
        // and the input form below still opens.
        try {
            text->update_for_page(id, restored->page_number);
        } catch (const std::exception &) {
        }
    }
    _open_input_problems_for_diagram(restored->diagram_id, restored->variation, false);
}

// Draws cards of one page again from the database and returns true only when the result was saved.
// No document, another back end, no saved book or a page outside the document gives false.
// Exceptions from the connection or the redraw are not caught here and reach the caller after the
// document has been given back.
bool BookViewer::redraw_problem_book_page_from_database(std::optional<int> page_number,
                                                        const std::optional<QList<int>> &positions) {
    if (!doc || doc->backend() != PdfBackend::MuPDF || !book_id) return false;
    // Page numbers count from 1 here, so without an argument index 4 means page 5.
    const int page = page_number.value_or(current_page_index + 1);
    if (page < 1 || page > doc->page_count()) return false;
    const qint64 id = *book_id;
    // The page count has to be checked before this call, because `doc` is empty while the redraw
    // holds the document. `owned` goes in by reference, so a document put in its place during the
    // save is the one the window gets back.
    const problem_pages::PageRedraw outcome = with_mupdf_document(doc, [&](std::unique_ptr<MuPdfDocument> &owned) {
        return on_books_connection([] { return _viewer_open_books_connection(20.0); },
                                   [&](BooksConnection &books) {
                                       return problem_pages::redraw_problem_book_page(
                                           owned, pdf_path, *books.connection, _viewer_pg_schema(books.config), id,
                                           page, positions, {}, password.value_or(QString()));
                                   });
    });
    // The book is remembered as not generated, and rebuild_problem_book_from_saved_edits then
    // refuses it without starting a run.
    if (outcome == problem_pages::PageRedraw::NotGenerated) _non_generated_problem_book_id = id;
    if (outcome != problem_pages::PageRedraw::Saved) return false;
    // Only the page on screen needs drawing; another page was changed in the document and is not
    // visible now.
    if (page == current_page_index + 1) _render_page();
    return true;
}

// Adapts plain arguments to the overload above. An empty list is passed on as "no positions given"
// rather than as a list with nothing in it, and the returned optional always holds a value.
std::optional<bool> BookViewer::redraw_problem_book_page_from_database(int page, const QList<int> &positions) {
    return redraw_problem_book_page_from_database(
        std::optional<int>(page), positions.isEmpty() ? std::nullopt : std::optional<QList<int>>(positions));
}

namespace {

const QString KEPT_IN_MEMORY = QStringLiteral(
    "This PDF had to be repaired when it was opened, so it is not written over: the redrawn answer is shown in "
    "the open document only and disappears when the book is opened again. Update the problem book PDF to keep "
    "it.");

} // namespace

// Draws the board into the open document and then saves it, in one hold of the document so that
// the save sees the drawing. `page_index` counts from 0. The back end is not tested here, so
// callers must do that first.
BoardRedrawSave BookViewer::_draw_and_save_board(int page_index, const QString &sgf, int variation_number,
                                                 const QString &area, int width, int height, const QRectF &rect) {
    const BoardRedrawSave saved = with_mupdf_document(doc, [&](std::unique_ptr<MuPdfDocument> &owned) {
        problem_pages::draw_board_over_page(*owned, page_index, sgf, variation_number, area, width, height, rect);
        return _save_board_redraw(owned, pdf_path, {}, password.value_or(QString()));
    });
    // Only the in-memory case is announced here. NotSaved is left to the callers: one returns
    // false for it, the other throws.
    if (saved == BoardRedrawSave::KeptInMemory)
        toolkit::dialogs().show_auto_close(this, toolkit::MessageKind::Warning, QStringLiteral("Answer / Board Area"),
                                           KEPT_IN_MEMORY, 3);
    return saved;
}

// Redraws an answer on the shown page. A board kept only in memory also counts as success, so true
// does not prove that the file on disk has changed.
bool BookViewer::_redraw_answer_in_open_pdf(const QString &sgf, int variation_number, const QString &area, int width,
                                            int height, const QRectF &rect) {
    // The cast gives null both for a missing document and for another back end, so one test covers
    // the two and meets the condition of with_mupdf_document.
    if (!dynamic_cast<MuPdfDocument *>(doc.get())) return false;
    // Saved as every redraw is, through a verified copy: the open document does not follow an
    // incremental save of its own, so a second one damaged the file. A repaired file is not rewritten.
    const BoardRedrawSave saved = _draw_and_save_board(current_page_index, sgf, variation_number, area, width, height,
                                                       rect);
    // The page is drawn whatever the save answered, since a board kept in memory can be seen only
    // through the open document.
    _render_page();
    return saved != BoardRedrawSave::NotSaved;
}

// Does the same for any page index, but reports failure by throwing. It does not draw the page on
// screen, so a caller that changed the visible page has to do that itself.
void BookViewer::_replace_answer_image_in_pdf(int page_index, const QString &sgf, int variation_number,
                                              const QString &area, int width, int height, const QRectF &rect) {
    if (!doc || doc->backend() != PdfBackend::MuPDF)
        throw core::RuntimeError(QStringLiteral("The open book does not use the editable MuPDF back end."));
    if (_draw_and_save_board(page_index, sgf, variation_number, area, width, height, rect) == BoardRedrawSave::NotSaved)
        throw core::RuntimeError(
            QStringLiteral("The redrawn PDF could not replace the file; the file was left as it was."));
}

} // namespace eklo::book

namespace eklo::book {

namespace {

// Starts as Failed, so a run that throws only has to record its error. The exception pointer
// carries an exception of any type from the worker to the window's thread.
struct RebuildRun {
    problem_pages::BookRebuildQueue::Outcome outcome = problem_pages::BookRebuildQueue::Outcome::Failed;
    std::optional<problem_pages::RebuiltPdf> pdf;
    std::exception_ptr error;
};

} // namespace

// Switches the window to another PDF file. The new document is opened and unlocked in a local
// variable first, so a missing file or a refused password leaves the window's current document
// untouched.
void BookViewer::_show_rebuilt_pdf(const QString &path, int page_index) {
    std::unique_ptr<MuPdfDocument> opened = MuPdfDocument::open(path);
    // The password already known to the window is tried; when there is none, an empty one is.
    if (opened->needs_password() && !opened->authenticate(password.value_or(QString())))
        throw core::RuntimeError(QStringLiteral("Failed to open PDF: password is missing or incorrect."));
    // This releases the previous document. Back end and path are set right after it so that all
    // three describe the same file before anything is drawn.
    doc = std::move(opened);
    backend = PdfBackend::MuPDF;
    pdf_path = path;
    // Must follow the assignment of `doc`, as the limit is the page count of the new document.
    // Index 11 in an 8-page file becomes 7, and a file without pages gives 0 rather than -1.
    current_page_index = std::max(0, std::min(page_index, _doc_page_count() - 1));
    _remember_current_book();
    _render_page();
}

// True means that the request was taken, not that a PDF exists yet; the result is delivered later
// through the queue. A run is started only when request() asks for one. A book already found not
// to be generated is refused.
bool BookViewer::rebuild_problem_book_from_saved_edits(problem_pages::RebuildCallback on_complete) {
    if (!book_id || _non_generated_problem_book_id == book_id) return false;
    if (_problem_book_rebuild.request(std::move(on_complete))) _start_problem_book_rebuild_run();
    return true;
}

// Runs one rebuild in a worker and hands its outcome to the queue. It is also called from its own
// completion handler, when the book may have been closed in the meantime, so `book_id` is tested
// again.
void BookViewer::_start_problem_book_rebuild_run() {
    if (!book_id) {
        // The queue is told about this end too, as it is after a normal run; otherwise the request
        // would be left without an outcome.
        _problem_book_rebuild.complete(problem_pages::BookRebuildQueue::Outcome::Failed, std::nullopt,
                                       std::make_exception_ptr(core::ValueError(QStringLiteral("No book is open."))));
        return;
    }
    const qint64 id = *book_id;
    const QString folder = QFileInfo(pdf_path).absolutePath();
    // Fetched before the worker starts and handed to the regeneration, which can use it to give
    // way to a newer request. That case comes back as ProblemBookRebuildSuperseded.
    const std::function<bool()> store = _problem_book_rebuild.store_test();
    // The worker function captures values only, so changing pages or books in the window does not
    // affect a run under way.
    core::run_in_worker(
        this,
        [id, folder, store] {
            RebuildRun run;
            try {
                on_books_connection(
                    [] { return _viewer_open_books_connection(30.0); },
                    [&](BooksConnection &books) {
                        if (!books.connection->is_postgresql())
                            throw core::ValueError(
                                QStringLiteral("Automatic PDF rebuilding is available for PostgreSQL problem books."));
                        const QString schema = _viewer_pg_schema(books.config);
                        // The options are read from the database inside the worker, so edits saved
                        // before this point are included. The problems returned with them are not
                        // needed here.
                        auto options = problem_book::load_problem_book_definition(*books.connection, id, schema).second;
                        // Ends the reading transaction before the regeneration uses the same
                        // connection.
                        books.connection->rollback();
                        // Replaces the stored output folder with that of the PDF which was open
                        // when the run started.
                        options.output_dir = folder;
                        const problem_book::BookBuildResult built = problem_book::regenerate_problem_book_in_database(
                            *books.connection, id, options, schema, store);
                        run.pdf = problem_pages::RebuiltPdf{built.pdf.path, built.pdf.page_count};
                        // Set as the last step, so an exception anywhere before it leaves the
                        // outcome at Failed.
                        run.outcome = problem_pages::BookRebuildQueue::Outcome::Stored;
                    });
            } catch (const problem_book::ProblemBookRebuildSuperseded &) {
                // Giving way to a newer request is not an error, so `error` stays empty. This
                // handler has to stand before the catch-all, which would otherwise take the
                // exception.
                run.outcome = problem_pages::BookRebuildQueue::Outcome::Superseded;
            } catch (...) {
                run.error = std::current_exception();
            }
            return run;
        },
        [this](RebuildRun run) {
            if (run.outcome == problem_pages::BookRebuildQueue::Outcome::Stored) {
                try {
                    // The page index is read when the run ends, so the reader stays on the page
                    // reached meanwhile; a shorter book moves it to the last page.
                    _show_rebuilt_pdf(run.pdf->path, current_page_index);
                } catch (...) {
                    // The book was rebuilt but cannot be shown, and that counts as Failed.
                    // `run.pdf` stays filled, so a Failed outcome may still carry a path.
                    run.outcome = problem_pages::BookRebuildQueue::Outcome::Failed;
                    run.error = std::current_exception();
                }
            }
            // Called after the new document is in place, so completion callbacks find the window
            // already showing it. The function passed last logs an exception from a callback.
            const bool again = _problem_book_rebuild.complete(
                run.outcome, run.pdf, run.error, [](const std::exception &e) {
                    log().error(QStringLiteral("[PROBLEM_BOOK] PDF rebuild callback failed: %1").arg(e.what()));
                });
            // The next run starts only from here, after the current one has been completed.
            if (again) _start_problem_book_rebuild_run();
        },
        [](const core::Error &) {});
}

// Remembers the booklet together with the PDF it was made from; _print_book_pdf uses the pair to
// decide whether the booklet may be printed. Without a saved book nothing is written to the
// database. An exception from the database reaches the caller with both paths already set.
void BookViewer::_record_created_booklet(const QString &path, const QJsonObject &parameters) {
    _last_print_pdf_path = QFileInfo(path).absoluteFilePath();
    _last_print_source_path = pdf_path.isEmpty() ? QString() : QFileInfo(pdf_path).absoluteFilePath();
    if (!book_id) return;
    const qint64 id = *book_id;
    on_books_connection([&](BooksConnection &books) {
        problem_pages::record_created_booklet(*books.connection, _viewer_pg_schema(books.config), id, path, parameters);
    });
}

// Chooses the file to print, asks for confirmation and prints in a worker. The last booklet is
// preferred; otherwise the open PDF is used, but only if its first page is A4.
void BookViewer::_print_book_pdf() {
    const QString title = QStringLiteral("Print Book");
    const QString current = pdf_path.isEmpty() ? QString() : QFileInfo(pdf_path).absoluteFilePath();
    QString target;
    // The booklet is reused only while it still exists on disk and belongs to the PDF open now.
    // Both source paths are made absolute in the same way, so they can be compared as text.
    if (!_last_print_pdf_path.isEmpty() && QFileInfo::exists(_last_print_pdf_path) &&
        _last_print_source_path == current) {
        target = _last_print_pdf_path;
    } else {
        if (current.isEmpty() || !QFileInfo(current).isFile()) {
            toolkit::dialogs().show_warning(this, title, QStringLiteral("Open a PDF book first."));
            return;
        }
        std::optional<QString> format;
        try {
            // The file is opened a second time just to measure its first page, so the window's own
            // document is not used.
            const std::unique_ptr<MuPdfDocument> opened = MuPdfDocument::open(current);
            if (opened->page_count() > 0) {
                const QSizeF size = opened->page_rect(0).size();
                format = problem_pages::detect_iso_page_format(size.width(), size.height());
            }
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(this, title, QString::fromUtf8(e.what()));
            return;
        }
        // An empty optional differs from any string, so a file without pages or with an
        // unrecognised size takes this branch as well.
        if (format != QStringLiteral("A4")) {
            // Either answer ends this call. After the booklet is made nothing is printed until the
            // command is used again.
            if (toolkit::dialogs().ask_yes_no(
                    this, title,
                    QStringLiteral("This book must first be imposed on A4 sheets. Generate the print PDF now?"),
                    toolkit::DefaultAnswer::Yes))
                _create_booklet();
            return;
        }
        target = current;
    }
    if (!toolkit::dialogs().ask_yes_no(this, title,
                                       QStringLiteral("Send this PDF to the default printer?\n\n") + target,
                                       toolkit::DefaultAnswer::Yes))
        return;
    // lpr fails at once without a print server: its exit is waited for off this thread and only
    // a job it accepted is reported as sent.
    const QString program = print_program;
    // The path and program name are copied into the worker function, which therefore does not read
    // the window.
    core::run_in_worker(
        this, [target, program] { return problem_pages::send_to_default_printer(target, 30, program); },
        [this, title](const problem_pages::PrintOutcome &outcome) {
            if (outcome.sent)
                toolkit::dialogs().show_info(this, title,
                                             QStringLiteral("The print job was sent to the default printer."));
            else
                toolkit::dialogs().show_error(
                    this, title,
                    QStringLiteral("Could not start printing. The system PDF application must support printing.\n\n") +
                        outcome.error);
        },
        [](const core::Error &) {});
}

} // namespace eklo::book
