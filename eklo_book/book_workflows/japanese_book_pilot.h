#pragma once
// The reviewable inventory of the scanned Japanese book: for chosen PDF pages, the page layout,
// every diagram slot with its board or its unresolved place, the Japanese text printed with each
// slot read by vertical OCR, and an annotated preview; for the whole book, an audit of the layout
// of every page. Everything written is an unreviewed proposal in a folder of its own; nothing goes
// into the bookshelf database.
#include "eklo_book/book_workflows/book31_page_templates.h"
#include "eklo_core/ordered_json.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

namespace eklo::book::workflows {

inline constexpr const char *PAGE_MAP = "pages.json";
inline constexpr const char *SCAN_FOLDER = "Book-9784818203556";
inline constexpr const char *BOOK_PDF = "JapEncTesuji.pdf";
inline constexpr const char *SCAN_REPORT = "JapEncTesuji-report.txt";

struct PageMapRow {
    int pdf_page = 0;
    QString jpg;
    int order_key = 0;
};
struct PageMap {
    QList<PageMapRow> rows;
    QList<int> missing_order_keys;
};
// ValueError for an empty map, gaps in the page numbers, a repeated scan name, order keys that do
// not increase, and a scan name that is not a bare file name.
PageMap load_page_map(const QString &path);

// Text areas as (x0, y0, x1, y1) in scan pixels; none when narrower or lower than 30 pixels.
std::optional<QRect> text_box(const QRectF &region, const std::optional<QList<QRectF>> &next_row, double width,
                              double height);
std::optional<QRect> lead_text_box(const QRectF &box, double width, double height, double extra_width = 820);
// Proposals grouped into printed rows, each from the right.
QList<QList<GridProposal>> grid_rows(const QList<GridProposal> &regions, double image_height);

// Reads one text area; RuntimeError on a failure.
using TextReader = std::function<QString(const QImage &area)>;
// Vertical Japanese through Tesseract ("jpn_vert", LSTM, one vertical block, 30 s an area);
// RuntimeError "Japanese vertical OCR needs Tesseract and bundled jpn_vert.traineddata" without
// the language data.
TextReader japanese_vertical_ocr();

// The scan with its stored orientation applied, as RGB.
QImage load_scan(const QString &path);

// One page: its proposal and the oriented scan. `reader` none: no OCR.
std::pair<core::OrderedJson, QImage>
inspect_page(const PageMapRow &row, const QString &jpg_dir, const QSizeF &pdf_size,
             const std::optional<TextReader> &reader,
             const TemplateDetectors &detectors = TemplateDetectors::recognition());
void annotate(const QImage &image, const core::OrderedJson &proposal, const QString &output);

struct PilotOptions {
    bool ocr = true, force = false;
    TemplateDetectors detectors = TemplateDetectors::recognition();
    std::function<TextReader()> make_reader = japanese_vertical_ocr; // made once per inspected page
};
core::OrderedJson run_pilot(const QString &source, const QString &output, const QList<int> &pages,
                            const PilotOptions &options = {});
core::OrderedJson audit_layouts(const QString &source, const QString &output,
                                const TemplateDetectors &detectors = TemplateDetectors::recognition());
core::OrderedJson refine_layout_audit(const QString &source, const QString &output,
                                      const TemplateDetectors &detectors = TemplateDetectors::recognition());

} // namespace eklo::book::workflows
