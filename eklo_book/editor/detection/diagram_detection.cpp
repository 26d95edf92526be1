/*
 * Finds the boards on a page picture by peeling off special cases before one common pipeline.
 * detect_balanced turns a QImage into an RGB matrix for detect_rgb, which may hand the page to a
 * reduced, flattened or straightened run; the first two come back into detect_rgb with a member
 * set that keeps the same case from being chosen twice. detect_straight_rgb then gathers
 * candidates, tries the layout shortcuts, ranks what is left and merges in the measured grids.
 * Those members describe the run in progress, so one object must not serve two detections at once.
 */
#include "eklo_book/editor/detection/diagram_detection.h"

#include "eklo_book/editor/detection/box_geometry.h"
#include "eklo_book/editor/detection/candidate_detectors.h"
#include "eklo_book/editor/detection/grid_refinement.h"
#include "eklo_book/editor/detection/page_frame.h"
#include "eklo_book/editor/detection/page_on_desk.h"
#include "eklo_book/editor/detection/ranking_filter.h"
#include "eklo_book/editor/detection/text_layout_hints.h"
#include "eklo_core/logging.h"

#include "eklo_recognition/page_turn.h"
#include "eklo_recognition/pdf_diagram_glyphs.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <future>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.detection"));
    return logger;
}

// Keeps the order of the candidates. `keep` is a plain function pointer, so a lambda passed here
// cannot capture anything.
Boxes boxes_of(const Candidates &candidates, bool (*keep)(const QString &)) {
    Boxes out;
    for (const Candidate &c : candidates)
        if (keep(c.source)) out.push_back(c.box());
    return out;
}

} // namespace

// Every slot has to be filled, since calling an empty std::function throws std::bad_function_call.
// A caller that replaces one call can start from this set and overwrite that slot alone.
RecognitionCalls RecognitionCalls::package() {
    RecognitionCalls c;
    c.detect_grid_regions = [](const cv::Mat &image) { return recognition::detect_grid_regions(image); };
    c.glyph_grid_regions = [](const recognition::PdfPage &page, double scale, const cv::Mat &image) {
        return recognition::glyph_grid_regions(page, scale, image);
    };
    c.vector_grid_regions = [](const recognition::PdfPage &page, double scale,
                               const std::vector<recognition::VectorBoard> &boards) {
        return recognition::vector_grid_regions(page, scale, boards);
    };
    c.prefer_glyph_regions = [](const std::vector<recognition::GridRegion> &regions,
                                const std::vector<recognition::GridRegion> &preferred) {
        return recognition::prefer_glyph_regions(regions, preferred);
    };
    c.reconcile_grid_regions = [](const std::vector<QRectF> &boxes, const std::vector<recognition::GridRegion> &regions,
                                  const cv::Mat &image) {
        return recognition::reconcile_grid_regions(boxes, regions, image);
    };
    c.vector_grid_boxes = [](const recognition::PdfPage &page) { return recognition::vector_grid_boxes(page); };
    c.diagram_fonts = [](const recognition::PageContent &content) { return recognition::diagram_fonts(content); };
    return c;
}

// The page context is held by reference and must outlive this object; the calls are owned here.
DiagramDetection::DiagramDetection(DetectionPageContext &page, RecognitionCalls calls)
    : page_(page), calls_(std::move(calls)) {}

// Pixels per point of the image being boxed at this moment, which during a reduced run is not the
// window's scale. A zero, negative or non-finite scale becomes 1.0, so callers may divide by the
// result.
double DiagramDetection::scale() const {
    if (detection_scale_) return *detection_scale_;
    const double s = page_.effective_scale();
    return s > 0 && std::isfinite(s) ? s : 1.0;
}

