#pragma once
// Contents pages of a book's PDF read into contents entries (title, level, page) for review before
// import: the Cyrillic repair of legacy-encoded text, the three contents-line forms, level guesses,
// titles that wrap over several rows, the conversion of printed page numbers to PDF pages by the
// folios the book prints, and the contents-candidates file.
#include "eklo_book/editor/pdf/pdf_page_dict.h"
#include "eklo_core/ordered_json.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace eklo::book::editor::wud_text {

// Runs of U+0000..U+00FF holding at least two letters U+00C0..U+00FF read as CP1251 bytes, for "ru"
// and "uk" only; a run that CP1251 cannot decode stays as it is.
QString repair_cyrillic_pdf_text(const QString &text, const QString &language = QStringLiteral("uk"));

struct TocLine {
    QString raw_line;
    QString title;
    int page = 0;
    QString page_label;
    bool operator==(const TocLine &) const = default;
};

// Digits by value; a roman numeral (either case) read from the right.
int page_value(const QString &label);
std::optional<TocLine> parse_toc_line(const QString &raw_line);
int guess_toc_level(const QString &raw_line, const QString &title);

struct TocRow {
    QString text;
    std::optional<int> level; // 1..6 for rows read from the page layout
    QString raw_line;         // of a row joined from several: their texts, one a line; else empty
    bool operator==(const TocRow &) const = default;
};

// Offsets to add to a printed folio of each kind to get the PDF page.
struct PageOffsets {
    std::optional<int> arabic, roman;
    bool operator==(const PageOffsets &) const = default;
    core::OrderedJson to_json() const;
};

struct RawTocPage {
    int page = 0;
    QString text;
    std::optional<QList<TocRow>> layout_rows;
    bool ocr = false;
    std::optional<PageOffsets> page_offsets; // with page conversion, with page_count
    int page_count = 0;
};

struct TocCaptionLine {
    QRectF bbox;
    QString text;
};

struct TocEntry {
    int num_page = 0;
    QString printed_page;
    int level = 1;
    QString language;
    QString name;
    int source_pdf_page = 0;
    QString raw_line;
    // Entries of illustrated contents.
    bool toc_illustrated = false;
    QRectF toc_heading_box;
    QList<TocCaptionLine> toc_caption_lines;
    core::OrderedJson to_json() const;
};

QList<RawTocPage> join_multiline_toc(const QList<RawTocPage> &raw_pages);
QList<TocEntry> normalize_toc(const QList<RawTocPage> &raw_pages, const QString &language = QStringLiteral("uk"),
                              bool multiline = false);

// The page's words as visual rows: (smallest left edge, words joined left to right), top to bottom.
struct LayoutRow {
    double left = 0;
    QString text;
    QRectF box;
};
QList<LayoutRow> layout_toc_rows(const PdfPageDict &page);
// Level 1..6 of each left edge by the indent positions of the page.
QList<int> indent_levels(const QList<double> &lefts);

// Offsets from the folios printed within 20 points of the top or bottom of the pages (1-based
// `excluded_pages` left out), else read from up to 12 scanned pages.
PageOffsets printed_page_offsets(const PdfDictReader &doc, const QList<int> &excluded_pages);
// The folio printed at the bottom of a scanned page (0-based index), read by Tesseract.
std::optional<QString> raster_printed_page(const PdfDictReader &doc, int index);

// The parts of a pages value ("3-4,7"): each a first and last page. ValueError for a part that is
// not a number.
QList<std::pair<int, int>> parse_toc_pages(const QString &value);
// The pages of the parts; a range reaching outside 1..page_count fails with the message of the
// first page it would read outside, before it is expanded.
QList<int> expand_toc_pages(const QList<std::pair<int, int>> &parts, int page_count);

// RuntimeError "PDF is password-protected and password is missing or incorrect.", "Page N is
// outside 1-M", or "Page N: no text layer and OCR produced no text. Check Tesseract and language
// data.".
QList<RawTocPage> extract_pdf_text(const QString &pdf_path, const QList<int> &pages, const QString &password,
                                   bool convert_page_numbers = false, bool multiline = false,
                                   const QString &language = QStringLiteral("uk"));

struct ExtendedToc {
    QList<TocEntry> entries;
    QList<int> pages;
    QStringList warnings;
};
struct ExtendedTocOptions {
    QString language = QStringLiteral("uk");
    bool convert_page_numbers = false, multiline = false, diagram_captions = false, section_contents = false,
         illustrated_toc = false;
};
// Contents set beside diagrams: rows of the whole page (captions in diagram columns), headings with
// the caption lines printed under them (illustrated contents) and the entries of chapter opening
// pages (section contents).
ExtendedToc extract_extended_toc(const QString &pdf_path, const QList<int> &pages, const QString &password,
                                 const ExtendedTocOptions &options);

struct TocPreviewOptions {
    QString pdf;
    QString pages = QStringLiteral("3-4");
    QString language = QStringLiteral("uk");
    bool convert_page_numbers = false, multiline = false, diagram_captions = false, illustrated_toc = false,
         section_contents = false;
    QString output = QStringLiteral("tmp/wud_dralen2_toc_preview.json");
    QString password;
};
// Reads the pages and writes the contents-candidates file through a temporary file; the number of
// entries written.
int run_toc_preview(const TocPreviewOptions &options);

} // namespace eklo::book::editor::wud_text
