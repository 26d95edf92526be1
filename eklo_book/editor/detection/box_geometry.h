#pragma once
// Geometry of diagram boxes (x, y, width, height): overlap, centre distance, de-duplication, the
// reading order every tool numbers a page's diagrams by, a fixed margin, and the separation of
// boxes that still overlap at the end of detection.
#include "eklo_book/editor/detection/detection_types.h"

#include <QSize>

namespace eklo::book {

// Intersection over union, 0 for boxes that only touch.
double _calculate_overlap(const QRectF &a, const QRectF &b);
// Distance between the centres.
double _calculate_distance(const QRectF &a, const QRectF &b);
// Near-identical boxes collapsed to the largest, boxes without area dropped; reading order.
Boxes _dedupe_diagram_boxes(const Boxes &boxes);
// Rows from top to bottom, left to right inside a row; values untouched.
Boxes _sort_diagram_boxes_reading_order(const Boxes &boxes);
// The same margin (rounded, halves to even) on every side, clipped to `image_size` when it is valid.
Boxes _expand_diagram_boxes(const Boxes &boxes, double margin_px, const QSize &image_size = {});
// Disjoint boxes in reading order: each overlap is cut where it costs the layout least, or the
// box that fits the layout worse is dropped. Sizes in page units, `scale` pixels per unit.
Boxes _resolve_final_box_overlaps(const Boxes &boxes, double min_width, double min_height, double scale = 1.0);

} // namespace eklo::book
