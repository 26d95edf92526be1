#pragma once
// Board geometry measured from a page's vector lines instead of its pixels.
#include "eklo_recognition/board_geometry.h"
#include "eklo_recognition/pdf_document.h"

#include <QRectF>

#include <optional>

namespace eklo::recognition {

// The geometry of the vector board in `box` (points), with line positions in pixels of the box's
// crop at `scale`. Nothing when the box holds no vector grid; ValueError "Vector grid in the box is
// unusable: ..." when it holds fewer than two lines either way.
std::optional<GeometryResult> vector_board_geometry(const PdfPage &page, const QRectF &box, const QString &sgf,
                                                    double scale = 3.0);

} // namespace eklo::recognition
