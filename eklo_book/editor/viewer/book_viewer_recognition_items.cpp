// BookViewer's diagram extraction for recognition: its stored links, shown boxes, settings and
// renderer as the page source of recognition_items.h.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/pdf/pdf_page_dict.h"
#include "eklo_book/editor/slots/recognition_output.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

namespace eklo::book {

// Lets the extraction code read pages through a BookViewer without knowing the window: stored
// links and frames come from the database, unsaved frames from the window, images and text from
// the PDF. Page numbers count from 1 and are turned into indexes from 0 here. It holds only a
// reference to the window, so it must not outlive it; the methods below create it on the stack for
// a single call.
class BookViewerRecognitionPages : public RecognitionPageSource {
public:
    explicit BookViewerRecognitionPages(BookViewer &viewer, bool honour_only_empty = true)
        : viewer_(viewer), honour_only_empty_(honour_only_empty) {}

    std::optional<qint64> book_id() const override { return viewer_.book_id; }

    // The database query takes no page argument and works from the window's current index, so the
    // index is moved to the wanted page for the call and then put back. Nothing is drawn in
    // between.
    QList<FrameEntry> stored_entries(int page_number) override {
        const int saved = viewer_.current_page_index;
        QList<PageBoxRow> rows;
        viewer_.current_page_index = page_number - 1;
        try {
            rows = viewer_._get_page_diagrams_from_db();
        } catch (...) {
            // Without this, a failed query would leave the window's index on a page that it does
            // not show.
            viewer_.current_page_index = saved;
            throw;
        }
        viewer_.current_page_index = saved;
        QList<FrameEntry> entries;
        // Corners become origin and size: (10, 20) to (110, 70) gives a box at (10, 20) that is
        // 100 wide and 50 high.
        for (const PageBoxRow &r : rows)
            entries.append({QRectF(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0), r.diagram_id, r.n_var, 0});
        return entries;
    }

    // The window holds frames only for the page it shows, so any other page gives none. Its own
    // diagrams win; detected ones are used only when there are none.
    QList<QRectF> window_boxes(int page_number) override {
        if (page_number != viewer_.current_page_index + 1) return {};
        if (!viewer_.diagrams.isEmpty()) return viewer_.diagrams;
        // Detected boxes are in scaled coordinates and are divided back to page units: at scale
        // 1.5, x = 150 becomes 100. A scale of zero or less counts as 1, which avoids dividing by
        // zero.
        const double scale = viewer_.effective_scale > 0 ? viewer_.effective_scale : 1.0;
        QList<QRectF> boxes;
        for (const QRectF &b : viewer_.detected_diagrams)
            boxes.append(QRectF(b.x() / scale, b.y() / scale, b.width() / scale, b.height() / scale));
        return boxes;
    }

    // Both the caller's flag and the setting must be on. A missing settings manager or a missing
    // setting means false.
    bool only_empty() const override {
        return honour_only_empty_ && viewer_.settings_manager &&
               viewer_.settings_manager->get(QStringLiteral("recognition_launch_only_empty"), false).toBool();
    }

    QList<FrameEntry> drop_entered(const QList<FrameEntry> &entries) override {
        return viewer_._drop_entered_diagram_entries(entries);
    }

    cv::Mat render_bgr(int page_number, double scale) override {
        return viewer_._render_page_bgr_for_recognition(page_number, scale);
    }