// The page number is 1-based while the document counts from 0, so page 1 reads index 0. Without an
// open document the answer is empty and nothing is cached.
std::vector<recognition::VectorBoard> DiagramDetection::vector_board_boxes(int page_number) {
    const recognition::PdfDocument *doc = page_.mupdf_document();
    if (!doc) return {};
    const CacheKey key{page_.document_identity(), page_number};
    if (const auto found = vector_cache_.find(key); found != vector_cache_.end()) return found->second;
    std::vector<recognition::VectorBoard> boards;
    try {
        boards = calls_.vector_grid_boxes(doc->page(page_number - 1));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Vector board detection failed on page %1: %2")
                        .arg(page_number)
                        .arg(QString::fromUtf8(e.what())));
        // A failed page is stored below as an empty list, so it is logged once and not measured
        // again while its entry lasts.
        boards.clear();
    }
    vector_cache_[key] = boards;
    vector_cache_order_.push_back(key);
    // The oldest entry goes first, however recently it was read. A key reaches the queue only
    // after a miss, so queue and map hold the same keys and must be changed together.
    if (vector_cache_.size() > VECTOR_CACHE_LIMIT) {
        vector_cache_.erase(vector_cache_order_.front());
        vector_cache_order_.pop_front();
    }
    return boards;
}

// Unreadable text is no error for detection: the hints come back empty and the candidates are then
// judged without them.
TextHints DiagramDetection::pdf_text_layout_hints(std::optional<int> page_index, std::optional<double> scale_arg) {
    const recognition::PdfDocument *doc = page_.mupdf_document();
    if (!doc) return {};
    const int index = page_index.value_or(page_.current_page_index());
    double s = scale_arg.value_or(scale());
    if (!(s > 0)) s = 1.0;
    const recognition::PageContent *content = nullptr;
    // Declared outside the try block so that the page object is still alive when `content`, a
    // pointer to what it returned, is read further down.
    std::optional<recognition::PdfPage> page;
    try {
        page.emplace(doc->page(index));
        content = &page->content();
    } catch (const std::exception &e) {
        log().debug(
            QStringLiteral("[LAYOUT_HINTS] Cannot read PDF text geometry: %1").arg(QString::fromUtf8(e.what())));
        return {};
    }
    const QStringList fonts = calls_.diagram_fonts(*content);
    TextHints hints = text_layout_hints(*content, fonts, s);
    log().debug(
        QStringLiteral("[LAYOUT_HINTS] Page %1: %2 protected PDF text region(s)").arg(index + 1).arg(hints.size()));
    return hints;
}

Boxes DiagramDetection::expand_diagram_boxes(const Boxes &boxes, double margin_px) const {
    return eklo::book::_expand_diagram_boxes(boxes, margin_px, page_.current_image().size());
}

Boxes DiagramDetection::detect_balanced(const QImage &image, const DetectionSettings &settings) {
    if (image.isNull()) return {};
    // The conversion fixes the layout at three bytes a pixel, which the CV_8UC3 view below relies
    // on. QImage pads its rows to four bytes, so the stride must be passed: 101 pixels take 303
    // bytes but a row is 304 long.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                       static_cast<size_t>(rgb.bytesPerLine()));
    // The view borrows the QImage's memory; the clone gives detection pixels of its own.
    return detect_rgb(view.clone(), settings);
}

// Each step passes the regions so far together with those to prefer, so the glyph regions are
// settled before the vector boards are applied. On a flattened or straightened page the raster
// regions are returned alone, because the PDF's coordinates no longer match the pixels.
std::vector<recognition::GridRegion> DiagramDetection::measured_regions(std::vector<recognition::GridRegion> raster,
                                                                        const cv::Mat &bgr, double s) {
    std::vector<recognition::GridRegion> regions = std::move(raster);
    if (on_flattened_sheet_ || on_straightened_page_) return regions;
    if (const recognition::PdfDocument *doc = page_.mupdf_document()) {
        const recognition::PdfPage page = doc->page(page_.current_page_index());
        regions = calls_.prefer_glyph_regions(regions, calls_.glyph_grid_regions(page, s, bgr));
        regions = calls_.prefer_glyph_regions(
            regions, calls_.vector_grid_regions(page, s, vector_board_boxes(page_.current_page_index() + 1)));
    }
    return regions;
}

