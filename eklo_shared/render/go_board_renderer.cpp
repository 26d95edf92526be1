#include "eklo_shared/render/go_board_renderer.h"

#include "eklo_shared/board_view/board_view.h"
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
    count = qBound(1, count, total);
    first = qBound(1, first, total - count + 1);
    return {first, count};
}

} // namespace

int stone_number_font_size(double cell_size, qsizetype characters) {
    const double factor = characters <= 1 ? 0.43 : characters == 2 ? 0.41 : 0.3;
    return qMax(1, static_cast<int>(cell_size * factor));
}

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
    if (s.contains(QStringLiteral("cell_size"))) {
        const double value = number_setting(s, QStringLiteral("cell_size"), cell_size);
        if (last_cell_size_setting_ != value) cell_size = value;
        last_cell_size_setting_ = value;
    }
    const QString board_color = s.value(QStringLiteral("board_color")).toString();
    if (last_board_color_setting_ != board_color) appearance.apply_board_color(s);
    last_board_color_setting_ = board_color;
    const auto it = s.constFind(QStringLiteral("show_coordinates"));
    if (it != s.constEnd()) {
        const bool value = it->toBool();
        if (last_show_coordinates_setting_ != value) show_coordinates = value;
        last_show_coordinates_setting_ = value;
    }
}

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
        if (part == QStringLiteral("Left") || part == QStringLiteral("Right")) {
            const int cols = qBound(1, lines, width);
            columns = {part == QStringLiteral("Right") ? width - cols + 1 : 1, cols};
        } else {
            const int rws = qBound(1, lines, height);
            rows = {part.contains(QStringLiteral("Bottom")) ? height - rws + 1 : 1, rws};
        }
    } else {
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
    if (!std::isfinite(gx) || !std::isfinite(gy) || std::abs(gx) > 1e6 || std::abs(gy) > 1e6) return std::nullopt;
    const int x = static_cast<int>(gx) + start_x;
    const int y = static_cast<int>(gy) + start_y;
    if (!is_visible(x, y)) return std::nullopt;
    return QPoint(x, y);
}

QColor GoBoardRenderer::contrast_color(const QString &stone) const {
    if (stone == BLACK_STONE || stone.startsWith(QStringLiteral("Move:B:"))) return appearance.white_stone_color;
    return appearance.markup_color;
}

void GoBoardRenderer::draw_board() {
    if (!canvas) return;
    canvas->delete_all();
    if (!board) return;
    read_settings();
    update_view();
    if (num_x < 1 || num_y < 1) return;
    draw_grid();
    for (int x = start_x; x < start_x + num_x; ++x) {
        for (int y = start_y; y < start_y + num_y; ++y) {
            const BoardCell &cell = board->board.at(x, y);
            const QPointF c = *get_canvas_coordinates(x, y);
            draw_stone(c.x(), c.y(), cell.stone);
            if (!cell.markup.isEmpty()) draw_markup(c.x(), c.y(), cell.markup, cell.stone);
        }
    }
    if (show_coordinates) draw_coordinates();
    if (settings->contains(QStringLiteral("move_sequence")) &&
        bool_setting(*settings, QStringLiteral("show_move_numbers"), true))
        draw_move_numbers();
}

