#pragma once
// The drawing primitives of a board on a BoardCanvas, shared by every board drawer: the board and
// its grid over a visible window, star points, stones, text on stones, marks and coordinate labels.
//
// A BoardStyle holds what differs between drawers: sizes as rules of the spacing, line widths,
// colours, which points carry stars, where labels go and the tags of each kind of item. A drawer
// keeps its own style value (GoBoardRenderer's and the diagram viewer's differ in nearly every
// number) and calls these functions; none of them decides a size by itself.
#include "eklo_shared/render/board_canvas.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace eklo::shared {

// The visible window of a board as drawn: the pixel centre of its top-left point, the spacing,
// the columns and rows shown, and where the board goes on beyond them (a cut side draws stubs).
struct GridGeometry {
    QPointF origin;
    double step = 30;
    int columns = 0;
    int rows = 0;
    // Board lines of the first column and row shown, and the board's size: edge lines are the
    // board's first and last lines, cut sides those where more of the board lies beyond.
    int first_column = 1;
    int first_row = 1;
    int board_columns = 0;
    int board_rows = 0;

    bool cut_left() const { return first_column > 1; }
    bool cut_right() const { return first_column + columns - 1 < board_columns; }
    bool cut_top() const { return first_row > 1; }
    bool cut_bottom() const { return first_row + rows - 1 < board_rows; }
    // The pixel centre of board point (x, y), shown or not.
    QPointF centre(int x, int y) const {
        return {origin.x() + (x - first_column) * step, origin.y() + (y - first_row) * step};
    }
    // The outermost grid lines shown: x of the first and last column, y of the first and last row.
    double left_line() const { return origin.x(); }
    double right_line() const { return origin.x() + (columns - 1) * step; }
    double top_line() const { return origin.y(); }
    double bottom_line() const { return origin.y() + (rows - 1) * step; }
};

// A size as a rule of the spacing: max(minimum, factor × spacing − inset), the product cut to its
// whole part first when whole_pixels is set.
struct SpacingRule {
    double factor = 0;
    double inset = 0;
    double minimum = 0;
    bool whole_pixels = false;

    double at(double step) const;
};

enum class StoneColor { Black, White };
enum class MarkShape { Triangle, Square, Circle, Cross };

// Which board points carry a star point on a board of the given size.
using StarPointRule = std::function<QList<QPoint>(int columns, int rows)>;
// The point size of a text written on a stone or a point (spacing, the text).
using TextSizeRule = std::function<double(double step, const QString &text)>;

struct BoardStyle {
    // The board under the grid: the window's rectangle with the half-cell stubs; invalid: none.
    QColor board_color;

    // Grid lines; the board's own edge lines may be thicker.
    QColor line_color{Qt::black};
    double line_width = 1;
    double edge_line_width = 1;

    // Star points: filled discs in the line colour, no outline. An empty rule: the caller names the points.
    double star_radius = 3;
    CanvasPen star_outline; // invalid colour: none
    StarPointRule star_points;

    // Stones: radius by the spacing (none at a radius of 0 or less), fill and outline per colour.
    SpacingRule stone_radius{0.5, 2, 0, false};
    QColor black_fill{Qt::black};
    QColor white_fill{Qt::white};
    CanvasPen black_outline{QColor(Qt::black), 1};
    CanvasPen white_outline{QColor(Qt::black), 1};
    QStringList stone_tags{QStringLiteral("stone")};
    QStringList black_tags;
    QStringList white_tags;

    // Text on stones (move numbers): bold, its size by rule; white on black stones, black on white.
    CanvasFont number_font{QStringLiteral("Arial"), 10, true};
    TextSizeRule number_size;
    QStringList number_tags{QStringLiteral("text")};

    // Marks: the half-size of each shape by rule of the spacing, or of the stone radius when
    // marks_follow_radius is set; a triangle is equilateral, or else has its base as wide as the
    // square (apex at the half-size above the centre, corners at the half-size below it).
    SpacingRule triangle_size{0.3};
    SpacingRule square_size{0.22};
    SpacingRule circle_size{0.24};
    SpacingRule cross_size{0.2};
    bool marks_follow_radius = false;
    bool equilateral_triangle = true;
    SpacingRule mark_line_width{0, 0, 2, false};

