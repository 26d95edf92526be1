// BookViewer's markup refinement: its renderer, stored rows, text layer, vector boards and page
// detector as the engine's page source, and the engine's writes on a books connection of their own.
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_recognition/pdf_diagram_glyphs.h"

#include <opencv2/imgproc.hpp>

#include <set>

namespace eklo::book {

namespace {

// Connects the markup refinement engine to this window. A page source passes the window's
// renderer, stored rows, text layer, vector boards and detector to the engine, and a store on a
// short-lived books connection serves its reads and writes; Closer ends that connection on any
// exit and swallows errors, since a destructor must not throw. Applying, deleting and undoing
// share one history list. Pages are numbered from 1 here, while the window's current index starts
// at 0.
struct Closer {
    BooksConnection &books;
    ~Closer() {
        try {
            _viewer_close_books_connection(books);
        } catch (...) {
        }
    }
};

} // namespace

// Holds the viewer by reference and one loaded PDF page as a cache, so it has to be used within
// the viewer's lifetime. The methods below create it as a local for one operation.
class BookViewerRefinementPage : public RefinementPageSource {
public:
    explicit BookViewerRefinementPage(BookViewer &viewer) : viewer_(viewer) {}

    cv::Mat render_bgr(int page_number, double scale) override {
        return viewer_._render_page_bgr_for_recognition(page_number, scale);
    }
    QList<StoredRow> stored_rows(int page_number) override { return viewer_._markup_refinement_rows(page_number); }
    std::vector<QRectF> caption_lines(int page_number) override { return viewer_._markup_caption_lines(page_number); }
    // A failure here looks to the engine like a page without vector boards, so refinement can go
    // on with its other evidence.
    std::vector<recognition::VectorBoard> vector_boards(int page_number) override {
        try {
            return viewer_._vector_board_boxes(page_number);
        } catch (const std::exception &) {
            return {};
        }
    }
    // Gives an empty list both when the page cannot be had from MuPDF and when reading its words
    // throws.
    std::vector<recognition::PageWord> ordinary_words(int page_number) override {
        try {
            if (const recognition::PdfPage *page = pdf_page(page_number)) return recognition::ordinary_words(*page);
        } catch (const std::exception &) {
        }
        return {};
    }
    // Runs the window's balanced detector on an image the engine supplies, with fixed settings
    // that are independent of the user's last scan.
    std::vector<QRectF> detect_permissive(int page_number, const cv::Mat &rgb, double scale) override {
        DetectionSettings settings;
        settings.max_diagrams = 100;
        settings.min_score = 0.8;
        settings.overlap_threshold = 0.0;
        settings.exact_count_enabled = false;
        settings.min_distance = 4;
        settings.vertical_split_enabled = true;
        settings.horizontal_split_enabled = true;
        settings.min_width = settings.min_height = 40;
        // The upper size limit follows the image but stays within 25 to 500: a width of 300 gives
        // 300, 1200 gives 500 and 10 gives 25.
        settings.max_width = std::clamp(rgb.cols, 25, 500);
        settings.max_height = std::clamp(rgb.rows, 25, 500);
        // The QImage constructor only wraps the matrix memory, and copy() gives the image pixels
        // of its own. The step is passed because matrix rows may be longer than cols times 3
        // bytes.
        const QImage image =
            QImage(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step), QImage::Format_RGB888).copy();
        // The viewer's page index and scale are set to the requested page for the detector call
        // and put back on both the normal and the throwing path. Otherwise the window would go on
        // working with a page it does not show.
        const int saved_index = viewer_.current_page_index;
        const double saved_scale = viewer_.effective_scale;
        viewer_.current_page_index = page_number - 1;
        viewer_.effective_scale = scale;
        Boxes boxes;
        try {
            boxes = viewer_._detect_go_diagrams_balanced(image, settings);
        } catch (...) {
            viewer_.current_page_index = saved_index;
            viewer_.effective_scale = saved_scale;
            throw;
        }
        viewer_.current_page_index = saved_index;
        viewer_.effective_scale = saved_scale;
        return boxes;
    }
    // Measures grids from the PDF's glyphs and vector drawing together with the grey image. No
    // value is returned when the page is not available or neither of the two PDF sources yields a
    // region, so grids found in the image alone are not reported from here.
    std::optional<std::vector<recognition::GridRegion>>
    measured_regions(int page_number, const cv::Mat &grey,
                     const std::vector<recognition::VectorBoard> &boards) override {
        const recognition::PdfPage *page = pdf_page(page_number);
        if (!page) return std::nullopt;
        const auto glyphs = recognition::glyph_grid_regions(*page, REFINEMENT_RENDER_SCALE, grey);
        const auto vectors = recognition::vector_grid_regions(*page, REFINEMENT_RENDER_SCALE, boards);
        if (glyphs.empty() && vectors.empty()) return std::nullopt;
        // Image grids are first combined with the glyph regions, and that result is then combined
        // with the vector regions.
        return recognition::prefer_glyph_regions(
            recognition::prefer_glyph_regions(recognition::detect_grid_regions(grey), glyphs), vectors);
    }

