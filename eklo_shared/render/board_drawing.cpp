/*
 * Turns a window of a board into lines, shapes and texts on a canvas. The functions hold no state:
 * geometry, style and spacing come in with the call, and sizes come from the style's rules and
 * numbers. What lies underneath is issued first, such as the board's rectangle before its lines,
 * so a caller layers a drawing by the order of its calls. Coordinate labels take their distance
 * from an estimated text box, which coordinate_reach uses too, so the room it reports matches what
 * draw_coordinates places.
 */
#include "eklo_shared/render/board_drawing.h"

#include <algorithm>
#include <cmath>

namespace eklo::shared {

// With factor 0.5 and inset 2, a spacing of 30 gives 15 − 2 = 13, and a spacing of 3 gives −0.5,
// lifted to a minimum of 0. whole_pixels cuts before the inset comes off: 25 gives 12.5, then 12,
// then 10.
double SpacingRule::at(double step) const {
    double value = factor * step;
    if (whole_pixels) value = std::trunc(value);
    return std::max(minimum, value - inset);
}

void draw_grid(BoardCanvas &canvas, const GridGeometry &grid, const BoardStyle &style, const QStringList &board_tags,
               const QStringList &grid_tags) {
    const double half = grid.step / 2;
    const double left = grid.left_line() - (grid.cut_left() ? half : 0);
    const double right = grid.right_line() + (grid.cut_right() ? half : 0);
    const double top = grid.top_line() - (grid.cut_top() ? half : 0);
    const double bottom = grid.bottom_line() + (grid.cut_bottom() ? half : 0);
    // Comes first so that the lines lie on top. The empty pen has an invalid colour, which means
    // no outline.
    if (style.board_color.isValid())
        canvas.create_rectangle(QRectF(QPointF(left, top), QPointF(right, bottom)), style.board_color, {}, board_tags);
    for (int i = 0; i < grid.columns; ++i) {
        const int line = grid.first_column + i;
        const bool edge = line == 1 || line == grid.board_columns;
        const double x = grid.origin.x() + i * grid.step;
        canvas.create_line(QLineF(x, top, x, bottom),
                           {style.line_color, edge ? style.edge_line_width : style.line_width}, grid_tags);
    }
    for (int j = 0; j < grid.rows; ++j) {
        const int line = grid.first_row + j;
        const bool edge = line == 1 || line == grid.board_rows;
        const double y = grid.origin.y() + j * grid.step;
        canvas.create_line(QLineF(left, y, right, y),
                           {style.line_color, edge ? style.edge_line_width : style.line_width}, grid_tags);
    }
}

void draw_star_point(BoardCanvas &canvas, const QPointF &centre, const BoardStyle &style, const QStringList &tags) {
    const double r = style.star_radius;
    canvas.create_oval(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), style.line_color, style.star_outline,
                       tags);
}

void draw_star_points(BoardCanvas &canvas, const GridGeometry &grid, const BoardStyle &style, const QStringList &tags) {
    // Calling an empty std::function would throw.
    if (!style.star_points) return;
    QList<QPoint> points = style.star_points(grid.board_columns, grid.board_rows);
    // QPoint has no ordering of its own; sorting makes the drawing order independent of the
    // rule's.
    std::sort(points.begin(), points.end(),
              [](const QPoint &a, const QPoint &b) { return std::pair(a.x(), a.y()) < std::pair(b.x(), b.y()); });
    for (const QPoint &p : points) {
        if (p.x() < grid.first_column || p.x() >= grid.first_column + grid.columns || p.y() < grid.first_row ||
            p.y() >= grid.first_row + grid.rows)
            continue;
        draw_star_point(canvas, grid.centre(p.x(), p.y()), style, tags);
    }
}

double stone_radius(const BoardStyle &style, double step) { return style.stone_radius.at(step); }