    // Labels on points: bold text by rule; on an empty point optionally on a patch of board colour
    // (half-size label_patch × spacing) so the grid does not cross the text.
    CanvasFont label_font{QStringLiteral("Arial"), 10, true};
    TextSizeRule label_size;
    double label_patch = 0;

    // Coordinate labels: their font and their distance outside the outermost lines (from the line
    // to the label's centre; past a cut side it counts from the stub's end). With clear_of_stones
    // set the distance grows so that the label's box stays clear of a stone on the edge line at
    // every spacing. Row labels are drawn before column labels when rows_first is set; each label
    // is followed by its twin on the opposite side.
    CanvasFont coordinate_font{QStringLiteral("Arial"), 10, false};
    QColor coordinate_color{Qt::black};
    double coordinate_offset = 15;
    bool clear_of_stones = false;
    double label_gap = 2; // between a stone and a label clear of it
    bool rows_first = false;
};

// The board's rectangle (when the style has a board colour) and the grid lines of the window,
// lengthened by half a cell on cut sides: the columns left to right, then the rows top to bottom.
void draw_grid(BoardCanvas &canvas, const GridGeometry &grid, const BoardStyle &style, const QStringList &board_tags,
               const QStringList &grid_tags);
void draw_star_point(BoardCanvas &canvas, const QPointF &centre, const BoardStyle &style, const QStringList &tags);
// The star points of the style's rule that lie in the window, by column, then row.
void draw_star_points(BoardCanvas &canvas, const GridGeometry &grid, const BoardStyle &style, const QStringList &tags);

double stone_radius(const BoardStyle &style, double step);
// A stone; outline: none given takes the style's outline of the colour.
void draw_stone(BoardCanvas &canvas, const QPointF &centre, StoneColor color, const BoardStyle &style, double step,
                const std::optional<CanvasPen> &outline = std::nullopt);
// The colour of text on a stone: the other stone's fill.
QColor text_color_on(const BoardStyle &style, StoneColor stone);
// A number on a point (a stone's or a bare point's), in the style's number font.
void draw_stone_text(BoardCanvas &canvas, const QPointF &centre, const QString &text, const QColor &color,
                     const BoardStyle &style, double step, const QStringList &tags);

// A mark in the given colour at the spacing step; radius: the stone radius the marks follow
// (none: the style's radius at that spacing).
void draw_mark(BoardCanvas &canvas, const QPointF &centre, MarkShape shape, const QColor &color,
               const BoardStyle &style, double step, const QStringList &tags,
               std::optional<double> radius = std::nullopt);
// A label on a point; on_free_point: no stone under it (the patch of the style is drawn first).
void draw_point_label(BoardCanvas &canvas, const QPointF &centre, const QString &text, const QColor &color,
                      bool on_free_point, const BoardStyle &style, double step, const QStringList &tags);

// Where coordinate labels stand and which texts they carry.
struct CoordinateLabels {
    QStringList columns; // one per column shown, left to right
    QStringList rows;    // one per row shown, top to bottom
    bool top = false;
    bool bottom = false;
    bool left = false;
    bool right = false;
    QStringList column_tags;
    QStringList row_tags;
};

// The distance from the outermost line to the centre of a label beside it. across: the label's
// extent across the line in pixels (its height above and below the board, its width beside it).
double coordinate_distance(const BoardStyle &style, double step, double across);
// How far labels beside the line reach out from it (the far side of their box): column labels
// above or below (beside false) or row labels left or right (beside true).
double coordinate_reach(const BoardStyle &style, double step, const QStringList &texts, bool beside);
// The approximate box of a label in a canvas font (text is centred on its point): width, height.
QSizeF label_box(const QString &text, const CanvasFont &font);
// Column labels above and/or below, row labels left and/or right of the window.
void draw_coordinates(BoardCanvas &canvas, const GridGeometry &grid, const CoordinateLabels &labels,
                      const BoardStyle &style);

} // namespace eklo::shared