    // The page through the recognition package's MuPDF handle, nothing without MuPDF.
    const recognition::PdfPage *pdf_page(int page_number) {
        // Asking for the same page again reuses the cached one. The returned pointer refers into
        // page_, so a request for another page replaces what it points to.
        if (page_ && page_->index() == page_number - 1) return &*page_;
        // Called for its effect, with the result unused, before detection_page_ is dereferenced in
        // the next step.
        viewer_.diagram_detection();
        const recognition::PdfDocument *document = viewer_.detection_page_->mupdf_document();
        if (!document || page_number < 1 || page_number > document->page_count()) return nullptr;
        page_ = document->page(page_number - 1);
        return &*page_;
    }

private:
    BookViewer &viewer_;
    std::optional<recognition::PdfPage> page_;
};

// Opens a connection, runs the work on a store for the current book and closes the connection once
// the result has been made. The store must not be kept beyond the call. Closer is declared after
// the connection and is therefore destroyed before it. The return type is deduced, so this
// definition has to stand above its callers.
template <class Work>
auto BookViewer::with_refinement_store(Work &&work) {
    if (!book_id) throw core::ValueError(QStringLiteral("No current book is selected."));
    BooksConnection books = _viewer_open_books_connection(10.0);
    Closer closer{books};
    return work(RefinementStore{books.connection, books.config, *book_id});
}

QList<int> BookViewer::_markup_refinement_pages(int start_page, int end_page, bool include_unmarked) {
    const int count = _doc_page_count();
    // With unmarked pages included, the list is built on an empty store, so neither a book id nor
    // a connection is needed.
    if (include_unmarked) return markup_refinement_pages(RefinementStore{}, start_page, end_page, count, true);
    if (!book_id || count <= 0) return {};
    return with_refinement_store([&](const RefinementStore &store) {
        return markup_refinement_pages(store, start_page, end_page, count, false);
    });
}

// Without a book this gives an empty list, where the store helper would throw a ValueError.
QList<StoredRow> BookViewer::_markup_refinement_rows(int page_number) {
    if (!book_id) return {};
    return with_refinement_store(
        [&](const RefinementStore &store) { return markup_refinement_rows(store, page_number); });
}

// Collects the boxes of text lines recognised as diagram captions. An unavailable page and a read
// error both give an empty list, so callers cannot tell them from a page without captions.
std::vector<QRectF> BookViewer::_markup_caption_lines(int page_number) {
    try {
        BookViewerRefinementPage source(*this);
        const recognition::PdfPage *page = source.pdf_page(page_number);
        if (!page) return {};
        std::vector<QRectF> lines;
        for (const recognition::PageLine &line : page->content().lines)
            if (is_markup_caption_line(line.text())) lines.push_back(line.box);
        return lines;
    } catch (const std::exception &) {
        return {};
    }
}

std::pair<double, int> BookViewer::_markup_pdf_text_coverage(int page_number, const PointBox &box) {
    BookViewerRefinementPage source(*this);
    return markup_text_coverage(source.ordinary_words(page_number), box);
}

// Feeds the engine caption lines and vector boards next to the page image. Both come back empty on
// failure, which leaves the detection to run without them.
QList<PointBox> BookViewer::_detect_missing_markup_boxes(int page_number, const cv::Mat &page_image,
                                                         double render_scale) {
    BookViewerRefinementPage source(*this);
    return detect_missing_markup_boxes(source, page_number, page_image, render_scale,
                                       _markup_caption_lines(page_number), source.vector_boards(page_number));
}

RefinementPreview BookViewer::_build_markup_refinement_preview(int page_number, bool find_missing) {
    BookViewerRefinementPage source(*this);
    return build_markup_refinement_preview(source, page_number, find_missing);
}

void BookViewer::rerender_if_shown(const QList<int> &pages) {
    // The list holds page numbers from 1, hence the added one: index 4 is redrawn when the list
    // contains 5.
    if (pages.contains(current_page_index + 1)) _render_page();
}

int BookViewer::_apply_markup_refinement(const QList<PreviewItem> &items) {
    // An empty list returns before a connection is opened, so it needs no current book.
    if (items.isEmpty()) return 0;
    const int n = with_refinement_store([&](const RefinementStore &store) {
        return apply_markup_refinement(store, items, _markup_refinement_history);
    });
    rerender_if_shown(pages_of(items));
    return n;
}

// Unlike the plain apply, this one redraws only if something was changed, and an empty list still
// goes to the engine.
int BookViewer::_apply_markup_refinement_with_missing(const QList<PreviewItem> &items) {
    const int n = with_refinement_store([&](const RefinementStore &store) {
        return apply_markup_refinement_with_missing(store, items, _markup_refinement_history);
    });
    if (n > 0) rerender_if_shown(pages_of(items));
    return n;
}

// The deletion gets the same history as the apply calls, the one that undo works from.
int BookViewer::_delete_markup_refinement_items(const QList<PreviewItem> &items) {
    const int n = with_refinement_store([&](const RefinementStore &store) {
        return delete_markup_refinement_items(store, items, _markup_refinement_history);
    });
    if (n > 0) rerender_if_shown(pages_of(items));
    return n;
}

std::pair<int, std::optional<int>> BookViewer::_undo_markup_refinement() {
    // With nothing to undo, the answer is a count of zero and no page, and no connection is
    // opened.
    if (_markup_refinement_history.isEmpty()) return {0, std::nullopt};
    const auto result = with_refinement_store(
        [&](const RefinementStore &store) { return undo_markup_refinement(store, _markup_refinement_history); });
    // The second value is the page the undo touched. It is redrawn if it is the one on screen.
    if (result.second) rerender_if_shown({*result.second});
    return result;
}

} // namespace eklo::book