void draw_stone(BoardCanvas &canvas, const QPointF &centre, StoneColor color, const BoardStyle &style, double step,
                const std::optional<CanvasPen> &outline) {
    const double r = stone_radius(style, step);
    // A stone without a size is left out altogether, not drawn as a dot.
    if (!(r > 0)) return;
    const bool black = color == StoneColor::Black;
    QStringList tags = style.stone_tags;
    tags += black ? style.black_tags : style.white_tags;
    canvas.create_oval(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r),
                       black ? style.black_fill : style.white_fill,
                       outline ? *outline : (black ? style.black_outline : style.white_outline), tags);
}

QColor text_color_on(const BoardStyle &style, StoneColor stone) {
    return stone == StoneColor::Black ? style.white_fill : style.black_fill;
}

void draw_stone_text(BoardCanvas &canvas, const QPointF &centre, const QString &text, const QColor &color,
                     const BoardStyle &style, double step, const QStringList &tags) {
    CanvasFont font = style.number_font;
    // Without a rule the size stored in the style's font stands.
    if (style.number_size) font.size = style.number_size(step, text);
    canvas.create_text(centre, text, font, color, tags);
}

void draw_mark(BoardCanvas &canvas, const QPointF &centre, MarkShape shape, const QColor &color,
               const BoardStyle &style, double step, const QStringList &tags, std::optional<double> radius) {
    // A given radius counts only when marks follow it; otherwise the half-sizes scale with the
    // spacing. The pen's width follows the spacing in both cases.
    const double base = style.marks_follow_radius ? radius.value_or(stone_radius(style, step)) : step;
    const CanvasPen pen{color, style.mark_line_width.at(step)};
    const double x = centre.x();
    const double y = centre.y();
    switch (shape) {
    case MarkShape::Triangle: {
        const double s = style.triangle_size.at(base);
        // s is the distance from centre to corner, and 0.866 is about half the root of 3: for s =
        // 9 the base corners lie 7.8 to each side and 4.5 below, which keeps the triangle's middle
        // on the point.
        if (style.equilateral_triangle)
            canvas.create_polygon(
                {QPointF(x, y - s), QPointF(x - s * 0.866, y + s / 2), QPointF(x + s * 0.866, y + s / 2)}, {}, pen,
                tags);
        else canvas.create_polygon({QPointF(x, y - s), QPointF(x - s, y + s), QPointF(x + s, y + s)}, {}, pen, tags);
        break;
    }
    case MarkShape::Square: {
        const double s = style.square_size.at(base);
        canvas.create_rectangle(QRectF(x - s, y - s, 2 * s, 2 * s), {}, pen, tags);
        break;
    }
    case MarkShape::Circle: {
        const double s = style.circle_size.at(base);
        canvas.create_oval(QRectF(x - s, y - s, 2 * s, 2 * s), {}, pen, tags);
        break;
    }
    case MarkShape::Cross: {
        const double s = style.cross_size.at(base);
        canvas.create_line(QLineF(x - s, y - s, x + s, y + s), pen, tags);
        canvas.create_line(QLineF(x - s, y + s, x + s, y - s), pen, tags);
        break;
    }
    }
}

void draw_point_label(BoardCanvas &canvas, const QPointF &centre, const QString &text, const QColor &color,
                      bool on_free_point, const BoardStyle &style, double step, const QStringList &tags) {
    // On a stone the patch would cover the stone, so it is drawn for free points alone. At spacing
    // 30 a label_patch of 0.34 gives a square 20.4 pixels wide.
    if (on_free_point && style.label_patch > 0 && style.board_color.isValid()) {
        const double s = step * style.label_patch;
        canvas.create_rectangle(QRectF(centre.x() - s, centre.y() - s, 2 * s, 2 * s), style.board_color, {}, tags);
    }
    CanvasFont font = style.label_font;
    if (style.label_size) font.size = style.label_size(step, text);
    canvas.create_text(centre, text, font, color, tags);
}

