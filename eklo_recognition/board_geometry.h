#pragma once
// The visible part of a board in a diagram crop: line counts and positions, and the board range
// they stand for, from the grid's edges and the SGF's board size.
#include "eklo_recognition/types.h"
#include "eklo_shared/board_view/board_view.h"

#include <opencv2/core.hpp>

#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace eklo::recognition {

struct GeometryResult {
    shared::BoardView view;            // rows from the bottom; unknown ends where the crop cannot tell
    int width = 0, height = 0;         // visible line counts
    std::vector<double> columns, rows; // line pixels of the crop
    GridEdges edges;
    bool auto_safe = false; // every end known and nothing doubtful
    QStringList reasons;
    QString method;                 // "grid" or "pdf_vector"
    std::optional<double> diameter; // measured stone diameter, pixels
    QVariantMap to_map() const;
};

// The range a grid of `columns` × `rows` lines with these edges covers on a board of `size`.
void fill_view(GeometryResult &r, int board_size);

// ValueError "No board grid found in the crop" when the crop shows no grid. `diameters` (the
// book's stone diameters) and `grid_steps` (column and row steps) make a result that disagrees
// with them unsafe.
GeometryResult detect_board_geometry(const cv::Mat &crop, const QString &sgf, const std::vector<double> &diameters = {},
                                     const std::vector<std::pair<double, double>> &grid_steps = {});

} // namespace eklo::recognition