void GoBoardRenderer::draw_grid() {
    const double half = cell_size / 2;
    const bool cut_left = start_x > 1;
    const bool cut_right = start_x + num_x - 1 < board->num_x;
    const bool cut_top = start_y > 1;
    const bool cut_bottom = start_y + num_y - 1 < board->num_y;
    const double x0 = margin;
    const double y0 = margin;
    const double x1 = margin + (num_x - 1) * cell_size;
    const double y1 = margin + (num_y - 1) * cell_size;
    const double left = x0 - (cut_left ? half : 0);
    const double right = x1 + (cut_right ? half : 0);
    const double top = y0 - (cut_top ? half : 0);
    const double bottom = y1 + (cut_bottom ? half : 0);
    canvas->create_rectangle(QRectF(QPointF(left, top), QPointF(right, bottom)), appearance.board_color, {},
                             {TAG_BOARD});

    const double border = number_setting(*settings, QStringLiteral("border_thickness"), 1);
    const double line = appearance.grid_line_width;
    for (int i = 0; i < num_x; ++i) {
        const int bx = start_x + i;
        const double x = x0 + i * cell_size;
        const bool edge = bx == 1 || bx == board->num_x;
        canvas->create_line(QLineF(x, top, x, bottom), {appearance.line_color, edge ? line * border : line},
                            {TAG_GRID});
    }
    for (int j = 0; j < num_y; ++j) {
        const int by = start_y + j;
        const double y = y0 + j * cell_size;
        const bool edge = by == 1 || by == board->num_y;
        canvas->create_line(QLineF(left, y, right, y), {appearance.line_color, edge ? line * border : line},
                            {TAG_GRID});
    }
    const double radius = star_point_radius;
    for (int x = start_x; x < start_x + num_x; ++x) {
        for (int y = start_y; y < start_y + num_y; ++y) {
            if (board->board.at(x, y).type != CELL_HANDICAP_POINT) continue;
            const QPointF c = *get_canvas_coordinates(x, y);
            canvas->create_oval(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), appearance.line_color,
                                {}, {TAG_STAR});
        }
    }
}

void GoBoardRenderer::draw_stone(double x, double y, const QString &stone) {
    if (!canvas || stone.isEmpty()) return;
    const double r = cell_size / 2 - 2;
    if (!(r > 0)) return;
    const QRectF disc(x - r, y - r, 2 * r, 2 * r);
    const CanvasPen black_outline{QColor(Qt::black), appearance.stone_outline_width};
    if (stone == BLACK_STONE) {
        canvas->create_oval(disc, appearance.black_stone_color,
                            {appearance.black_stone_color, appearance.stone_outline_width}, {TAG_STONE});
    } else if (stone == WHITE_STONE) {
        canvas->create_oval(disc, appearance.white_stone_color, black_outline, {TAG_STONE});
    } else if (stone.startsWith(MOVE_PREFIX)) {
        const QStringList parts = stone.split(u':');
        if (parts.size() != 3 || (parts[1] != u"B" && parts[1] != u"W") || parts[2].isEmpty()) return;
        const bool black = parts[1] == u"B";
        canvas->create_oval(disc, black ? appearance.black_stone_color : appearance.white_stone_color, black_outline,
                            {TAG_STONE});
        CanvasFont font;
        font.bold = true;
        font.size = stone_number_font_size(cell_size, parts[2].size());
        canvas->create_text(QPointF(x, y), parts[2], font,
                            black ? appearance.white_stone_color : appearance.black_stone_color, {TAG_TEXT});
    }
}

void GoBoardRenderer::draw_markup(double x, double y, const QString &markup, const QString &stone) {
    const QColor color = contrast_color(stone);
    const CanvasPen pen{color, appearance.markup_line_width};
    const double c = cell_size;
    if (markup == MARK_TRIANGLE) {
        const double s = c * 0.3;
        canvas->create_polygon({QPointF(x, y - s), QPointF(x - s * 0.866, y + s / 2), QPointF(x + s * 0.866, y + s / 2)},
                               {}, pen, {TAG_MARKUP});
    } else if (markup == MARK_SQUARE) {
        const double s = c * 0.22;
        canvas->create_rectangle(QRectF(x - s, y - s, 2 * s, 2 * s), {}, pen, {TAG_MARKUP});
    } else if (markup == MARK_CIRCLE) {
        const double s = c * 0.24;
        canvas->create_oval(QRectF(x - s, y - s, 2 * s, 2 * s), {}, pen, {TAG_MARKUP});
    } else if (markup == MARK_CROSS) {
        const double s = c * 0.2;
        canvas->create_line(QLineF(x - s, y - s, x + s, y + s), pen, {TAG_MARKUP});
        canvas->create_line(QLineF(x - s, y + s, x + s, y - s), pen, {TAG_MARKUP});
    } else if (markup.startsWith(MARK_LABEL_PREFIX)) {
        const QString text = markup.mid(MARK_LABEL_PREFIX.size());
        if (text.isEmpty()) return;
        if (GoBoard::is_free_stone(stone)) {
            // The grid lines would cross the text: the label sits on a patch of board.
            const double s = c * 0.34;
            canvas->create_rectangle(QRectF(x - s, y - s, 2 * s, 2 * s), appearance.board_color, {},
                                     {TAG_MARKUP, TAG_LABEL});
        }
        CanvasFont font;
        font.bold = true;
        font.size = stone_number_font_size(c, text.size());
        canvas->create_text(QPointF(x, y), text, font, color, {TAG_MARKUP, TAG_LABEL});
    }
}