// Estimates from the characters alone, without asking Qt for font metrics. "19" at 10 points, not
// bold: an em is 13.33 pixels, so the box is 1.28 × 13.33 = 17.1 wide and 16 high.
QSizeF label_box(const QString &text, const CanvasFont &font) {
    // Widths of the widest common sans faces (the canvases fall back to DejaVu Sans where Arial is
    // missing), in em: digits, capitals (W and M wider), other characters.
    const double em = font.size * 96.0 / 72.0;
    double width = 0;
    for (const QChar c : text) {
        // W and M are tested before isUpper, which holds for them too.
        if (c.isDigit()) width += 0.64;
        else if (c == u'W' || c == u'M') width += 1.0;
        else if (c.isUpper()) width += 0.78;
        else width += 0.64;
    }
    if (font.bold) width *= 1.1;
    // The height of the text's line: capitals reach about 0.4 em above its centre, descenders
    // (a J in some faces) nearly 0.6 em below it.
    return {width * em, 1.2 * em};
}

double coordinate_distance(const BoardStyle &style, double step, double across) {
    if (!style.clear_of_stones) return style.coordinate_offset;
    // Radius 13, gap 2 and a label 16 high need 13 + 2 + 8 = 23 pixels, more than an offset of 15.
    // On a dense grid with radius 3 the sum is 13 and the offset wins.
    const double clear = stone_radius(style, step) + style.label_gap + across / 2;
    return std::max(style.coordinate_offset, std::ceil(clear));
}

namespace {

// The labels' extent across the line: the tallest box above and below, the widest beside.
double label_extent(const BoardStyle &style, const QStringList &texts, bool beside) {
    double extent = 0;
    for (const QString &t : texts) {
        const QSizeF box = label_box(t, style.coordinate_font);
        extent = std::max(extent, beside ? box.width() : box.height());
    }
    return extent;
}

} // namespace

double coordinate_reach(const BoardStyle &style, double step, const QStringList &texts, bool beside) {
    const double extent = label_extent(style, texts, beside);
    // The distance ends at the label's centre, so the outer half of the box is added: 23 + 8 = 31.
    return coordinate_distance(style, step, extent) + extent / 2;
}

void draw_coordinates(BoardCanvas &canvas, const GridGeometry &grid, const CoordinateLabels &labels,
                      const BoardStyle &style) {
    const double half = grid.step / 2;
    // One distance serves both opposite sides, taken from the largest label, so the labels of a
    // side stand in one line.
    const double above = coordinate_distance(style, grid.step, label_extent(style, labels.columns, false));
    const double beside = coordinate_distance(style, grid.step, label_extent(style, labels.rows, true));
    const double top = grid.top_line() - (grid.cut_top() ? half : 0) - above;
    const double bottom = grid.bottom_line() + (grid.cut_bottom() ? half : 0) + above;
    const double left = grid.left_line() - (grid.cut_left() ? half : 0) - beside;
    const double right = grid.right_line() + (grid.cut_right() ? half : 0) + beside;
    const auto columns = [&] {
        // A short list leaves the last lines unlabelled, and surplus texts are ignored.
        for (qsizetype i = 0; i < labels.columns.size() && i < grid.columns; ++i) {
            const double x = grid.origin.x() + double(i) * grid.step;
            const QString &text = labels.columns[i];
            if (labels.top)
                canvas.create_text(QPointF(x, top), text, style.coordinate_font, style.coordinate_color,
                                   labels.column_tags);
            if (labels.bottom)
                canvas.create_text(QPointF(x, bottom), text, style.coordinate_font, style.coordinate_color,
                                   labels.column_tags);
        }
    };
    const auto rows = [&] {
        for (qsizetype j = 0; j < labels.rows.size() && j < grid.rows; ++j) {
            const double y = grid.origin.y() + double(j) * grid.step;
            const QString &text = labels.rows[j];
            if (labels.left)
                canvas.create_text(QPointF(left, y), text, style.coordinate_font, style.coordinate_color,
                                   labels.row_tags);
            if (labels.right)
                canvas.create_text(QPointF(right, y), text, style.coordinate_font, style.coordinate_color,
                                   labels.row_tags);
        }
    };
    if (style.rows_first) {
        rows();
        columns();
    } else {
        columns();
        rows();
    }
}

} // namespace eklo::shared
