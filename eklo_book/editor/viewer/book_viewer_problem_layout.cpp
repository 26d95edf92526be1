// Tools > "Problem Book Layout...": the layout dialog of a generated problem book and the rebuild
// it starts; its layout-plan buttons run problem_book_layout_plans.h over the loaded problems.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/problem_book_layout_dialog.h"
#include "eklo_book/editor/viewer/problem_book_layout_plans.h"
#include "eklo_book/problem_book/problem_book_cards.h"
#include "eklo_book/problem_book/problem_book_rebuild.h"
#include "eklo_core/concurrency/worker.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QFileInfo>
#include <QPointer>

namespace eklo::book {

namespace {

const QString TITLE = QStringLiteral("Problem Book Layout");

// Carries the worker's result to the window's thread. `built` is filled only when the rebuild
// returned normally; otherwise `error` holds the exception's text, so the completion handler only
// has to test `built`.
struct LayoutRebuild {
    std::optional<problem_book::BookBuildResult> built;
    QString error;
};

} // namespace

// Works in three stages: the book's definition is read on this thread, the dialog is built around
// it with a rebuild callback, and the layout plans are attached before the dialog is shown. A
// failure to load is reported here and no dialog appears.
void BookViewer::_edit_problem_book_layout() {
    if (!book_id) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("Open a saved book first."));
        return;
    }
    const qint64 id = *book_id;
    problem_book::ProblemBookOptions options;
    std::vector<problem_book::ProblemSnapshot> problems;
    try {
        // The lambda's own `problems` hides the outer one. The outer pair is assigned only after
        // the lambda has returned, so an exception leaves both outer variables as they were.
        std::tie(problems, options) = on_books_connection([&](BooksConnection &books) {
            if (!books.connection->is_postgresql())
                throw core::ValueError(
                    QStringLiteral("Problem Book rebuilding is currently available for PostgreSQL books."));
            auto [problems, loaded] = problem_book::load_problem_book_definition(*books.connection, id,
                                                                                 _viewer_pg_schema(books.config));
            // Both results are already held as values, so the transaction used for reading can end
            // here instead of staying open on the connection.
            books.connection->rollback();
            // A text of spaces only counts as missing, because it trims to an empty string. The
            // default is made from the loaded problems and options, so this must come before both
            // are moved out.
            if (!loaded.book_info_text || loaded.book_info_text->trimmed().isEmpty())
                loaded.book_info_text = problem_book::default_book_info_text(problems, loaded);
            // Names from a structured binding are not moved implicitly, so without std::move both
            // would be copied into the pair.
            return std::pair(std::move(problems), std::move(loaded));
        });
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
        return;
    }
    const QString folder = QFileInfo(pdf_path).absolutePath();
    auto *dialog = new ProblemBookLayoutDialog(
        this, id, std::move(options), folder, [this](ProblemBookLayoutDialog &d) {
            // The completion handler may run after the dialog is gone. It must not keep `d`; the
            // guarded pointer turns null when the dialog is destroyed, and each use below tests
            // it.
            QPointer<ProblemBookLayoutDialog> shown(&d);
            const qint64 book = d.book_id;
            // The worker gets a copy: the dialog may be closed, or its options applied again, meanwhile.
            const problem_book::ProblemBookOptions edited = d.options;
            // The first function works on copied values only and touches neither window nor
            // dialog. The second receives its result and does everything that changes the window.
            // The returned handle is kept in a member of the window.
            _problem_book_layout_rebuild = core::run_in_worker(
                this,
                [book, edited] {
                    LayoutRebuild run;
                    try {
                        run.built = on_books_connection([] { return _viewer_open_books_connection(30.0); },
                                                        [&](BooksConnection &books) {
                                                            return problem_book::regenerate_problem_book_in_database(
                                                                *books.connection, book, edited,
                                                                _viewer_pg_schema(books.config));
                                                        });
                    } catch (const std::exception &e) {
                        run.error = QString::fromUtf8(e.what());
                    }
                    return run;
                },
                [this, shown, book](LayoutRebuild run) {
                    // A dialog that is still open shows the error itself. If it was closed
                    // meanwhile, a message box takes over, so the failure is still reported.
                    if (!run.built) {
                        if (shown) shown->rebuild_failed(run.error);
                        else
                            toolkit::dialogs().show_error(this, TITLE, QStringLiteral("Rebuild failed:\n") + run.error);
                        return;
                    }
                    try {
                        // Index 0 shows the rebuilt book from its first page. When the new file
                        // cannot be opened or its password is refused, _show_rebuilt_pdf throws
                        // before it replaces the old document.
                        _show_rebuilt_pdf(run.built->pdf.path, 0);
                        fit_page();
                    } catch (const std::exception &e) {
                        // The rebuild itself has succeeded by now, so the message says so, and the
                        // return leaves the dialog open.
                        toolkit::dialogs().show_error(this, TITLE,
                                                      QStringLiteral("PDF was rebuilt but could not be reopened:\n") +
                                                          QString::fromUtf8(e.what()));
                        return;
                    }
                    // The dialog goes away only after the new PDF is on screen; the earlier
                    // returns leave it alone.
                    if (shown) shown->destroy_window();
                    // The path is filled in last, so a "%2" inside a file name is not mistaken for
                    // a placeholder.
                    toolkit::dialogs().show_info(this, TITLE,
                                                 QStringLiteral("Book #%1 rebuilt.\nPages: %2\nPDF: %3")
                                                     .arg(book)
                                                     .arg(run.built->pdf.page_count)
                                                     .arg(run.built->pdf.path));
                },
                [](const core::Error &) {});
        });
    // This is the last use of `problems`, which is moved into the plans. The host functions ask
    // the window at each call, so they see the path and document of a later rebuild, while
    // `folder` above is fixed when the dialog is created.
    dialog->set_layout_plans(std::make_shared<ProblemBookLayoutPlans>(
        *dialog, std::move(problems),
        ProblemBookLayoutPlans::Host{
            .pdf_path = [this] { return pdf_path; },
            .page_size = [this](int page_number) -> std::optional<std::pair<double, double>> {
                // Callers count pages from 1 and the document from 0. With 10 pages, 1 to 10 are
                // accepted and page 10 reads index 9; page 0, page 11 or a closed document gives
                // no size.
                if (!doc || page_number < 1 || page_number > _doc_page_count()) return std::nullopt;
                const QSizeF size = doc->page_size(page_number - 1);
                return std::pair(size.width(), size.height());
            },
            .show_published_pdf = [this](const QString &path) { _show_rebuilt_pdf(path, current_page_index); },
        }));
    dialog->show_modal();
}

} // namespace eklo::book
