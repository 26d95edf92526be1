#pragma once
// The page OCR fallback of the book tools: whether an extracted page text shows a damaged text
// layer, whether an OCR result is complete enough to replace it, Tesseract's wrapped lines joined
// back into paragraphs, and a rendered page read by Tesseract ("rus", with "eng" when present)
// with its diagram boxes painted white. OCR never raises: without Tesseract's Russian data, or on
// a failure (logged as "[TEXT_OCR] Tesseract page fallback failed"), the text is empty.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

namespace eklo::book::text_ocr {

bool embedded_text_needs_image_ocr(const QString &text);
bool image_ocr_is_complete(const QString &candidate, const QString &embedded);
QString join_tesseract_paragraph_lines(const QString &text);

// The Tesseract language-data folder (holding "rus.traineddata"); empty when there is none.
QString project_tessdata();

// The page (any image format) as RGB with its specks painted white: marks of at most 8 by 8
// points (at `scale` pixels per point) with no other ink within 6 points. Glyphs of a line, however
// small, stay.
QImage without_specks(const QImage &page, double scale);

// `render(scale)`: the page at that many pixels per point, white behind it; a null image on
// failure. Boxes are in points, origin at the top left.
using PageRender = std::function<QImage(double scale)>;
QString ocr_pdf_page_without_diagrams(const PageRender &render, const QList<QRectF> &diagram_boxes, double scale = 4.0,
                                      bool preserve_lines = false);

} // namespace eklo::book::text_ocr
