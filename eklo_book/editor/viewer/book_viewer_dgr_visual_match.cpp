// The main window's side of the visual match window: its book, pages and placements.
#include "eklo_book/data/placements.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_match_dialog.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/toolkit/dialogs.h"

namespace eklo::book {

// Opens the visual match window over this window's book, after a warning and a null return when no
// book is open. The record it works over is filled by a separate method, which the generator's DGR
// workflow also uses, and carries callbacks for rendering, placements and page turns.
QWidget *BookViewer::open_dgr_visual_match() {
    if (!book_id) {
        toolkit::dialogs().show_message(this, toolkit::MessageKind::Warning, QStringLiteral("DGR Visual Match"),
                                        QStringLiteral("Open a book first."));
        return nullptr;
    }
    editor::VisualMatchViewer viewer;
    _fill_visual_match_viewer(viewer);
    return editor::open_dgr_visual_match(viewer, _dgr_visual_match_dialog);
}

// Needs book_id set, as it is dereferenced; callers test it first. Page count and current page are
// values of this moment, the page counted from 1.
void BookViewer::_fill_visual_match_viewer(editor::VisualMatchViewer &viewer) {
    viewer.window = this;
    viewer.book_id = *book_id;
    viewer.page_count = _doc_page_count();
    viewer.current_page = current_page_index + 1;
    viewer.render_page_bgr = [this](int page) { return _render_page_bgr_for_recognition(page, 3.0); };
    // Copied so that placements keep coming from this book even if the window later holds another.
    const qint64 book = *book_id;
    viewer.placements = [book](int page) { return load_placements(book, page, page, false); };
    viewer.goto_page = [this](int page) { _goto_page(page); };
    // Worked out at each call: the path of the open MuPDF document if it has one, otherwise the
    // window's own path.
    viewer.pdf_source_name = [this] {
        if (const auto *mupdf = dynamic_cast<const MuPdfDocument *>(doc.get()); mupdf && !mupdf->path().isEmpty())
            return mupdf->path();
        return pdf_path;
    };
}

} // namespace eklo::book
