/*
 * Draws a Go diagram from SGF, either as vector items on a canvas or as a black-and-white PNG. For
 * the vector form the SGF is first replayed into a preview, then vector_board_geometry fits the
 * window into the rectangle, and a style built from that geometry sets the sizes. Items are
 * painted back to front, so the order of the drawing steps decides what covers what. The PNG form
 * shares none of this: it takes the colour preview and reduces it to two tones.
 */
#include "eklo_book/problem_book/vector_board.h"

#include "eklo_core/errors.h"
#include "eklo_shared/preview/render_sgf_preview.h"
#include "eklo_shared/preview/sgf_preview.h"
#include "eklo_shared/render/board_drawing.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>

namespace eklo::book::problem_book {

namespace {

const QColor GRID_COLOR = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
const QColor BLACK_FILL = QColor::fromRgbF(0.05f, 0.05f, 0.05f);
const QString BOARD_FONT = QStringLiteral("eklo-board");

// The same list serves for columns and rows, so 19 gives 3 x 3 = 9 star points. Boards that are
// not square, and sizes other than 19, 13 and 9, get none.
QList<int> star_lines(int width, int height) {
    if (width != height) return {};
    if (width == 19) return {3, 9, 15};
    if (width == 13) return {3, 6, 9};
    if (width == 9) return {2, 4, 6};
    return {};
}

// Most sizes scale with the cell but have a floor that keeps small diagrams legible: at a cell of
// 4.72 a star point would have radius 0.42 and gets 0.75.
shared::BoardStyle book_style(const VectorBoardGeometry &g) {
    shared::BoardStyle s;
    s.line_color = GRID_COLOR;
    s.line_width = s.edge_line_width = g.line_width;
    s.star_radius = std::max(0.75, 0.09 * g.cell);
    // 0.47 and 1.8 repeat the stone radius of vector_board_geometry. Change them together, because
    // marks and label discs take their radius from the geometry.
    s.stone_radius = {0.47, 0, 1.8, false};
    s.black_fill = BLACK_FILL;
    s.white_fill = Qt::white;
    s.black_outline = s.white_outline = {QColor(Qt::black), std::max(0.45, g.line_width)};
    s.marks_follow_radius = true;
    s.equilateral_triangle = false;
    s.triangle_size = s.square_size = s.circle_size = s.cross_size = {0.48};
    s.mark_line_width = {0.075, 0, 0.55, false};
    s.number_font = s.label_font = {BOARD_FONT, 10, true};
    // The more digits, the smaller the type, so that the number fits on its stone: at a cell of
    // 10, move 7 gets 6.8, move 23 gets 5.4 and move 105 gets the floor of 4.5.
    s.number_size = [](double cell, const QString &text) {
        const int n = text.toInt();
        return std::max(4.5, cell * (n < 10 ? 0.68 : n < 100 ? 0.54 : 0.43));
    };
    // At a cell of 10 a single letter gets 7.2 and a longer label 5.8.
    s.label_size = [](double cell, const QString &text) {
        return std::max(5.2, cell * (text.size() == 1 ? 0.72 : 0.58));
    };
    return s;
}

// Every point of a point list value ("aa" or the rectangle "aa:cc"), 0-based.
QList<QPoint> value_points(const QString &value, int width, int height) {
    QList<QPoint> out;
    const qsizetype colon = value.indexOf(u':');
    const auto a = shared::sgf::point(colon < 0 ? value : value.left(colon), width, height);
    // An unreadable first corner yields no points; an unreadable second one leaves just the first.
    if (!a) return out;
    const auto b = colon < 0 ? a : shared::sgf::point(value.mid(colon + 1), width, height);
    if (!b) return {*a};
    // The corners may come in either order: "cc:aa" gives the same nine points as "aa:cc". A
    // single point has a equal to b, so each loop runs once.
    for (int x = std::min(a->x(), b->x()); x <= std::max(a->x(), b->x()); ++x)
        for (int y = std::min(a->y(), b->y()); y <= std::max(a->y(), b->y()); ++y) out << QPoint(x, y);
    return out;
}

} // namespace

// Fits the window, or the whole board without a viewport, into the rectangle. The shorter side
// sets margin and cell, and the grid is then centred on both axes, so a wide rectangle leaves
// equal space left and right. For a 10 x 10 window in 100 x 100 the cell is 85 / 9 = 9.44.
VectorBoardGeometry vector_board_geometry(const QRectF &rect, int board_width, int board_height,
                                          const std::optional<Viewport> &viewport) {
    VectorBoardGeometry g;
    if (viewport) {
        g.x0 = viewport->x, g.y0 = viewport->y, g.columns = viewport->width, g.rows = viewport->height;
    } else {
        g.columns = board_width, g.rows = board_height;
    }
    const double side = std::min(rect.width(), rect.height());
    g.margin = std::max(2.2, 0.075 * side);
    // The smaller of the two cells is taken so that both directions fit. max(1, ...) avoids a
    // division by zero for a window one point wide or high.
    g.cell = std::min((side - 2 * g.margin) / std::max(1, g.columns - 1),
                      (side - 2 * g.margin) / std::max(1, g.rows - 1));
    const double grid_w = (g.columns - 1) * g.cell, grid_h = (g.rows - 1) * g.cell;
    g.origin = {rect.left() + (rect.width() - grid_w) / 2, rect.top() + (rect.height() - grid_h) / 2};
    g.stone_radius = std::max(1.8, 0.47 * g.cell);
    // The limits take over below a cell of about 9.1 and above about 15.7.
    g.line_width = std::clamp(0.035 * g.cell, 0.32, 0.55);
    return g;
}

// The SGF is read before the first item is drawn, so an error from the preview leaves the canvas
// untouched.
void insert_vector_board(shared::BoardCanvas &canvas, const QRectF &rect, const QString &sgf,
                         const std::optional<VariationPath> &variation_path, const std::optional<Viewport> &viewport) {
    const shared::SgfPreview preview = shared::build_sgf_preview(sgf, false, variation_path, true);
    const VectorBoardGeometry g = vector_board_geometry(rect, preview.width, preview.height, viewport);
    const shared::BoardStyle style = book_style(g);

    canvas.create_rectangle(rect, Qt::white, {}, {QStringLiteral("background")});
    // With a viewport the column lines run 0.34 of a cell past the top row and the row lines as
    // far past the right column; the left and bottom ends stop on the grid.
    const double tail = viewport ? 0.34 * g.cell : 0;
    const double top = g.origin.y() - tail, bottom = g.origin.y() + (g.rows - 1) * g.cell;
    const double left = g.origin.x(), right = g.origin.x() + (g.columns - 1) * g.cell + tail;
    const shared::CanvasPen grid_pen{GRID_COLOR, g.line_width};
    for (int i = 0; i < g.columns; ++i) {
        const double x = g.origin.x() + i * g.cell;
        canvas.create_line(QLineF(x, top, x, bottom), grid_pen, {QStringLiteral("grid")});
    }
    for (int j = 0; j < g.rows; ++j) {
        const double y = g.origin.y() + j * g.cell;
        canvas.create_line(QLineF(left, y, right, y), grid_pen, {QStringLiteral("grid")});
    }
    // Star points come from the size of the whole board, not of the window, so a 10 x 10 part of a
    // 19 x 19 board keeps its own.
    const QList<int> stars = star_lines(preview.width, preview.height);
    for (int x : stars)
        for (int y : stars)
            if (g.visible(x, y)) shared::draw_star_point(canvas, g.centre(x, y), style, {QStringLiteral("star")});

    for (const auto &[p, colour] : preview.stones) {
        if (!g.visible(p.x(), p.y())) continue;
        shared::draw_stone(canvas, g.centre(p.x(), p.y()),
                           colour == QStringLiteral("B") ? shared::StoneColor::Black : shared::StoneColor::White, style,
                           g.cell);
    }
    // White on a black stone, black on a white stone or a free point.
    const auto ink = [&preview](const QPoint &p) {
        const auto it = preview.stones.find(p);
        return it != preview.stones.end() && it->second == QStringLiteral("B") ? QColor(Qt::white) : QColor(Qt::black);
    };
    const std::array<std::pair<const char *, shared::MarkShape>, 4> marks = {{{"TR", shared::MarkShape::Triangle},
                                                                              {"SQ", shared::MarkShape::Square},
                                                                              {"CR", shared::MarkShape::Circle},
                                                                              {"MA", shared::MarkShape::Cross}}};
    for (const auto &[property, shape] : marks) {
        for (const QString &value : preview.properties.value(QString::fromLatin1(property))) {
            for (const QPoint &p : value_points(value, preview.width, preview.height)) {
                // A point with a move number or a replay marker gets no mark, since the two would
                // be drawn over each other.
                if (!g.visible(p.x(), p.y()) || preview.move_numbers.count(p) || preview.replay_markers.count(p))
                    continue;
                shared::draw_mark(canvas, g.centre(p.x(), p.y()), shape, ink(p), style, g.cell,
                                  {QStringLiteral("mark")}, g.stone_radius);
            }
        }
    }
    for (const auto &[p, marker] : preview.replay_markers) {
        if (!g.visible(p.x(), p.y())) continue;
        // Two marker values stand for shapes; other values are written out as text.
        if (marker == shared::MARKER_TRIANGLE || marker == shared::MARKER_SQUARE) {
            shared::draw_mark(canvas, g.centre(p.x(), p.y()),
                              marker == shared::MARKER_TRIANGLE ? shared::MarkShape::Triangle
                                                                : shared::MarkShape::Square,
                              ink(p), style, g.cell, {QStringLiteral("marker")}, g.stone_radius);
        } else {
            canvas.create_text(g.centre(p.x(), p.y()), marker, {BOARD_FONT, std::max(5.0, 0.62 * g.cell), true}, ink(p),
                               {QStringLiteral("marker")});
        }
    }
    // Labels are gathered before the numbers are drawn, because a label suppresses the number on
    // its point.
    std::vector<std::pair<QPoint, QString>> labels;
    for (const QString &value : preview.properties.value(QStringLiteral("LB"))) {
        const qsizetype colon = value.indexOf(u':');
        // The value is split at its first colon, so "aa:b:c" labels aa with "b:c". Values without
        // a colon, with an unreadable point or outside the window are dropped.
        if (colon < 0) continue;
        const auto p = shared::sgf::point(value.left(colon), preview.width, preview.height);
        if (p && g.visible(p->x(), p->y())) labels.emplace_back(*p, value.mid(colon + 1));
    }
    for (const auto &[point, number] : preview.move_numbers) {
        const QPoint p = point;
        // A number needs a stone to stand on, so a move whose point is empty in the final position
        // shows none.
        if (!preview.stones.count(p) || !g.visible(p.x(), p.y())) continue;
        if (std::any_of(labels.begin(), labels.end(), [&p](const auto &l) { return l.first == p; })) continue;
        shared::draw_stone_text(canvas, g.centre(p.x(), p.y()), QString::number(number), ink(p), style, g.cell,
                                {QStringLiteral("number")});
    }
    for (const auto &[p, text] : labels) {
        const QPointF c = g.centre(p.x(), p.y());
        const bool free = !preview.stones.count(p);
        // On a free point the white disc blanks out the grid lines, which would otherwise run
        // through the text. It must be drawn before the text.
        if (free) {
            const double r = g.stone_radius;
            canvas.create_oval(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::white, {}, {QStringLiteral("label")});
        }
        shared::draw_point_label(canvas, c, text.left(4), ink(p), false, style, g.cell, {QStringLiteral("label")});
    }
}

QByteArray monochrome_png(const QString &sgf, int size, const std::optional<VariationPath> &variation_path,
                          const std::optional<Viewport> &viewport) {
    std::optional<QRect> window;
    if (viewport) window = QRect(viewport->x, viewport->y, viewport->width, viewport->height);
    // The fixed 32-bit format lets the loop below read each row as QRgb values.
    const QImage colour = shared::render_sgf_preview(sgf, std::max(180, size), false, variation_path, window, true)
                              .convertToFormat(QImage::Format_RGB32);
    QImage grey(colour.size(), QImage::Format_Grayscale8);
    int low = 255, high = 0;
    for (int y = 0; y < colour.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(colour.constScanLine(y));
        uchar *out = grey.scanLine(y);
        for (int x = 0; x < colour.width(); ++x) {
            // ITU-R 601 luma, the usual greyscale of photo tools
            const int v = (qRed(in[x]) * 299 + qGreen(in[x]) * 587 + qBlue(in[x]) * 114) / 1000;
            out[x] = uchar(v);
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // Maps the darkest grey to 0 and the lightest to 255. With low 40 and high 220 the scale is
    // 1.417 and the offset -56.7, so grey 143 becomes 145 and turns white, while 142 becomes 144
    // and turns black. A picture of one single grey has no range to stretch and goes to the
    // threshold unchanged.
    const double scale = high > low ? 255.0 / (high - low) : 1.0;
    const double offset = high > low ? -low * scale : 0.0;
    for (int y = 0; y < grey.height(); ++y) {
        uchar *row = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            const int stretched = std::clamp(int(row[x] * scale + offset), 0, 255);
            row[x] = stretched >= 145 ? 255 : 0;
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(0); // the smallest file
    if (!writer.write(grey))
        throw core::RuntimeError(QStringLiteral("Cannot encode PNG: %1").arg(writer.errorString()));
    return png;
}

} // namespace eklo::book::problem_book
