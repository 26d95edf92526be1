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

enum class BoardRedrawSave {
    Saved,        // the file holds the change
    NotSaved,     // the copy could not replace the file: the document is the unchanged file again
    KeptInMemory, // the file was left as it was; the open document holds the change until closed
};
// The save of a board-only redraw: a document MuPDF had to repair on opening keeps the change in the
// open document only, as one that cannot be saved in place would (its file is not rewritten: what
// MuPDF could not rebuild but another reader can would be lost); any other goes through
// _save_locally_redrawn_document.
BoardRedrawSave _save_board_redraw(std::unique_ptr<MuPdfDocument> &document, const QString &pdf_path,
                                   const RedrawSaveSteps &steps = {}, const QString &password = {});

} // namespace eklo::book
