#pragma once
// The grid of a diagram crop: its horizontal and vertical lines, from line masks (thick ink such
// as black stones taken out, thin strokes joined along their axis) and their projection profiles,
// fitted to an evenly spaced lattice. Sides where the lines stop are told from cut sides, so
// corner and side fragments are recognised as such.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QVariantMap>

#include <optional>
#include <vector>

namespace eklo::recognition {

class GridDetector {
public:
    // `expected_size`: a board size n (n × n lines), or none. Settings read: `expected_grid_size`
    // ("WxH"), `board_type` with `region_width`/`region_height` ("corner", "side"), `board_size`
    // "arbitrary" with `board_width`/`board_height`, `_pdf_vector_grid` (`columns`, `rows`: line
    // pixels measured from the PDF, used as they are).
    explicit GridDetector(std::optional<int> expected_size = std::nullopt, QVariantMap settings = {});

    // An empty GridInfo when the image holds no grid (also for empty, tiny or blank images).
    GridInfo detect_grid(const cv::Mat &image) const;

    // The grid size the settings ask for, if any.
    std::optional<QSize> expected_grid() const;

private:
    // The grid from the lines of the crop. `small_stones`: stones so small and crowded that a line
    // shows only across the few empty points between them, a few pixels long (a second reading,
    // where the usual one finds no grid or one far wider than the stones). `stone_radius`: set to
    // the radius of the black stones found (0: none).
    GridInfo detect_lines(const cv::Mat &grey, bool small_stones, double *stone_radius) const;

    std::optional<int> expected_size_;
    QVariantMap settings_;
};

// Whether every point of `stars` (columns and rows from 1), moved by `dx` columns and `dy` rows,
// stands on a line of a 9 x 9, 13 x 13 or 19 x 19 board that carries star points, both ways; no
// point does on boards of other sizes.
bool on_star_lines(const std::vector<GridPoint> &stars, int board, int dx, int dy);

// The crossings of `grid` whose ink (`ink`: 255 on the crop's pixels) is a star point's small solid
// dot, as the grid reading finds them where it weighs the edges.
std::vector<GridPoint> star_points_of_grid(const cv::Mat &ink, const GridInfo &grid);

// Share of the black stones of `image` that stand on crossings of `grid` (within a fifth of a
// step, none beyond the outer lines); 1 when fewer than four stones show, nothing to judge by.
double black_stones_on_crossings(const cv::Mat &image, const GridInfo &grid);

// Pixels of thin straight strokes running along x (horizontal) or y in an ink mask: thick ink
// (stones) taken out, strokes joined across crossings, runs shorter than a few widths dropped
// (or than `least_run` pixels, when it is given).
cv::Mat line_mask(const cv::Mat &ink, bool horizontal, int thickness, int least_run = 0);

// One axis of a grid found in a line profile: positions of the lines (first first) and spacing.
struct LatticeFit {
    std::vector<double> positions;
    double spacing = 0;
};
// Fits evenly spaced lines to candidate positions of a profile (missing lines filled in, lines a
// little weaker than `threshold` at the ends taken in). Empty when fewer than two lines fit.
// `max_missing`: the most lines in a row that may be missing inside the lattice. Where most
// candidates lie closer together than `min_spacing` (the outlines of a crowded board's stones),
// each lattice place counts once, the more the nearer its candidate, and candidates a tenth of a
// spacing off the fitted lattice are filled in instead.
LatticeFit fit_lattice(const std::vector<double> &candidates, const std::vector<double> &profile, double min_spacing,
                       double weak_threshold, int max_missing = 1);

// Many typesetters end the lines of a cut side at the outermost line, as at an edge, and print the
// edge only thicker. Of the sides where the lines stop (`stopping`), the ones whose outer line is
// clearly thicker than the inner lines (`inner`) are the edges, when any is; when none is, every
// stopping side stays an edge (a board drawn in one line width). A negative weight is a line that
// could not be measured: its side keeps what its lines say.
struct SideWeights {
    double top = 0, bottom = 0, left = 0, right = 0;
};
// `min_difference`: how much thicker at least, in the weights' unit (a pixel's antialiasing).
GridEdges edges_by_line_weight(const GridEdges &stopping, const SideWeights &outer, double inner,
                               double min_difference = 0);

} // namespace eklo::recognition
