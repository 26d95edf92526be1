#include "eklo_book/editor/pdf/redrawn_document.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QFile>
#include <QFileInfo>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

std::unique_ptr<MuPdfDocument> reopen(const QString &path, const QString &password) {
    std::unique_ptr<MuPdfDocument> doc = MuPdfDocument::open(path);
    if (doc->needs_password() && !password.isEmpty()) doc->authenticate(password);
    return doc;
}

} // namespace

bool _save_locally_redrawn_document(std::unique_ptr<MuPdfDocument> &document, const QString &pdf_path,
                                    const RedrawSaveSteps &steps, const QString &password) {
    if (!document) throw core::ValueError(QStringLiteral("No document to save"));
    // Always a verified full copy, never an append in place: MuPDF's document does not follow its own
    // incremental save, so a second one wrote a cross-reference chain no reader could follow; an
    // append interrupted half way damaged the only copy; and every append kept the overlays and fonts
    // it replaced, so each redraw grew the book by a whole redraw.

    const QFileInfo pdf(QFileInfo(pdf_path).absoluteFilePath());
    const int old_count = document->page_count();
    // The copy is written as every stored file is, synced under "<pdf>.tmp" and renamed with its folder
    // synced after it: this runs after every redraw, and a power loss must leave the old book or
    // the new one, never an empty or cut file in the book's place.
    const QString temp = core::write_temp_beside(pdf.filePath(), document->full_copy());

    struct CleanUp {
        const QString &temp;
        const RedrawSaveSteps &steps;
        ~CleanUp() {
            if (!QFileInfo::exists(temp)) return;
            const bool removed = steps.remove ? steps.remove(temp) : QFile::remove(temp);
            if (!removed) log().warning(QStringLiteral("Could not remove temporary redraw PDF: ") + temp);
        }
    } clean_up{temp, steps};

    if (steps.after_full_save) steps.after_full_save(temp);
    {
        std::unique_ptr<MuPdfDocument> copy = reopen(temp, password);
        const int new_count = copy->page_count();
        if (new_count != old_count)
            throw core::ValueError(
                QStringLiteral("The locally redrawn PDF has an unexpected page count: %1 instead of %2.")
                    .arg(new_count)
                    .arg(old_count));
    }
    document.reset();
    try {
        if (steps.rename) steps.rename(temp, pdf.filePath());
        else core::commit_temp_file(temp, pdf.filePath());
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not replace %1 with the redrawn copy: %2")
                          .arg(pdf.filePath(), QString::fromUtf8(e.what())));
        document = reopen(pdf.filePath(), password);
        return false;
    }
    document = reopen(pdf.filePath(), password);
    return true;
}

BoardRedrawSave _save_board_redraw(std::unique_ptr<MuPdfDocument> &document, const QString &pdf_path,
                                   const RedrawSaveSteps &steps, const QString &password) {
    if (!document) throw core::ValueError(QStringLiteral("No document to save"));
    if (document->was_repaired()) {
        log().warning(QStringLiteral("%1 had to be repaired when it was opened: the redrawn board stays in the open "
                                     "document only and the file is left as it was.")
                          .arg(pdf_path));
        return BoardRedrawSave::KeptInMemory;
    }
    return _save_locally_redrawn_document(document, pdf_path, steps, password) ? BoardRedrawSave::Saved
                                                                               : BoardRedrawSave::NotSaved;
}

} // namespace eklo::book
