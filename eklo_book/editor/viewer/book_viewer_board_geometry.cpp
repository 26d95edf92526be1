// BookViewer's board geometry window: its page renders at 3×, the document's vector lines through
// MuPDF, the manual frames of a page and the Lab as the window's host.
#include "eklo_book/editor/recognition/board_geometry_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_recognition/geometry_calibration.h"
#include "eklo_recognition/pdf_vector_geometry.h"
#include "eklo_recognition/windows/recognition_lab.h"

#include <QFileInfo>

namespace eklo::book {

// Keeps a single window: while one exists it is brought to the front. Otherwise a host of
// callbacks into this viewer is built and given to a new dialog, whose parent is the viewer.
void BookViewer::_open_board_geometry() {
    if (_board_geometry_window) {
        _board_geometry_window->show();
        _board_geometry_window->raise();
        _board_geometry_window->activateWindow();
        return;
    }
    try {
        BoardGeometryHost host;
        host.main_window = this;
        host.book_id = book_id;
        // Answered at the time of the call, so a document opened or closed later is taken into
        // account; without one the count is 0.
        host.page_count = [this] { return doc ? _doc_page_count() : 0; };
        host.current_page = [this] { return current_page_index + 1; };
        host.goto_page = [this](int page) { _goto_page(page); };
        host.render_page_bgr = [this](int page) {
            return _render_page_bgr_for_recognition(page, BOARD_GEOMETRY_SCALE);
        };
        // Left unset for another backend or without a document, since the vector lines are read
        // from a MuPDF document.
        if (doc && backend == PdfBackend::MuPDF) {
            host.vector_geometry = [this](int page, const QRectF &box,
                                          const QString &sgf) -> std::optional<recognition::GeometryResult> {
                // Called before detection_page_ is used, with its result dropped; the next line
                // dereferences that member.
                diagram_detection();
                const recognition::PdfDocument *document = detection_page_->mupdf_document();
                // The host counts pages from 1 and the document from 0, so page 1 is read as index
                // 0 and anything outside 1 to the page count gives no result.
                if (!document || page < 1 || page > document->page_count()) return std::nullopt;
                const recognition::PdfPage pdf_page = document->page(page - 1);
                // Takes the same scale as render_page_bgr above; the two must change together for
                // lines and rendered page to match.
                return recognition::vector_board_geometry(pdf_page, box, sgf, BOARD_GEOMETRY_SCALE);
            };
        }
        host.open_markup_editor_at_page = [this](int page) { _open_markup_editor_at_page(page); };
        // The window pointer is read after the opening call, so a Lab created by that call is the
        // one returned.
        host.open_lab = [this](const QList<RecognitionItem> &items) -> recognition::RecognitionLab * {
            _open_diagrams_in_recognition_lab(items);
            return _recognition_lab_window.data();
        };
        if (book_id) host.profile_path = recognition::profile_path(QVariant(*book_id), pdf_path);
        auto *window = new BoardGeometryDialog(std::move(host), this);
        _board_geometry_window = window;
        window->show();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Board geometry"), QString::fromUtf8(e.what()));
    }
}

} // namespace eklo::book
