// The main window's diagram detection and page markup: its page, document and book as the
// detection engine's page context, and the page markup store of its book at its scale.
#include "eklo_book/editor/detection/page_markup_store.h"
#include "eklo_book/editor/viewer/book_viewer.h"

#include "eklo_core/logging.h"

namespace eklo::book {

class BookViewerDetectionPage : public DetectionPageContext {
public:
    explicit BookViewerDetectionPage(BookViewer &viewer) : viewer_(viewer) {}

    double effective_scale() const override { return viewer_.effective_scale; }
    int current_page_index() const override { return viewer_.current_page_index; }
    std::optional<qint64> book_id() const override { return viewer_.book_id; }
    QImage current_image() const override { return viewer_.current_image; }

    // The recognition package reads the PDF through its own MuPDF handle on the same file, with
    // the password the window's document was opened with.
    const recognition::PdfDocument *mupdf_document() override {
        if (!viewer_.doc || viewer_.doc->backend() != PdfBackend::MuPDF) {
            document_.reset();
            opened_for_ = 0;
            return nullptr;
        }
        // Keyed by the document's serial: every save and reopen gives a new document, often at the
        // address of the one it replaced, and the file's pages changed with it.
        if (opened_for_ != viewer_.doc->serial() || opened_path_ != viewer_.pdf_path) {
            opened_for_ = viewer_.doc->serial();
            opened_path_ = viewer_.pdf_path;
            ++generation_;
            document_.reset();
            try {
                document_ = recognition::PdfDocument::open_file(viewer_.pdf_path, viewer_.password.value_or(QString()));
            } catch (const std::exception &e) {
                core::get_logger(QStringLiteral("eklo.book.editor.detection"))
                    .warning(QStringLiteral("[DIAGRAM_DETECTION] PDF text and drawings not readable: %1")
                                 .arg(QString::fromUtf8(e.what())));
            }
        }
        return document_ ? &*document_ : nullptr;
    }
    const void *document_identity() const override {
        return reinterpret_cast<const void *>(static_cast<intptr_t>(generation_));
    }

private:
    BookViewer &viewer_;
    std::optional<recognition::PdfDocument> document_;
    quint64 opened_for_ = 0;
    QString opened_path_;
    int generation_ = 0;
};

DiagramDetection &BookViewer::diagram_detection() {
    if (!detection_) {
        detection_page_ = std::make_unique<BookViewerDetectionPage>(*this);
        detection_ = std::make_unique<DiagramDetection>(*detection_page_);
    }
    return *detection_;
}

Boxes BookViewer::_detect_go_diagrams_balanced(const QImage &image, const DetectionSettings &settings) {
    return diagram_detection().detect_balanced(image, settings);
}

TextHints BookViewer::_get_pdf_text_layout_hints(std::optional<int> page_index, std::optional<double> scale) {
    return diagram_detection().pdf_text_layout_hints(page_index, scale);
}

std::vector<recognition::VectorBoard> BookViewer::_vector_board_boxes(int page_number) {
    return diagram_detection().vector_board_boxes(page_number);
}

Boxes BookViewer::_expand_diagram_boxes(const Boxes &boxes, double margin_px) {
    return diagram_detection().expand_diagram_boxes(boxes, margin_px);
}

std::optional<bool> BookViewer::_save_page_diagrams_replace(int page_number, const Boxes &diagrams) {
    return PageMarkupStore(book_id, effective_scale)._save_page_diagrams_replace(page_number, diagrams);
}

void BookViewer::_save_page_diagrams(int page_number, const Boxes &diagrams) {
    PageMarkupStore(book_id, effective_scale)._save_page_diagrams(page_number, diagrams);
}

std::pair<int, int> BookViewer::_delete_diagram_markup_range(int start_page, int end_page) {
    return PageMarkupStore(book_id, effective_scale)._delete_diagram_markup_range(start_page, end_page);
}

bool BookViewer::_clear_page_diagrams(int page_number) {
    return PageMarkupStore(book_id, effective_scale)._clear_page_diagrams(page_number);
}

void BookViewer::_clear_existing_diagram_data() {
    PageMarkupStore(book_id, effective_scale)._clear_existing_diagram_data();
}

} // namespace eklo::book
