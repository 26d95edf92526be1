// Diagrams > "Prepare DGR SGF Files / JSON..." and "Directly Convert DGR and Replace Book Links..."
// (also the generator's Diagrams tab): the dialogs over ../slots/dgr_book_import.h with this
// window's book, PDF folder, page and settings.
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/dgr_import_dialogs.h"

#include "eklo_core/logging.h"

#include <QFileInfo>

namespace eklo::book {

// Runs the DGR preparation and import for the book open in this window, and opens the dialogs that
// start them. Each dialog gets a callback into the matching method here, which puts in the
// window's book and passes the request on to the free function of the same name.
DgrPrepareResult BookViewer::_prepare_dgr_sgf_files(const DgrPrepareRequest &request) {
    DgrPrepareRequest r = request;
    r.book_id = book_id;
    return eklo::book::_prepare_dgr_sgf_files(r);
}

DgrImportResult BookViewer::_import_dgr_diagrams_into_book(const DgrImportRequest &request) {
    DgrImportRequest r = request;
    // Replaces whatever book the request carried, in a copy, so the import goes to this window's
    // book as it is when the run starts.
    r.book_id = book_id;
    // The namespace is needed: the bare name would find this member function and call it again
    // without end.
    return eklo::book::_import_dgr_diagrams_into_book(r);
}

// With run_modal false the dialog is returned without being shown, and Qt deletes it once it is
// closed.
QDialog *BookViewer::_prepare_dgr_sgf_dialog(bool run_modal) {
    auto *dialog = new DgrPrepareDialog(
        this, *settings_manager, [this](const DgrPrepareRequest &r) { return _prepare_dgr_sgf_files(r); },
        pdf_path.isEmpty() ? QString() : QFileInfo(pdf_path).absolutePath());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (run_modal) dialog->exec();
    return dialog;
}

QDialog *BookViewer::_import_dgr_diagrams_dialog(bool run_modal) {
    auto *dialog = new DgrImportDialog(
        this, *settings_manager,
        [this](const DgrImportRequest &r) {
            DgrImportResult result = _import_dgr_diagrams_into_book(r);
            // The import is over by now, so a failed redraw is only logged and the dialog still
            // gets its result.
            try {
                if (doc) _render_page();
            } catch (const std::exception &e) {
                core::get_logger(QStringLiteral("eklo.book.editor.dgr_import"))
                    .debug(QStringLiteral("[DGR_BOOK_IMPORT] Page refresh skipped: ") + QString::fromUtf8(e.what()));
            }
            return result;
        },
        pdf_path.isEmpty() ? QString() : QFileInfo(pdf_path).absolutePath(), current_page_index + 1);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (run_modal) dialog->exec();
    return dialog;
}

} // namespace eklo::book
