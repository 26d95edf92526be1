#pragma once
// Diagrams as other typesetters print them, drawn without the suite's board renderer: cut sides
// whose lines end at the outermost line with the real edge only thicker, rows farther apart than
// columns, stones as wide as the spacing, printed coordinates. Drawn straight into a crop with
// OpenCV, or written as SVG and typeset into a PDF page by LibreOffice when it is installed.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace eklo::recognition::test_pages {

enum class LabelFont { Sans, Serif };

struct ForeignStyle {
    double step_x = 20, step_y = 20;  // spacing of the columns and of the rows
    double line = 1, edge = 2;        // inner lines, the board's own edge lines
    double stone_radius = 0.47;       // of the smaller spacing
    double stub = 0;                  // lines drawn past a cut side, in steps (0: they end there)
    bool star_points = false;         // dots on the board's star points that show and are empty
    bool coordinates_right = false;   // row numbers printed right of the board
    bool coordinates_left = false;    // row numbers printed left of the board
    bool coordinates_top = false;     // column letters (A-T without I) printed above the board
    bool coordinates_bottom = false;  // column letters printed below the board
    double coordinate_height = 0.42;  // of the row spacing
    double coordinate_gap = 0.9;      // from the last line to the numbers, of the column spacing
    int margin = 14;                  // pixels (crop) or points (SVG) around the grid
    LabelFont font = LabelFont::Sans; // of the labels on the points
    double label_height = 0.5;        // a digit's height, of the smaller spacing
    double label_erase = 1;           // lines erased round a label on an empty point, in pixels
                                      // (points) beyond the glyphs' box; negative: printed over them
    QString label_family;             // painted pages (foreign_pages.h): the labels' font family
    double label_points = 0;          // painted pages: the labels' font size (0: from label_height)
};

struct ForeignDiagram {
    int board_size = 19;
    int start_x = 1, start_y = 1; // first visible column and row, 1-based, row 1 at the top
    int columns = 9, rows = 9;
    std::map<GridPoint, QString> stones; // visible points (1-based) -> "Black Stone" / "White Stone"
    // Numbers and letters printed on points: white on black stones, black on white ones, and on
    // empty points with the lines erased just round the glyphs.
    std::map<GridPoint, QString> labels;
    ForeignStyle style;
    GridEdges edges() const;
    // The star points of the board that the diagram shows, empty and without a label (visible
    // points, 1-based).
    std::vector<GridPoint> visible_star_points() const;
};

// The radius of a star point's dot in units of the style.
double star_point_radius(const ForeignStyle &style);

// A diagram in a random style of another typesetter: spacing 14-26 units, rows up to 8 % farther
// apart, stones 0.43-0.54 of the spacing, cut sides with stubs or edges thicker than the lines (or
// both), row numbers beside the board in a third of them; corners, sides, halves and whole 9 x 9,
// 13 x 13 and 19 x 19 boards, 20-80 % of the points taken.
ForeignDiagram random_foreign_diagram(cv::RNG &rng);

// A late position of a game replayed from random legal moves (no suicide, simple ko) on a whole
// board until `fill` of its points hold stones, shown whole or as a corner, side or half chosen
// at random, in a random style as above with coordinates on each side by chance. The moves played,
// in order (board points, 1-based), go to `moves` when given.
ForeignDiagram late_game_diagram(cv::RNG &rng, int board_size, double fill, std::vector<GridPoint> *moves = nullptr);

// Labels added to a diagram: `numbers` move numbers (1 up) on stones and `letters` letters (A, B, ...
// or a, b, ... at random) on empty points, at points chosen at random, in a font and size chosen
// at random.
void add_foreign_labels(cv::RNG &rng, ForeignDiagram &d, int numbers, int letters);

// The diagram drawn into a white BGR crop, one pixel a unit of the style.
cv::Mat draw_foreign_diagram(const ForeignDiagram &d);

// The picture's size in units of the style (points of the SVG, pixels of the crop).
QSizeF foreign_diagram_size(const ForeignDiagram &d);

// The diagram as an SVG picture, one point a unit of the style.
QByteArray foreign_diagram_svg(const ForeignDiagram &d);

// A one-page PDF that LibreOffice typesets from HTML with the pictures beside it (file name ->
// bytes). Nothing, with the reason in `why`, when LibreOffice ("soffice") is not installed or fails.
std::optional<QByteArray> typeset_with_libreoffice(const QString &html, const std::map<QString, QByteArray> &files,
                                                   QString *why);

} // namespace eklo::recognition::test_pages
