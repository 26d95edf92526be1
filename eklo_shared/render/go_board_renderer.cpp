/*
 * Draws a window of a board onto a canvas, as the settings map and the appearance describe it.
 * draw_board is the main path: it re-reads the settings, works out the visible window, builds a
 * BoardStyle and hands both to the shared drawing functions, from the grid through stones and
 * marks to coordinates and move numbers. The window, kept in start_x, start_y, num_x and num_y,
 * also serves the drawing's size and the conversions between board points and canvas positions, so
 * these follow a change of settings once update_view has run.
 */
#include "eklo_shared/render/go_board_renderer.h"

#include "eklo_shared/board_view/board_view.h"
#include "eklo_shared/render/board_drawing.h"
#include "eklo_shared/render/coordinate_labels.h"

#include <QPoint>
#include <QSize>
#include <QVariantList>

#include <cmath>
#include <map>

namespace eklo::shared {

namespace {

const QString TAG_BOARD = QStringLiteral("board");
const QString TAG_GRID = QStringLiteral("grid");
const QString TAG_STAR = QStringLiteral("star");
const QString TAG_STONE = QStringLiteral("stone");
const QString TAG_TEXT = QStringLiteral("text");
const QString TAG_MARKUP = QStringLiteral("markup");
const QString TAG_LABEL = QStringLiteral("label");
const QString TAG_COORDINATE = QStringLiteral("coordinate");
const QString TAG_MOVE_NUMBER = QStringLiteral("move_number");
const QString MOVE_PREFIX = QStringLiteral("Move:");

int int_setting(const QVariantMap &settings, const QString &key, int fallback) {
    const auto it = settings.constFind(key);
    if (it == settings.constEnd()) return fallback;
    bool ok = false;
    const int value = it->toInt(&ok);
    return ok ? value : fallback;
}

double number_setting(const QVariantMap &settings, const QString &key, double fallback) {
    const auto it = settings.constFind(key);
    if (it == settings.constEnd()) return fallback;
    bool ok = false;
    const double value = it->toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

// A pair setting: a (first, second) list, a QSize or a QPoint; one number counts for both.
std::optional<QPoint> pair_value(const QVariant &value) {
    if (value.typeId() == QMetaType::QSize) return QPoint(value.toSize().width(), value.toSize().height());
    if (value.typeId() == QMetaType::QPoint) return value.toPoint();
    // Text is kept out of the list branch and read as one number below: "12" gives (12, 12). A
    // list has to hold two values that read as numbers, or there is no pair.
    if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString) {
        const QVariantList list = value.toList();
        if (list.size() != 2) return std::nullopt;
        bool ok_a = false;
        bool ok_b = false;
        const int a = list[0].toInt(&ok_a);
        const int b = list[1].toInt(&ok_b);
        if (ok_a && ok_b) return QPoint(a, b);
        return std::nullopt;
    }
    bool ok = false;
    const int n = value.toInt(&ok);
    if (ok) return QPoint(n, n);
    return std::nullopt;
}

bool bool_setting(const QVariantMap &settings, const QString &key, bool fallback) {
    const auto it = settings.constFind(key);
    if (it == settings.constEnd() || !it->isValid() || it->isNull()) return fallback;
    return it->toBool();
}

// first..first+count-1 inside 1..total, count clamped to 1..total.
std::pair<int, int> clamp_range(int first, int count, int total) {
    // The count is bounded first because the highest possible start depends on it. With total 19,
    // first 15 and count 12, the start can be 8 at most, so the window slides back to 8..19 and
    // keeps its 12 lines. total must be at least 1.
    count = qBound(1, count, total);
    first = qBound(1, first, total - count + 1);
    return {first, count};
}

} // namespace

// Longer numbers get a smaller share of the cell: at 30 pixels one digit gives 12.9, cut to 12,
// two give 12.3, also 12, and three give 9.
int stone_number_font_size(double cell_size, qsizetype characters) {
    const double factor = characters <= 1 ? 0.43 : characters == 2 ? 0.41 : 0.3;
    return qMax(1, static_cast<int>(cell_size * factor));
}

// A null settings pointer is replaced by an empty map, since the other methods read through it
// directly. The window starts as the whole board until update_view narrows it.
GoBoardRenderer::GoBoardRenderer(BoardCanvas *canvas_, const GoBoard *board_, std::shared_ptr<QVariantMap> settings_,
                                 double cell_size_, double margin_)
    : canvas(canvas_), board(board_), settings(settings_ ? std::move(settings_) : std::make_shared<QVariantMap>()),
      cell_size(cell_size_), margin(margin_) {
    read_settings();
    if (board) {
        num_x = board->num_x;
        num_y = board->num_y;
    }
}

// A setting of the map overrides its field when the map's value is new; an owner that sets the
// field alone (a resize, a colour chosen in a dialog) keeps its value until the map changes.
void GoBoardRenderer::read_settings() {
    const QVariantMap &s = *settings;
    // If the map says 30 and a resize sets the field to 24, the next read finds 30 again and
    // leaves 24; a map changed to 40 then takes over. An unreadable value falls back to the
    // current size.
    if (s.contains(QStringLiteral("cell_size"))) {
        const double value = number_setting(s, QStringLiteral("cell_size"), cell_size);
        if (last_cell_size_setting_ != value) cell_size = value;
        last_cell_size_setting_ = value;
    }
    const QString board_color = s.value(QStringLiteral("board_color")).toString();
    // A removed key reads as an empty text, which apply_board_color ignores, so the last colour
    // stays.
    if (last_board_color_setting_ != board_color) appearance.apply_board_color(s);
    last_board_color_setting_ = board_color;
    const auto it = s.constFind(QStringLiteral("show_coordinates"));
    if (it != s.constEnd()) {
        const bool value = it->toBool();
        if (last_show_coordinates_setting_ != value) show_coordinates = value;
        last_show_coordinates_setting_ = value;
    }
}

// Works out the window from the board's size and the settings. Call it before drawing_size or the
// coordinate conversions when either has changed. Without a board the old window stays.
void GoBoardRenderer::update_view() {
    if (!board) return;
    const QVariantMap &s = *settings;
    const int width = board->num_x;
    const int height = board->num_y;
    if (width < 1 || height < 1) { // a board without points shows nothing
        start_x = start_y = 1;
        num_x = num_y = 0;
        return;
    }
    const QString type = s.value(QStringLiteral("board_type"), FULL_BOARD).toString();
    const QString part = s.value(QStringLiteral("board_part"), QStringLiteral("Top Left")).toString();
    std::pair<int, int> columns{1, width};
    std::pair<int, int> rows{1, height};
    if (type == FULL_BOARD) {
    } else if (type == BOARD_TYPE_CUSTOM) {
        columns = clamp_range(int_setting(s, QStringLiteral("start_x"), 1),
                              int_setting(s, QStringLiteral("visible_width"), width), width);
        rows = clamp_range(int_setting(s, QStringLiteral("start_y"), 1),
                           int_setting(s, QStringLiteral("visible_height"), height), height);
    } else if (type == BOARD_TYPE_CORNER) {
        const QPoint size = pair_value(s.value(QStringLiteral("corner_size"))).value_or(QPoint(12, 12));
        const int cols = qBound(1, size.x(), width);
        const int rws = qBound(1, size.y(), height);
        columns = {part.contains(QStringLiteral("Right")) ? width - cols + 1 : 1, cols};
        rows = {part.contains(QStringLiteral("Bottom")) ? height - rws + 1 : 1, rws};
    } else if (type == BOARD_TYPE_SIDE) {
        const int lines = int_setting(s, QStringLiteral("side_width"), 11);
        // Compared as a whole text: a corner name such as the default "Top Left" goes to the other
        // branch and shows the top rows. One axis is narrowed; the other keeps its full range.
        if (part == QStringLiteral("Left") || part == QStringLiteral("Right")) {
            const int cols = qBound(1, lines, width);
            columns = {part == QStringLiteral("Right") ? width - cols + 1 : 1, cols};
        } else {
            const int rws = qBound(1, lines, height);
            rows = {part.contains(QStringLiteral("Bottom")) ? height - rws + 1 : 1, rws};
        }
    } else {
        // Taken by the centre type and by unknown types alike.
        const int size = int_setting(s, QStringLiteral("center_size"), 9);
        const int cols = qBound(1, size, width);
        const int rws = qBound(1, size, height);
        columns = {centered_interval(cols, width).first, cols};
        rows = {centered_interval(rws, height).first, rws};
    }
    start_x = columns.first;
    num_x = columns.second;
    start_y = rows.first;
    num_y = rows.second;
}

// There is one gap fewer than there are lines: 19 lines at 30 with a margin of 40 give 80 + 540 =
// 620.
QSizeF GoBoardRenderer::drawing_size() const {
    return {2 * margin + (num_x - 1) * cell_size, 2 * margin + (num_y - 1) * cell_size};
}

bool GoBoardRenderer::is_visible(int x, int y) const {
    return board && board->board.is_playing_point(x, y) && x >= start_x && x < start_x + num_x && y >= start_y &&
           y < start_y + num_y;
}

std::optional<QPointF> GoBoardRenderer::get_canvas_coordinates(int board_x, int board_y) const {
    if (!is_visible(board_x, board_y)) return std::nullopt;
    return QPointF(margin + (board_x - start_x) * cell_size, margin + (board_y - start_y) * cell_size);
}

std::optional<QPoint> GoBoardRenderer::get_board_coordinates(double canvas_x, double canvas_y) const {
    if (!(cell_size > 0)) return std::nullopt;
    // nearbyint rounds halves to the even number in the default rounding mode.
    const double gx = std::nearbyint((canvas_x - margin) / cell_size);
    const double gy = std::nearbyint((canvas_y - margin) / cell_size);
    // Must come before the casts: converting a double outside the range of int is undefined.
    if (!std::isfinite(gx) || !std::isfinite(gy) || std::abs(gx) > 1e6 || std::abs(gy) > 1e6) return std::nullopt;
    // With margin 40 and cells of 30 from column 1, canvas_x 85 is 1.5 cells in, rounds to 2 and
    // gives column 3. Positions nearest to a line outside the window are refused below.
    const int x = static_cast<int>(gx) + start_x;
    const int y = static_cast<int>(gy) + start_y;
    if (!is_visible(x, y)) return std::nullopt;
    return QPoint(x, y);
}

QColor GoBoardRenderer::contrast_color(const QString &stone) const {
    if (stone == BLACK_STONE || stone.startsWith(QStringLiteral("Move:B:"))) return appearance.white_stone_color;
    return appearance.markup_color;
}

// Built anew from appearance and settings, so a change shows at the next drawing. The star point
// rule stays empty because the board's own cells name the star points.
BoardStyle GoBoardRenderer::style() const {
    BoardStyle st;
    st.board_color = appearance.board_color;
    st.line_color = appearance.line_color;
    st.line_width = appearance.grid_line_width;
    // border_thickness is a factor, not a width: a grid width of 1.5 and a thickness of 2 give 3.
    st.edge_line_width = appearance.grid_line_width * number_setting(*settings, QStringLiteral("border_thickness"), 1);
    st.star_radius = star_point_radius;
    st.stone_radius = {0.5, 2, 0, false};
    st.black_fill = appearance.black_stone_color;
    st.white_fill = appearance.white_stone_color;
    st.black_outline = {appearance.black_stone_color, appearance.stone_outline_width};
    // Black whatever the stone colours are; draw_stone uses this pen for numbered stones of both
    // colours.
    st.white_outline = {QColor(Qt::black), appearance.stone_outline_width};
    st.stone_tags = {TAG_STONE};
    st.number_size = [](double step, const QString &text) { return double(stone_number_font_size(step, text.size())); };
    st.number_tags = {TAG_TEXT};
    st.mark_line_width = {0, 0, appearance.markup_line_width, false};
    st.label_size = st.number_size;
    st.label_patch = 0.34;
    st.coordinate_color = appearance.line_color;
    st.coordinate_offset = 15;
    return st;
}

GridGeometry GoBoardRenderer::grid_geometry() const {
    GridGeometry g;
    g.origin = QPointF(margin, margin);
    g.step = cell_size;
    g.columns = num_x;
    g.rows = num_y;
    g.first_column = start_x;
    g.first_row = start_y;
    g.board_columns = board ? board->num_x : 0;
    g.board_rows = board ? board->num_y : 0;
    return g;
}

void GoBoardRenderer::draw_board() {
    if (!canvas) return;
    // Cleared even without a board, so an old drawing does not stay behind.
    canvas->delete_all();
    if (!board) return;
    // Both calls have to come before the style and the grid, which use the colours and the window
    // they set.
    read_settings();
    update_view();
    if (num_x < 1 || num_y < 1) return;
    const BoardStyle st = style();
    draw_grid(st);
    for (int x = start_x; x < start_x + num_x; ++x) {
        for (int y = start_y; y < start_y + num_y; ++y) {
            const BoardCell &cell = board->board.at(x, y);
            const QPointF c = *get_canvas_coordinates(x, y);
            draw_stone(c.x(), c.y(), cell.stone, st);
            if (!cell.markup.isEmpty()) draw_markup(c.x(), c.y(), cell.markup, cell.stone, st);
        }
    }
    if (show_coordinates) draw_coordinates(st);
    if (settings->contains(QStringLiteral("move_sequence")) &&
        bool_setting(*settings, QStringLiteral("show_move_numbers"), true))
        draw_move_numbers(st);
}

void GoBoardRenderer::draw_grid(const BoardStyle &st) {
    // The full name is needed: inside the class, draw_grid means the method, which hides the free
    // function.
    eklo::shared::draw_grid(*canvas, grid_geometry(), st, {TAG_BOARD}, {TAG_GRID});
    // The board marks its own star points (callers may write cell types).
    for (int x = start_x; x < start_x + num_x; ++x) {
        for (int y = start_y; y < start_y + num_y; ++y) {
            if (board->board.at(x, y).type != CELL_HANDICAP_POINT) continue;
            draw_star_point(*canvas, *get_canvas_coordinates(x, y), st, {TAG_STAR});
        }
    }
}

// Entry for a single stone. It checks the canvas and builds a style, both of which draw_board has
// done before it calls the other overload.
void GoBoardRenderer::draw_stone(double x, double y, const QString &stone) {
    if (!canvas || stone.isEmpty()) return;
    draw_stone(x, y, stone, style());
}

void GoBoardRenderer::draw_stone(double x, double y, const QString &stone, const BoardStyle &st) {
    if (stone.isEmpty()) return;
    const QPointF centre(x, y);
    if (stone == BLACK_STONE) {
        eklo::shared::draw_stone(*canvas, centre, StoneColor::Black, st, cell_size);
    } else if (stone == WHITE_STONE) {
        eklo::shared::draw_stone(*canvas, centre, StoneColor::White, st, cell_size);
    } else if (stone.startsWith(MOVE_PREFIX)) {
        const QStringList parts = stone.split(u':');
        // "Move:B:12" splits into "Move", "B" and "12". A marker of another shape, such as
        // "Move:B:" with no number, draws nothing.
        if (parts.size() != 3 || (parts[1] != u"B" && parts[1] != u"W") || parts[2].isEmpty()) return;
        // The shared function skips a stone without a radius by itself, but the number would still
        // be drawn.
        if (!(stone_radius(st, cell_size) > 0)) return;
        const StoneColor color = parts[1] == u"B" ? StoneColor::Black : StoneColor::White;
        // A numbered stone has a black rim whatever its colour.
        eklo::shared::draw_stone(*canvas, centre, color, st, cell_size, st.white_outline);
        draw_stone_text(*canvas, centre, parts[2], text_color_on(st, color), st, cell_size, st.number_tags);
    }
}

void GoBoardRenderer::draw_markup(double x, double y, const QString &markup, const QString &stone,
                                  const BoardStyle &st) {
    const QColor color = contrast_color(stone);
    const QPointF centre(x, y);
    static const std::map<QString, MarkShape> shapes{{MARK_TRIANGLE, MarkShape::Triangle},
                                                     {MARK_SQUARE, MarkShape::Square},
                                                     {MARK_CIRCLE, MarkShape::Circle},
                                                     {MARK_CROSS, MarkShape::Cross}};
    if (const auto it = shapes.find(markup); it != shapes.end()) {
        draw_mark(*canvas, centre, it->second, color, st, cell_size, {TAG_MARKUP});
    } else if (markup.startsWith(MARK_LABEL_PREFIX)) {
        const QString text = markup.mid(MARK_LABEL_PREFIX.size());
        // Otherwise an empty label would leave a bare patch over the grid.
        if (text.isEmpty()) return;
        // The grid lines would cross the text: the label sits on a patch of board.
        draw_point_label(*canvas, centre, text, color, GoBoard::is_free_stone(stone), st, cell_size,
                         {TAG_MARKUP, TAG_LABEL});
    }
}

// st comes by value: the font size set below must not reach the style that draw_board goes on
// using.
void GoBoardRenderer::draw_coordinates(BoardStyle st) {
    const QString mode = settings->value(QStringLiteral("coordinates_mode")).toString();
    // No mode means all four sides; "2 side" keeps top and left, and other texts give no labels.
    const bool all_sides = mode.isEmpty() || mode == QStringLiteral("4 side");
    if (!all_sides && mode != QStringLiteral("2 side")) return;
    const QString coordinate_style = settings->value(QStringLiteral("coordinate_style"), COORDINATES_NUMERIC_ALPHA)
                                         .toString();
    CoordinateLabels labels;
    for (int i = 0; i < num_x; ++i) labels.columns.append(coordinate_label(start_x + i, coordinate_style));
    // Rows are labelled from the bottom: on 19 lines the top row gives 19 − 1 + 1 = 19.
    for (int j = 0; j < num_y; ++j)
        labels.rows.append(coordinate_label(board->num_y - (start_y + j) + 1, coordinate_style));
    labels.top = labels.left = true;
    labels.bottom = labels.right = all_sides;
    labels.column_tags = labels.row_tags = {TAG_COORDINATE};
    qsizetype longest = 1;
    for (const QString &text : labels.columns) longest = qMax(longest, text.size());
    // Arial 10 as long as the cells leave room for it; smaller on dense grids, so that neighbouring
    // labels (two characters past 19 lines) stay apart: a character is about 0.7 em wide.
    const double fits = 0.8 * cell_size / (double(longest) * 0.7 * 96.0 / 72.0);
    // Cells of 30 with one character would allow 15, so the size stops at 10; cells of 15 with two
    // characters have room for 6.4, less than half a cell, and get 6.4. Below 5 it shrinks no
    // further.
    st.coordinate_font.size = qBound(5.0, qMin(cell_size * 0.5, fits), 10.0);
    eklo::shared::draw_coordinates(*canvas, grid_geometry(), labels, st);
}

// Numbers the points of a move sequence on top of the drawn board. It collects first and draws
// after, so a repeated point gets one text.
void GoBoardRenderer::draw_move_numbers(const BoardStyle &st) {
    const QVariantList points = settings->value(QStringLiteral("move_sequence")).toList();
    const QVariantList numbers = settings->value(QStringLiteral("move_sequence_numbers")).toList();
    const int start = qMax(1, int_setting(*settings, QStringLiteral("move_sequence_start_number"), 1));
    std::map<std::pair<int, int>, int> latest; // a point played twice shows its latest number
    for (qsizetype i = 0; i < points.size(); ++i) {
        const auto p = pair_value(points[i]);
        // Skipped entries still use up their place, so later moves keep their numbers.
        if (!p || !is_visible(p->x(), p->y())) continue;
        bool ok = false;
        int number = i < numbers.size() ? numbers[i].toInt(&ok) : 0;
        // ok stays false when the list of numbers is too short or its entry unreadable; the move
        // then counts on from start: with start 5 the third entry gets 7.
        if (!ok) number = start + static_cast<int>(i);
        // Keyed by row, then column, so the numbers are drawn row by row from the top.
        latest[{p->y(), p->x()}] = number;
    }
    for (const auto &[yx, number] : latest) {
        const int x = yx.second;
        const int y = yx.first;
        const QString stone = board->board.at(x, y).stone;
        if (stone.startsWith(MOVE_PREFIX)) continue; // the marker carries its own number
        const QColor color = stone == BLACK_STONE   ? text_color_on(st, StoneColor::Black)
                             : stone == WHITE_STONE ? text_color_on(st, StoneColor::White)
                                                    : appearance.line_color;
        draw_stone_text(*canvas, *get_canvas_coordinates(x, y), QString::number(number), color, st, cell_size,
                        {TAG_MOVE_NUMBER, TAG_TEXT});
    }
}

} // namespace eklo::shared
