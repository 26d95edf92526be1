#pragma once
// Boards that a page sets with a diagram font (one glyph per point), and the page's ordinary words.
#include "eklo_recognition/page_diagram_detection.h"
#include "eklo_recognition/pdf_document.h"

#include <opencv2/core.hpp>

#include <QStringList>

namespace eklo::recognition {

// Fonts with which the page draws diagrams: most of their characters are board glyphs (box
// drawing, circles and discs, private-use glyphs), or the font is named as a Go font.
QStringList diagram_fonts(const PageContent &text);

struct PageWord {
    QRectF box; // points
    QString text;
    QString font;
};
// Words of the page not set in a diagram font, in reading order.
std::vector<PageWord> ordinary_words(const PdfPage &page);

// Regions of boards set in diagram fonts, in pixels of the page rendered at `scale`.
std::vector<GridRegion> glyph_grid_regions(const PdfPage &page, double scale, const cv::Mat &image = {});

// The regions with each preferred region in place of the regions it matches (IoU at least 0.5,
// or lying mostly inside it); the preferred ones that match nothing are added.
std::vector<GridRegion> prefer_glyph_regions(const std::vector<GridRegion> &regions,
                                             const std::vector<GridRegion> &preferred);

} // namespace eklo::recognition
