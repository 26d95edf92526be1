#pragma once
// Board geometry from a grid detected in the recognition Lab: line positions from the grid's
// intersections and the visible range from its line counts, the Lab's board type and position,
// and the slot's previous view.
#include "eklo_recognition/board_geometry.h"
#include "eklo_shared/board_view/board_view.h"

#include <QPointF>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace eklo::book {

struct LabGrid {
    QSize grid_size;                    // (columns, rows)
    std::vector<QPointF> intersections; // row by row from the top, each row from the left
    QString board_part;                 // the Lab's own guess of the board part, or empty
};

// A "recognition_lab" result, never safe to save unread; a view missing ends carries the reason
// "Specify absolute line ranges before saving.". `settings` are the Lab's recognition settings
// (`board_type`, `corner_position`, `side_position`). ValueError "Detect Grid before applying
// geometry.", "Detected grid exceeds the SGF board size.", "The detected grid has incomplete
// intersections.", "The detected grid lines are not ordered." and those of the SGF size and the view.
recognition::GeometryResult geometry_from_lab(const std::optional<LabGrid> &grid, const QVariantMap &settings,
                                              const QString &sgf, const shared::BoardView &previous);

} // namespace eklo::book
