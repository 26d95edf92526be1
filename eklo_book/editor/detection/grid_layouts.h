#pragma once
// Corrections of pages whose diagrams stand in a regular grid of two columns: a missing inner row
// recovered, merged-width boxes narrowed, rows pruned to one box per column, double-width boxes
// split, and the empty cells of the rows found filled. Each acts only when the other boxes show
// such a grid; otherwise the boxes come back as they were.
#include "eklo_book/editor/detection/detection_types.h"

namespace eklo::book {

Boxes _recover_regular_two_column_grid_rows(const Boxes &boxes, int max_diagrams);
Boxes _normalize_exact_grid_outliers(const Boxes &boxes, int exact_count);
Boxes _normalize_exact_two_column_rows(const Boxes &boxes, int exact_count);
Boxes _split_wide_two_column_grid_boxes(const Boxes &boxes);
Boxes _complete_exact_grid_layout(const Boxes &boxes, int exact_count, double overlap_threshold);

namespace detect {
// The column split of a set of boxes: the mean of the two middle centres x.
double column_split(const Boxes &boxes);
} // namespace detect

} // namespace eklo::book
