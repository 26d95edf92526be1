#pragma once
// Saving a PDF that was redrawn in memory back to its file, so that the file is either fully
// replaced by a verified copy or left as it was.
#include "eklo_book/editor/pdf/pdf_document.h"

#include <functional>
#include <memory>

namespace eklo::book {

// Points where a test makes a step fail.
struct RedrawSaveSteps {
    std::function<void(const QString &temp, const QString &target)> rename; // default: atomic rename
    std::function<bool(const QString &path)> remove;                        // default: QFile::remove
    std::function<void(const QString &temp)> after_full_save;               // default: nothing
};

// Writes a full copy beside the PDF as every stored file is written ("<pdf>.tmp", synced; unused
// objects, such as the overlays a redraw replaced, dropped), checks its page count (ValueError "The
// locally redrawn PDF has an unexpected page count: <new> instead of <old>."), and renames it over the
// PDF, the folder synced after the rename. A failed rename gives the unchanged PDF opened again and
// saved = false. The copy never stays behind (a failed removal is logged). Failures of the full save
// or of the check reach the caller with the document still open and unchanged on disk. `document` is
// replaced by the one to go on with; the result says whether the file now holds the change.
// password: what opened the document, for reopening.
bool _save_locally_redrawn_document(std::unique_ptr<MuPdfDocument> &document, const QString &pdf_path,
                                    const RedrawSaveSteps &steps = {}, const QString &password = {});

} // namespace eklo::book
