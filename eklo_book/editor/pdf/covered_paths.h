#pragma once
// The drawings of a page's content stream that areas of the page cover, taken out of the stream:
// what a new drawing laid over those areas replaces need not stay under it, unseen but stored.
#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QTransform>

namespace eklo::book {

class MuPdfDocument;

struct CoveredPaths {
    QByteArray content; // the stream without them
    int removed = 0;    // painted paths taken out
};

// Every stroked or filled path of `content` (PDF content stream operators) whose points all lie in
// one of `areas` (grown by `margin` on every side, for the line width) goes: its construction and
// its painting operator. Points are in displayed coordinates: the content's user space through the
// current transformation (cm, q and Q followed) and then `to_display`. Clipping paths, text,
// images, shadings and forms stay, and so does anything the reader cannot follow (a path painted
// after an operator it does not know). Unbalanced or damaged syntax is copied as it is.
CoveredPaths remove_covered_paths(const QByteArray &content, const QTransform &to_display, const QList<QRectF> &areas,
                                  double margin = 2.0);

// The same on page `page_index` (0-based) of a PDF document, areas in displayed coordinates (as
// MuPdfDocument::page_rect), as remove_text_in removes text. Returns how many paths went;
// core::RuntimeError on MuPDF's errors or for a document that is no PDF.
int remove_drawings_in(MuPdfDocument &document, int page_index, const QList<QRectF> &areas);

} // namespace eklo::book
