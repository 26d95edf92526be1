#pragma once
// Checks of a page's diagram boxes against the grids measured on the page image.
#include "eklo_recognition/page_diagram_detection.h"

#include <opencv2/core.hpp>

#include <QStringList>
#include <QVariantList>

#include <optional>

namespace eklo::recognition {

// `items`: preview items with boxes in points (`proposed`, else `stored`); `grey` the page at
// `scale`. Each item gets `grid_verified` (one whole board inside its box) and `warnings`; the page's
// warnings are returned: boxes that cut a board, hold none, overlap, and boards without a box.
// Without `regions` the boards are measured in each box.
QStringList audit_markup(const cv::Mat &grey, QVariantList &items, double scale,
                         const std::optional<std::vector<GridRegion>> &regions = std::nullopt);

// The items of a preview (`items`, `quality_issues`) that may be saved without review: new boxes
// (`kind` "missing") with a verified grid on a page without warnings; with `overwrite_saved` also
// changed stored boxes with a verified grid and no warning of their own. Duplicates never.
QVariantList automatic_safe_items(const QVariantMap &preview, bool overwrite_saved = false);

} // namespace eklo::recognition
