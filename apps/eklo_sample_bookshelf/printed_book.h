#pragma once
// The printed form of the sample book: an A5 PDF drawn from the same page texts and diagrams,
// which also fixes where each diagram sits on its page (the boxes of the page-diagram links).
#include "sample_book.h"

#include <QList>
#include <QRect>

namespace eklo::sample {

// Per page, per link: the diagram's box in PDF points from the page's top-left corner.
using DiagramBoxes = QList<QList<QRect>>;

// Draws the book in `language` to `pdf_path`; gives the boxes it drew the diagrams in.
DiagramBoxes write_printed_book(const SampleBook &book, const QString &language, const QString &pdf_path);

// The text of one page as printed: markup prefixes, emphasis marks and diagram tokens removed,
// Go marks as symbols. Each entry is (style, text) with style "h1", "h2", "note" or "body".
QList<std::pair<QString, QString>> printed_paragraphs(const QString &markup);

} // namespace eklo::sample