// Picks the way the page is boxed, in a fixed order: reduce, flatten, straighten. The order
// matters because each later test then runs on the image the earlier step produced. An empty image
// or one that is not 8-bit gives no boxes.
Boxes DiagramDetection::detect_rgb(const cv::Mat &input, const DetectionSettings &p) {
    if (input.empty() || input.depth() != CV_8U) return {};
    cv::Mat rgb;
    if (input.channels() == 4) cv::cvtColor(input, rgb, cv::COLOR_RGBA2RGB);
    else if (input.channels() == 1) cv::cvtColor(input, rgb, cv::COLOR_GRAY2RGB);
    else rgb = input;
    // The threshold is 2.5 pixels a point. A page at 3.0 is reduced by 2/3, and a board found 200
    // pixels wide there comes back 300 wide. Once detection_scale_ is set this test is skipped,
    // which ends the recursion.
    if (!detection_scale_ && scale() > 1.25 * DETECTION_SCALE) return detect_reduced(rgb, p);
    cv::Mat gray;
    cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
    // The flag is set while the flattened sheet passes through here again, so no second sheet is
    // looked for inside the first. The turn test below still applies to that sheet.
    if (!on_flattened_sheet_)
        if (const std::optional<PageOnDesk> sheet = find_page_on_desk(gray))
            return detect_on_flattened_sheet(rgb, *sheet, p);
    // A page laid further askew on the scanner than each board's own straightening reaches is
    // boxed straightened: the detectors and the lattice fit look for lines along the axes. Its
    // boxes come back around the turned boards of the page.
    const double turn = recognition::page_turn(gray);
    if (std::abs(turn) <= recognition::BOARD_TURN_MAX_DEGREES) return detect_straight_rgb(rgb, p);
    log().info(QStringLiteral("[DIAGRAM_DETECTION] Page turned %1 degrees: boxed straightened")
                   .arg(QString::asprintf("%+.2f", turn)));
    // The PDF's text and drawings lie turned against the straightened page: they are left out.
    on_straightened_page_ = true;
    // The flag must be cleared on both ways out; left set by an exception, it would make later
    // pages ignore their PDF text and drawings.
    Boxes straight;
    try {
        straight = detect_straight_rgb(recognition::straightened_page(rgb, turn), p);
    } catch (...) {
        on_straightened_page_ = false;
        throw;
    }
    on_straightened_page_ = false;
    Boxes boxes;
    // A box around a turned board is larger than the board and can reach past the page, hence the
    // cut to the image.
    for (const QRectF &b : straight)
        boxes.push_back(recognition::turned_page_box(b, turn, QSizeF(rgb.cols, rgb.rows))
                            .intersected(QRectF(0, 0, rgb.cols, rgb.rows)));
    return boxes;
}

