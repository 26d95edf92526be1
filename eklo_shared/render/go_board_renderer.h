#pragma once
// Draws a GoBoard on a BoardCanvas: the board, the grid of the visible window, star points, stones,
// marks and labels, coordinates and move numbers.
//
// The renderer shares its settings map with its owner, so a change of the map shows at the next
// draw_board. Keys read: "board_type" ("Full Board", "Custom", "Corner", "Side"; any other value is
// a centre view), "board_part", "corner_size" (columns, rows), "side_width", "center_size",
// "visible_width", "visible_height", "start_x", "start_y" (Custom), "cell_size", "board_color" and
// "show_coordinates" (each wins over its field at construction and whenever the map's value
// changes; in between an owner may set the field itself), "border_thickness", "coordinates_mode" ("2 side": top
// and left, "4 side" or none: all four sides, any other value: none), "coordinate_style",
// "show_move_numbers", "move_sequence" (1-based points), "move_sequence_numbers",
// "move_sequence_start_number".
//
// Items carry tags: "board", "grid", "star", "stone", "text" (numbers on stones), "markup",
// "label", "coordinate", "move_number".
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/render/appearance_settings.h"
#include "eklo_shared/render/board_canvas.h"
#include "eklo_shared/render/board_drawing.h"

#include <QPointF>
#include <QSizeF>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace eklo::shared {

inline const QString BOARD_TYPE_CUSTOM = QStringLiteral("Custom");
inline const QString BOARD_TYPE_CORNER = QStringLiteral("Corner");
inline const QString BOARD_TYPE_SIDE = QStringLiteral("Side");

class GoBoardRenderer {
public:
    // The canvas and the board are not owned and must outlive the renderer (or be replaced).
    GoBoardRenderer(BoardCanvas *canvas, const GoBoard *board, std::shared_ptr<QVariantMap> settings = nullptr,
                    double cell_size = 30, double margin = 40);

    BoardCanvas *canvas;
    const GoBoard *board;
    std::shared_ptr<QVariantMap> settings; // never null
    double cell_size;
    double margin;
    AppearanceSettings appearance;
    bool show_coordinates = true;
    double star_point_radius = 3; // logical pixels
    // The visible window: first column and row (1-based) and how many of each are shown.
    int start_x = 1;
    int start_y = 1;
    int num_x = 0;
    int num_y = 0;

    // Deletes every item, works out the visible window, and draws it.
    void draw_board();
    // One stone centred at canvas pixel (x, y): "Black Stone", "White Stone" or a numbered
    // "Move:{B|W}:{number}". Any other text (none, "Empty", ...) draws nothing.
    void draw_stone(double x, double y, const QString &stone);

    // The pixel centre of a visible board point; none outside the visible window.
    std::optional<QPointF> get_canvas_coordinates(int board_x, int board_y) const;
    // The nearest board point (halves to the even number); none outside the visible window.
    std::optional<QPoint> get_board_coordinates(double canvas_x, double canvas_y) const;

    // Works out the visible window from the settings (draw_board does this first).
    void update_view();
    // The canvas size the current window needs: the grid plus the margin on every side.
    QSizeF drawing_size() const;

private:
    // The drawing style of the current appearance and settings, and the visible window as drawn.
    BoardStyle style() const;
    GridGeometry grid_geometry() const;
    void read_settings();
    void draw_grid(const BoardStyle &style);
    void draw_stone(double x, double y, const QString &stone, const BoardStyle &style);
    void draw_markup(double x, double y, const QString &markup, const QString &stone, const BoardStyle &style);
    void draw_coordinates(BoardStyle style);
    void draw_move_numbers(const BoardStyle &style);
    bool is_visible(int x, int y) const;
    QColor contrast_color(const QString &stone) const;

    std::optional<bool> last_show_coordinates_setting_;
    std::optional<double> last_cell_size_setting_;
    std::optional<QString> last_board_color_setting_;
};

// The point size of a number written on a stone: the whole part of cell × 0.43, 0.41 or 0.3 for
// one, two or more characters.
int stone_number_font_size(double cell_size, qsizetype characters);

} // namespace eklo::shared