    // The text layer as MuPDF reads it; a page it cannot read gives no lines (no captions).
    QList<PrintedLine> printed_lines(int page_number) override {
        QList<PrintedLine> lines;
        try {
            const editor::PdfDictReader reader(viewer_.pdf_path, viewer_.password.value_or(QString()));
            for (const editor::PdfTextBlock &block : reader.page(page_number - 1).blocks) {
                // Each printed line gives one entry: its spans are joined without a separator, and
                // the box is that of the whole line.
                for (const editor::PdfTextLine &line : block.lines) {
                    QString text;
                    for (const editor::PdfTextSpan &span : line.spans) text += span.text;
                    lines.append({text, line.bbox});
                }
            }
        } catch (const core::Error &e) {
            // Only core::Error is treated as a missing text layer; other exceptions reach the
            // caller.
            core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"))
                .info(QStringLiteral("[RECOGNITION] No text layer of page %1: %2").arg(page_number).arg(e.message()));
        }
        return lines;
    }

private:
    BookViewer &viewer_;
    bool honour_only_empty_ = true;
};

// Throws when no document is open, so callers never get an empty image for that reason.
cv::Mat BookViewer::_render_page_bgr_for_recognition(int page_number, double scale) {
    if (!doc) throw core::RuntimeError(QStringLiteral("No PDF document is open."));
    return page_image_bgr(doc->render(page_number - 1, scale));
}

// Stored frames win, and the window's frames are used only when the page has none stored; the two
// are not mixed. Taking `*e.box` unchecked is fine because stored_entries fills the box of each
// entry.
QList<QRectF> BookViewer::_get_page_diagram_boxes_for_recognition(int page_number) {
    BookViewerRecognitionPages pages(*this);
    QList<QRectF> boxes;
    for (const FrameEntry &e : pages.stored_entries(page_number)) boxes.append(*e.box);
    return boxes.isEmpty() ? pages.window_boxes(page_number) : boxes;
}

// Passing false for `honour_only_empty` makes the extraction ignore the user's "only empty"
// setting for this call.
QList<RecognitionItem> BookViewer::_extract_recognition_diagrams_for_range(
    int start_page, int end_page, const std::optional<QVariant> &diagram_selection, PageParity page_parity,
    const std::optional<QVariantList> &pixel_size_range, bool honour_only_empty) {
    BookViewerRecognitionPages pages(*this, honour_only_empty);
    return extract_recognition_diagrams(pages, start_page, end_page, diagram_selection, page_parity, pixel_size_range);
}

// One page is a range with the same start and end; parity, size range and the "only empty" flag
// keep their declared defaults.
QList<RecognitionItem>
BookViewer::_extract_recognition_diagrams_for_page(int page_number, const std::optional<QVariant> &diagram_selection) {
    return _extract_recognition_diagrams_for_range(page_number, page_number, diagram_selection);
}

// When no entry is linked to a diagram there is nothing to look up, so the list comes back
// unchanged and no connection is opened.
QList<FrameEntry> BookViewer::_drop_entered_diagram_entries(const QList<FrameEntry> &entries) {
    bool any = false;
    for (const FrameEntry &e : entries) any = any || e.dia_id.has_value();
    if (!any) return entries;
    return on_books_connection([&](BooksConnection &books) {
        Cursor cursor = books.connection->cursor();
        // The namespace is spelled out because the bare name would find this member function
        // instead of the free one.
        return eklo::book::_drop_entered_diagram_entries(cursor, books.config, entries);
    });
}

// Changes the items in place. Without the namespace the call would find this same member and
// recurse.
void BookViewer::_deskew_recognition_diagrams(QList<RecognitionItem> &items, const QVariantMap &recognition_settings) {
    eklo::book::_deskew_recognition_diagrams(items, recognition_settings);
}

// Without a saved book there are no task slots to match, so the result is empty rather than the
// unfiltered list. An empty input is answered without a connection.
QList<RecognitionItem> BookViewer::_filter_recognition_diagrams_to_task_slots(const QList<RecognitionItem> &items) {
    if (items.isEmpty()) return {};
    if (!book_id) return {};
    return on_books_connection([&](BooksConnection &books) {
        Cursor cursor = books.connection->cursor();
        return items_on_task_slots(items, _book_task_answer_targets(cursor, books.config, *book_id));
    });
}

// Of the item, only its page and index are passed on to the path.
QString BookViewer::_recognition_sgf_path(const RecognitionItem &item) const {
    return _recognition_sgf_path(item.page, item.index);
}

} // namespace eklo::book
