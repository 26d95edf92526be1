#pragma once
// One PDF page turned into the page text that the book tools clean, review and import: the text
// printed outside the diagram boxes in reading order, bold and italic as emphasis marks, triangle
// marks drawn in the prose as mark tokens, captions under boards left out, and soft-break marks
// telling which lines continue the PDF text block above. A damaged or empty text layer falls back
// to the page's plain text or to Tesseract OCR of the page image.
#include "eklo_book/editor/pdf/pdf_page_dict.h"
#include "eklo_book/editor/profiles/caption_ocr.h"
#include "eklo_book/editor/wud_text/reading_order.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace eklo::book::editor::wud_text {

// What the extraction reads of a page.
class ExtractionPage {
public:
    virtual ~ExtractionPage() = default;
    virtual int number() const = 0; // 1-based
    virtual QSizeF size() const = 0;
    // None when the text dictionary cannot be read.
    virtual std::optional<PdfPageDict> dict() const = 0;
    // The empty text when it cannot be read.
    virtual QString plain_text() const = 0;
    // White behind the page; a null image on failure.
    virtual QImage render(double scale, const QRectF &clip = QRectF()) const = 0;
    virtual QList<QRectF> pictures() const = 0;
    // The page's vector paths; none for a page that draws none or cannot tell.
    virtual QList<PdfDrawing> drawings() const { return {}; }
};

// A page of a book PDF opened with MuPDF; the reader must outlive it.
class MuPdfExtractionPage : public ExtractionPage {
public:
    MuPdfExtractionPage(const PdfDictReader &reader, int index);
    int number() const override { return index_ + 1; }
    QSizeF size() const override;
    std::optional<PdfPageDict> dict() const override;
    QString plain_text() const override;
    QImage render(double scale, const QRectF &clip = QRectF()) const override;
    QList<QRectF> pictures() const override;
    QList<PdfDrawing> drawings() const override;

private:
    const PdfDictReader &reader_;
    int index_;
    mutable std::optional<std::optional<PdfPageDict>> dict_;
};

// One printed page of a book PDF for the caption lookups (the file opened with the password and
// kept for the page's lifetime); none, with a logged warning, when it cannot be opened or read.
std::unique_ptr<caption_ocr::CaptionPage> open_caption_page(const QString &pdf_path, const QString &password,
                                                            int page_number);

// The options the generator window passes; the defaults are those of a window without a viewer.
struct ExtractionContext {
    // The book's diagram profile as the generator uses it; none without a viewer.
    std::optional<QJsonObject> profile;
    bool uncaptioned_diagrams = false;
    // Present when the regular-text structure options are shown: literal caption lines are removed.
    std::optional<int> title_limit;
    // Position-variant options of the page.
    bool variant_above = false;
    bool base_above = false;
    bool variant_captioned = false;
    // Board regions (pixel boxes) of a page rendered in colour at scale 2; the recognition
    // package's grid-region detector when empty.
    std::function<QList<QRect>(const QImage &)> grid_regions;
    // Headings drawn as outlines, read as line records (block -1000, -1001, ...); none when empty.
    std::function<QList<LineRecord>(const ExtractionPage &, const QList<QRectF> &)> vector_headings;
    MixedColumnOrder mixed_columns;
    // Tesseract text of the page with the boxes painted white; the page OCR fallback when empty.
    std::function<QString(const ExtractionPage &, const QList<QRectF> &)> ocr;
};

QString pdf_span_style(const QString &font, int flags);
QString markdown_escape_pdf_span(const QString &text);
// layout_mode: "auto", "problem_grid", "problem_answer", "book34_tasks" or "book34_answers".
QString extract_pdf_page_text_with_markup(const ExtractionPage &page, const QList<QRectF> &diagram_boxes = {},
                                          const QString &layout_mode = QStringLiteral("auto"),
                                          const ExtractionContext &context = {});
QString relocate_book34_answer_captions(const QString &text);
QString extract_wud_page_text(const ExtractionPage &page, const QList<QRectF> &diagram_boxes = {},
                              const QString &layout_mode = QStringLiteral("auto"),
                              const ExtractionContext &context = {});

bool has_split_answer_variants(const QString &text);
bool has_out_of_order_answer_headers(const QString &text);
bool has_interleaved_answer_columns(const QString &text);
bool has_malformed_answer_heading(const QString &text);

} // namespace eklo::book::editor::wud_text