// Box coordinates are pixels of the page given, while the size limits in the settings are PDF
// points; `s` links the two. The scanned 3x3 shortcut is tried first, then the exact count's
// lattice, and the general ranking only when neither returned.
Boxes DiagramDetection::detect_straight_rgb(const cv::Mat &page_rgb, const DetectionSettings &p) {
    // A frame round the page would pass for a region to search. (On a photograph's flattened sheet
    // its boards are boxed as well with the frame, which lies bent there: painting it moved a box
    // by a pixel, and the photograph's reading saw three stones more.)
    const cv::Mat rgb = without_page_frame(page_rgb, !on_flattened_sheet_);
    const int W = rgb.cols, H = rgb.rows;
    cv::Mat gray;
    cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
    const double s = scale();
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    // The boards' grids are measured on the image (their skew estimates are most of a page's
    // time) while the candidate detectors run; every path but the exact count's lattice uses them.
    std::future<std::vector<recognition::GridRegion>> measuring;
    // The task reads `bgr` by reference, so `measuring` must stay declared after it: locals are
    // destroyed in reverse order, and the destructor of a std::async future waits for the task. An
    // exception further down therefore cannot free the image under the running task. The
    // replaceable call runs on another thread here.
    if (!p.exact_count_enabled)
        measuring = std::async(std::launch::async, [this, &bgr] { return calls_.detect_grid_regions(bgr); });
    // A future can be read only once. With an exact count nothing was started, and the regions are
    // measured here on demand; each path through the function asks for them at most once.
    const auto regions_of_page = [&] {
        return measured_regions(measuring.valid() ? measuring.get() : calls_.detect_grid_regions(bgr), bgr, s);
    };

    double max_w = p.max_width;
    bool auto_wide = false;
    // From six boards on, the width limit may grow to 78% of the page width in points. At scale 2,
    // a page 1600 pixels wide is 800 points, so a limit of 500 becomes 624; at 1200 pixels the
    // result is 468 and 500 stays.
    if (p.exact_count_enabled && p.exact_count >= 6) {
        const double widened = std::max<double>(detect::ifloor(p.max_width),
                                                detect::round_even(W / std::max(s, 0.000001) * 0.78));
        auto_wide = widened > p.max_width;
        max_w = widened;
    }
    log().debug(QStringLiteral("[DIAGRAM_DETECTION] Image size: %1x%2, scale: %3").arg(W).arg(H).arg(s));
    log().info(QStringLiteral("[DIAGRAM_DETECTION] Using size limits: %1x%2 to %3x%4%5")
                   .arg(p.min_width)
                   .arg(p.min_height)
                   .arg(max_w)
                   .arg(p.max_height)
                   .arg(auto_wide ? QStringLiteral(" (auto wide layout)") : QString()));

    using Detector = Candidates (*)(const cv::Mat &, double, double, double, double, double);
    // The detectors share one signature, so a new one only has to be added to this list. Their
    // finds are appended in list order, duplicates included; merging is left to the later steps.
    std::vector<Detector> detectors{_detect_with_grid_lines,
                                    _detect_with_long_grid_line_runs,
                                    _detect_with_vertical_grid_line_clusters,
                                    _detect_with_lattice_clusters,
                                    _detect_with_adaptive_threshold,
                                    _detect_with_multiple_thresholds,
                                    _detect_with_edges};
    if (p.vertical_split_enabled) detectors.push_back(_detect_with_vertical_splits);
    if (p.horizontal_split_enabled) detectors.push_back(_detect_with_horizontal_splits);
    if (p.exact_count_enabled || p.max_diagrams >= 6) detectors.push_back(_detect_aggressive_small);
    Candidates candidates;
    for (const Detector detector : detectors) {
        const Candidates found = detector(gray, s, p.min_width, p.min_height, max_w, p.max_height);
        candidates.insert(candidates.end(), found.begin(), found.end());
    }

    // Hints are in page pixels at the scale `s`. On a flattened or straightened page they would
    // protect the wrong places, so none are used.
    const TextHints hints = on_flattened_sheet_ || on_straightened_page_ ? TextHints{}
                                                                         : pdf_text_layout_hints(std::nullopt, s);
    candidates = _filter_diagram_candidates_by_text_layout(candidates, hints);
    // Gives one refined box for each box passed in. The shortcuts below call it only after the
    // unrefined boxes failed to form a lattice.
    const auto refine_all = [&](const Boxes &boxes) {
        Boxes out;
        for (const QRectF &b : boxes)
            out.push_back(
                _refine_candidate_to_grid_bounds(gray, b, s, p.min_width, p.min_height, max_w, p.max_height, W, H));
        return out;
    };

    if (p.layout_mode == QStringLiteral("scanned_3x3")) {
        Boxes layout = _dedupe_diagram_boxes(
            boxes_of(candidates, [](const QString &t) { return t == source_tag::AGGRESSIVE; }));
        // With fewer than seven aggressive boxes the pool is widened to three line-based tags.
        // This is also the usual way in when the aggressive detector was not run, as with the
        // default maximum of four boards and no exact count.
        if (layout.size() < 7)
            layout = _dedupe_diagram_boxes(boxes_of(candidates, [](const QString &t) {
                return t == source_tag::AGGRESSIVE || t == source_tag::GRID_LINES || t == source_tag::LONG_GRID_RUN ||
                       t == source_tag::LATTICE_CLUSTERS;
            }));
        Boxes lattice = _regular_three_by_three_lattice(layout);
        if (lattice.empty() && !layout.empty()) lattice = _regular_three_by_three_lattice(refine_all(layout));
        if (!lattice.empty()) {
            log().info(QStringLiteral("[DIAGRAM_DETECTION] Using %1 scanned 3x3 lattice boxes before generic ranking")
                           .arg(lattice.size()));
            // The lattice places each board; its measured grid, where one is found in its cell,
            // gives the board's own bounds (an open edge's line tails stay outside).
            const std::vector<recognition::GridRegion> regions = regions_of_page();
            for (QRectF &b : lattice) {
                const Boxes one = calls_.reconcile_grid_regions({b}, regions, cv::Mat());
                int held = 0;
                // A region counts as held when at least 60% of its own area lies in the cell: one
                // of 100 by 100 pixels needs 6000 in common. The cell takes the reconciled box
                // only when exactly one region is held; with none or several, the lattice box
                // stays.
                for (const recognition::GridRegion &r : regions) {
                    const QRectF common = b.intersected(r.box);
                    held += common.width() * common.height() >= 0.6 * r.box.width() * r.box.height();
                }
                if (held == 1 && !one.empty()) b = one.front();
            }
            return _sort_diagram_boxes_reading_order(lattice);
        }
    }
    if (p.exact_count_enabled) {
        Boxes aggressive = _dedupe_diagram_boxes(
            boxes_of(candidates, [](const QString &t) { return t == source_tag::AGGRESSIVE; }));
        // The trimming comes before the lattice test, so that the test sees the shortened boxes.
        aggressive = _trim_grid_candidates_below_task_numbers(aggressive, hints, p.min_height, s);
        Boxes lattice = _regular_two_column_aggressive_lattice(aggressive, p.exact_count);
        // The second, refined attempt needs at least four boxes and no more than the exact count:
        // for a count of 8, from 4 to 8. Otherwise the general ranking takes over.
        const int n = static_cast<int>(aggressive.size());
        if (lattice.empty() && n >= 4 && n <= p.exact_count)
            lattice = _regular_two_column_aggressive_lattice(refine_all(aggressive), p.exact_count);
        if (!lattice.empty()) {
            log().info(
                QStringLiteral("[DIAGRAM_DETECTION] Using %1 aggressive lattice boxes before generic exact ranking")
                    .arg(lattice.size()));
            return _sort_diagram_boxes_reading_order(lattice);
        }
    }

    Boxes boxes = _smart_filter_candidates(candidates, W, H, p.min_width, p.min_height, max_w, p.max_height,
                                           p.max_diagrams, p.min_score, p.overlap_threshold, p.exact_count_enabled,
                                           p.exact_count, p.min_distance, gray, s, hints);

    // The regions are asked for only now, so the measuring task has had the whole candidate search
    // to run in.
    boxes = calls_.reconcile_grid_regions(boxes, regions_of_page(), bgr);
    // The reconciliation adds lone grid regions of its own, which the ranking never saw.
    std::erase_if(boxes, [&](const QRectF &b) { return b.width() < p.min_width * s || b.height() < p.min_height * s; });

    // A negative setting counts as zero; cast to size_t unchecked, it would become a huge size.
    // The cut comes after sorting, so a surplus loses the last boxes in reading order, not those
    // with the lowest score.
    const int limit = std::max(0, p.exact_count_enabled ? p.exact_count : p.max_diagrams);
    Boxes ordered = _sort_diagram_boxes_reading_order(boxes);
    if (static_cast<int>(ordered.size()) > limit) ordered.resize(static_cast<size_t>(limit));
    return ordered;
}

} // namespace eklo::book