void GoBoardRenderer::draw_coordinates() {
    const QString mode = settings->value(QStringLiteral("coordinates_mode")).toString();
    const bool all_sides = mode.isEmpty() || mode == QStringLiteral("4 side");
    if (!all_sides && mode != QStringLiteral("2 side")) return;
    const QString style = settings->value(QStringLiteral("coordinate_style"), COORDINATES_NUMERIC_ALPHA).toString();
    const double half = cell_size / 2;
    const double left = margin - (start_x > 1 ? half : 0) - 15;
    const double right = margin + (num_x - 1) * cell_size + (start_x + num_x - 1 < board->num_x ? half : 0) + 15;
    const double top = margin - (start_y > 1 ? half : 0) - 15;
    const double bottom = margin + (num_y - 1) * cell_size + (start_y + num_y - 1 < board->num_y ? half : 0) + 15;
    QStringList columns;
    QStringList rows;
    qsizetype longest = 1;
    for (int i = 0; i < num_x; ++i) columns.append(coordinate_label(start_x + i, style));
    for (int j = 0; j < num_y; ++j) rows.append(coordinate_label(board->num_y - (start_y + j) + 1, style));
    for (const QString &text : columns) longest = qMax(longest, text.size());
    CanvasFont font;
    // Arial 10 as long as the cells leave room for it; smaller on dense grids, so that neighbouring
    // labels (two characters past 19 lines) stay apart: a character is about 0.7 em wide.
    const double fits = 0.8 * cell_size / (double(longest) * 0.7 * 96.0 / 72.0);
    font.size = qBound(5.0, qMin(cell_size * 0.5, fits), 10.0);
    const QColor color = appearance.line_color;
    for (int i = 0; i < num_x; ++i) {
        const double x = margin + i * cell_size;
        const QString &text = columns[i];
        canvas->create_text(QPointF(x, top), text, font, color, {TAG_COORDINATE});
        if (all_sides) canvas->create_text(QPointF(x, bottom), text, font, color, {TAG_COORDINATE});
    }
    for (int j = 0; j < num_y; ++j) {
        const double y = margin + j * cell_size;
        const QString &text = rows[j];
        canvas->create_text(QPointF(left, y), text, font, color, {TAG_COORDINATE});
        if (all_sides) canvas->create_text(QPointF(right, y), text, font, color, {TAG_COORDINATE});
    }
}

void GoBoardRenderer::draw_move_numbers() {
    const QVariantList points = settings->value(QStringLiteral("move_sequence")).toList();
    const QVariantList numbers = settings->value(QStringLiteral("move_sequence_numbers")).toList();
    const int start = qMax(1, int_setting(*settings, QStringLiteral("move_sequence_start_number"), 1));
    std::map<std::pair<int, int>, int> latest; // a point played twice shows its latest number
    for (qsizetype i = 0; i < points.size(); ++i) {
        const auto p = pair_value(points[i]);
        if (!p || !is_visible(p->x(), p->y())) continue;
        bool ok = false;
        int number = i < numbers.size() ? numbers[i].toInt(&ok) : 0;
        if (!ok) number = start + static_cast<int>(i);
        latest[{p->y(), p->x()}] = number;
    }
    for (const auto &[yx, number] : latest) {
        const int x = yx.second;
        const int y = yx.first;
        const QString stone = board->board.at(x, y).stone;
        if (stone.startsWith(MOVE_PREFIX)) continue; // the marker carries its own number
        const QString text = QString::number(number);
        CanvasFont font;
        font.bold = true;
        font.size = stone_number_font_size(cell_size, text.size());
        const QColor color = stone == BLACK_STONE   ? appearance.white_stone_color
                             : stone == WHITE_STONE ? appearance.black_stone_color
                                                    : appearance.line_color;
        canvas->create_text(*get_canvas_coordinates(x, y), text, font, color, {TAG_MOVE_NUMBER, TAG_TEXT});
    }
}

} // namespace eklo::shared
