#pragma once
// The records the recognisers pass between them: raw grid points (1-based column and row from the
// crop's top-left line), the detected grid, and point maps of stones and labels.
#include <QJsonObject>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <compare>
#include <map>
#include <vector>

namespace eklo::recognition {

struct GridPoint {
    int x = 0; // column, 1-based from the left
    int y = 0; // row, 1-based from the top
    auto operator<=>(const GridPoint &) const = default;
};

// The map key "{x},{y}" of the worker's result files, and back; nothing for another text.
QString grid_point_key(const GridPoint &p);
bool parse_grid_point_key(const QString &key, GridPoint &out);

using PointTexts = std::map<GridPoint, QString>;

// Which sides of the crop are the board's own edge (the lines stop there) rather than a cut.
struct GridEdges {
    bool top = false;
    bool bottom = false;
    bool left = false;
    bool right = false;
    bool operator==(const GridEdges &) const = default;
};

struct GridInfo {
    QSize grid_size;             // (columns, rows); empty for "no grid"
    std::vector<double> h_lines; // y of each horizontal line in pixels, top first
    std::vector<double> v_lines; // x of each vertical line in pixels, left first
    GridEdges edges;
    // The sides at which the lines across end, as they do at an edge, whatever the outer line
    // weighs (a cut side shows their stubs beyond it). Not known (none) where the lines were not
    // looked at, as on a PDF's drawn board.
    GridEdges line_ends;
    // Crossings whose ink is a star point's small solid dot, where the edges were looked at.
    std::vector<GridPoint> star_points;
    double cell_size = 0;      // mean line spacing in pixels
    double line_thickness = 0; // measured stroke width in pixels
    QString method;            // how the lines were found

    bool empty() const { return grid_size.isEmpty() || h_lines.size() < 2 || v_lines.size() < 2; }
    int columns() const { return grid_size.width(); }
    int rows() const { return grid_size.height(); }
    // Row-major: every column of row 1, then row 2 ...; columns × rows points.
    std::vector<QPointF> intersections() const;
    QPointF point_at(const GridPoint &p) const; // p must lie on the grid

    // `grid_size` [w, h], `h_lines`, `v_lines`, `intersections` ([[x, y], ...]), `edges`,
    // `line_ends` (as `edges`; none when missing), `star_points` ([[column, row], ...]), `cell_size`, `line_thickness`, `method`. from_json
    // needs `grid_size` and both line lists (ValueError "grid information without grid_size"
    // otherwise); star points off the grid are dropped.
    QJsonObject to_json() const;
    static GridInfo from_json(const QJsonObject &json);
};

QJsonObject point_texts_to_json(const PointTexts &points);
PointTexts point_texts_from_json(const QJsonObject &json);

} // namespace eklo::recognition
