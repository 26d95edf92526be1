#include "eklo_book/shell/new_book_host.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/error_text.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.book_editor"));
    return logger;
}

} // namespace

pdf_viewer::CreateBookCallback book_creation_host(QWidget *parent, NewBookTaken taken) {
    QPointer<QWidget> owner(parent);
    return [owner, taken = std::move(taken)](const QString &path, const std::optional<QString> &password) {
        BookEntry book;
        try {
            book = create_book_from_pdf(path, password);
            BookEditorSettings().set(QStringLiteral("last_book_id"), double(book.book_id));
        } catch (const std::exception &e) {
            log().error(
                QStringLiteral("[BOOK_EDITOR] Could not create a book for %1: %2").arg(path, core::error_text(e)));
            toolkit::dialogs().show_error(owner.data(), QStringLiteral("Create Eklo Book"),
                                          QStringLiteral("The book could not be created:\n") + core::error_text(e));
            return;
        }
        if (taken) taken(book);
    };
}

pdf_viewer::PDFViewerWindow *open_pdf_for_new_book(QWidget *parent, NewBookTaken taken) {
    const QString path = toolkit::dialogs().ask_open_file(
        parent, {QStringLiteral("Select the book's PDF"), {{"PDF files", "*.pdf"}, {"All files", "*"}}, {}, {}, {}});
    if (path.isEmpty()) return nullptr;
    auto *viewer = new pdf_viewer::PDFViewerWindow(parent, path, std::nullopt,
                                                   book_creation_host(parent, std::move(taken)));
    if (viewer->is_destroyed()) return nullptr;
    viewer->show();
    return viewer;
}

} // namespace eklo::book
