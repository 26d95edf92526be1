#include "eklo_book/editor/pdf/redrawn_document.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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
    QTemporaryFile temp_file(pdf.absoluteDir().filePath(QStringLiteral(".") + pdf.completeBaseName() +
                                                        QStringLiteral("_redraw_XXXXXX.pdf")));
    temp_file.setAutoRemove(false);
    if (!temp_file.open())
        throw core::OSError(QStringLiteral("Cannot create a temporary file beside ") + pdf.filePath() +
                            QStringLiteral(": ") + temp_file.errorString());
    const QString temp = temp_file.fileName();
    temp_file.close();

    struct CleanUp {
        const QString &temp;
        const RedrawSaveSteps &steps;
        ~CleanUp() {
            if (!QFileInfo::exists(temp)) return;
            const bool removed = steps.remove ? steps.remove(temp) : QFile::remove(temp);
            if (!removed) log().warning(QStringLiteral("Could not remove temporary redraw PDF: ") + temp);
        }
    } clean_up{temp, steps};

    const int old_count = document->page_count();
    document->save_full(temp);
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
        else core::replace_file(temp, pdf.filePath(), 1, 0.0);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not replace %1 with the redrawn copy: %2")
                          .arg(pdf.filePath(), QString::fromUtf8(e.what())));
        document = reopen(pdf.filePath(), password);
        return false;
    }
    document = reopen(pdf.filePath(), password);
    return true;
}

} // namespace eklo::book
