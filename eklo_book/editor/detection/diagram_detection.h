#pragma once
// The page diagram detector of the book editor, without a window: it reads a small page context
// (the rendered page, its effective scale, the page index, the open document and the book) that
// the main window implements and tests fake, runs the candidate detectors over a grey copy of the
// page, keeps them off the PDF's text, tries the strict layout shortcuts, ranks and tidies, and
// reconciles the result with the grid regions the recognition package measures on the page.
#include "eklo_book/editor/detection/detection_types.h"

#include "eklo_recognition/page_diagram_detection.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/pdf_vector_grids.h"

#include <QImage>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace eklo::book {

struct PageOnDesk;

struct DetectionSettings {
    int max_diagrams = 4;
    double min_score = 1.5;
    double overlap_threshold = 0.25;
    bool exact_count_enabled = false;
    int exact_count = 8;
    double min_distance = 10; // pixels
    bool vertical_split_enabled = true;
    bool horizontal_split_enabled = true;
    double min_width = 40, min_height = 40, max_width = 500, max_height = 500; // PDF points
    QString layout_mode = QStringLiteral("auto");                              // or "scanned_3x3"
};

// What detection reads of the window.
class DetectionPageContext {
public:
    virtual ~DetectionPageContext() = default;
    // Pixels per PDF point of the page shown; 0 or less counts as 1.0.
    virtual double effective_scale() const = 0;
    virtual int current_page_index() const = 0;
    virtual std::optional<qint64> book_id() const = 0;
    virtual QImage current_image() const = 0;
    // The open document as the recognition package reads it: only when the window renders through
    // MuPDF and a document is open, else nullptr.
    virtual const recognition::PdfDocument *mupdf_document() = 0;
    // Stands for the open document; another document gives another value.
    virtual const void *document_identity() const = 0;
};

// The calls into the recognition package, replaceable in tests.
struct RecognitionCalls {
    std::function<std::vector<recognition::GridRegion>(const cv::Mat &)> detect_grid_regions;
    std::function<std::vector<recognition::GridRegion>(const recognition::PdfPage &, double, const cv::Mat &)>
        glyph_grid_regions;
    std::function<std::vector<recognition::GridRegion>(const recognition::PdfPage &, double,
                                                       const std::vector<recognition::VectorBoard> &)>
        vector_grid_regions;
    std::function<std::vector<recognition::GridRegion>(const std::vector<recognition::GridRegion> &,
                                                       const std::vector<recognition::GridRegion> &)>
        prefer_glyph_regions;
    std::function<std::vector<QRectF>(const std::vector<QRectF> &, const std::vector<recognition::GridRegion> &,
                                      const cv::Mat &)>
        reconcile_grid_regions;
    std::function<std::vector<recognition::VectorBoard>(const recognition::PdfPage &)> vector_grid_boxes;
    std::function<QStringList(const recognition::PageContent &)> diagram_fonts;

    static RecognitionCalls package();
};

class DiagramDetection {
public:
    explicit DiagramDetection(DetectionPageContext &page, RecognitionCalls calls = RecognitionCalls::package());

    // The boxes (pixels) of the boards on the rendering of the current page, in reading order.
    // Errors of the ranking and of the recognition package reach the caller.
    Boxes detect_balanced(const QImage &image, const DetectionSettings &settings = {});
    // The same on an RGB (or RGBA) 8-bit array. A page image finer than DETECTION_SCALE is boxed
    // reduced to it (the boards' grids show there as well, in a fraction of the time), its boxes
    // scaled back. A page photographed on a desk is boxed on the sheet flattened
    // (find_page_on_desk), its boxes set back onto the photograph; a page turned askew
    // (recognition::page_turn) further than each board's own straightening reaches is boxed
    // straightened, its boxes those around its turned boards.
    Boxes detect_rgb(const cv::Mat &rgb, const DetectionSettings &settings = {});

    // Text lines and task numbers of a page (the current one, at the effective scale by default).
    TextHints pdf_text_layout_hints(std::optional<int> page_index = std::nullopt,
                                    std::optional<double> scale = std::nullopt);
    // The vector boards of a 1-based page, measured once per document and page (64 pages kept).
    std::vector<recognition::VectorBoard> vector_board_boxes(int page_number);
    // The same margin on every box, clipped to the current page image.
    Boxes expand_diagram_boxes(const Boxes &boxes, double margin_px) const;

    size_t vector_cache_size() const { return vector_cache_.size(); }
    RecognitionCalls &calls() { return calls_; }

    static constexpr size_t VECTOR_CACHE_LIMIT = 64;
    // Pixels per point that boards are boxed at on finer page images (those over a quarter finer).
    static constexpr double DETECTION_SCALE = 2.0;

private:
    double scale() const;
    Boxes detect_reduced(const cv::Mat &rgb, const DetectionSettings &settings);
    Boxes detect_on_flattened_sheet(const cv::Mat &rgb, const PageOnDesk &sheet, const DetectionSettings &settings);
    // Detection on an RGB page whose boards stand square to its sides.
    Boxes detect_straight_rgb(const cv::Mat &rgb, const DetectionSettings &settings);
    // Grid regions of the page (BGR): those measured on the image (`raster`), then those of the
    // PDF's glyphs and vector boards in their place.
    std::vector<recognition::GridRegion> measured_regions(std::vector<recognition::GridRegion> raster,
                                                          const cv::Mat &bgr, double s);
    DetectionPageContext &page_;
    RecognitionCalls calls_;
    // While a photographed sheet is boxed flattened: the PDF's text and drawings lie elsewhere.
    bool on_flattened_sheet_ = false;
    // While a page turned askew is boxed straightened: the same.
    bool on_straightened_page_ = false;
    // The page's scale while a finer page is boxed reduced.
    std::optional<double> detection_scale_;
    using CacheKey = std::pair<const void *, int>;
    std::map<CacheKey, std::vector<recognition::VectorBoard>> vector_cache_;
    std::deque<CacheKey> vector_cache_order_;
};

} // namespace eklo::book
