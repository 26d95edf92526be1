#pragma once
// What the PDF text layer tells detection: hints where ordinary text lines and large task numbers
// stand (so that an outline around a paragraph is no board, and a board whose top took in its
// task number is trimmed below it), and the two strict checks of regular page layouts: a
// two-column lattice of equal boards and the three-by-three lattice of a scanned page.
#include "eklo_book/editor/detection/detection_types.h"

#include "eklo_recognition/pdf_document.h"

#include <QStringList>

namespace eklo::book {

// Hints from a page's text (points) in pixels at `scale`; spans in `drawing_fonts` are never hints.
TextHints text_layout_hints(const recognition::PageContent &content, const QStringList &drawing_fonts, double scale);

Candidates _filter_diagram_candidates_by_text_layout(const Candidates &candidates, const TextHints &text_hints);
// `min_height` in PDF points; every box comes back (trimmed or not) as four reals.
Boxes _trim_grid_candidates_below_task_numbers(const Boxes &boxes, const TextHints &text_hints, double min_height,
                                               double scale);
// The boxes in input order when they form a verified two-column lattice; empty otherwise.
Boxes _regular_two_column_aggressive_lattice(const Boxes &boxes, int max_diagrams);
// Nine boxes in row-major order, or empty.
Boxes _regular_three_by_three_lattice(const Boxes &boxes);

} // namespace eklo::book
