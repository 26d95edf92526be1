#pragma once
// Short headings that a PDF draws as filled outlines instead of text: the rows of small filled
// paths clear of the text lines and the diagram frames, read with Tesseract one line at a time and
// given back as level-3 heading lines of the page.
#include "eklo_book/editor/wud_text/page_extraction.h"
#include "eklo_book/editor/wud_text/pdf_reading_order.h"

#include <QList>
#include <QRectF>

namespace eklo::book::editor::wud_text {

// At most this many regions a page.
inline constexpr int MAX_HEADING_REGIONS = 12;

// The rectangles (points) of the rows of outlined heading shapes, at most twelve.
QList<QRectF> vector_heading_regions(const ExtractionPage &page, const QList<QRectF> &diagram_boxes);

// The time limit of one heading recognition, 15 seconds; a seam for the tests.
int &vector_heading_time_limit_ms();

// The heading lines read from the regions: (x0, y0, "### " + text, text, -1000 - region index,
// x1). Empty without regions or without Tesseract's Russian data. RuntimeError when a recognition
// fails or runs out of time.
QList<PdfReadingLine> recover_vector_headings(const ExtractionPage &page, const QList<QRectF> &diagram_boxes);

// Whether a recognised line may be a heading: every word at least 35 confident, at most 100
// characters, three letters or more, nothing but word characters, blanks, parentheses, full stops,
// commas and dashes. The joined text, or none.
std::optional<QString> accepted_heading(const QList<caption_ocr::OcrWord> &words);

} // namespace eklo::book::editor::wud_text
