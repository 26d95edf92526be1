#pragma once
// The reading order of pages that mix full-width prose with two-column stretches (rows of task
// cards): each band of lines between wide vertical gaps is split at a gutter that facing lines show
// on at least two heights. A page without such evidence is left to the one-column order.
#include "eklo_book/editor/wud_text/reading_order.h"

#include <QList>

#include <optional>

namespace eklo::book::editor::wud_text {

// The lines as the generator collects them (text inside diagram frames left out).
using PdfReadingLine = LineRecord;

// The lines in reading order, or none for fewer than four lines or a page with no column evidence.
std::optional<QList<PdfReadingLine>> order_mixed_columns(const QList<PdfReadingLine> &records, double page_width);

} // namespace eklo::book::editor::wud_text
