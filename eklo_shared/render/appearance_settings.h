#pragma once
// Colours and line widths of a drawn board, kept in settings files as a key-value map.
#include <QColor>
#include <QVariantMap>

namespace eklo::shared {

struct AppearanceSettings {
    QColor board_color{0xE8, 0xB0, 0x6F}; // "#E8B06F"
    QColor line_color{0x00, 0x00, 0x00};
    QColor black_stone_color{0x00, 0x00, 0x00};
    QColor white_stone_color{0xFF, 0xFF, 0xFF};
    QColor markup_color{0x00, 0x00, 0x00};     // marks and labels on empty points and white stones
    QColor background_color{0xFF, 0xFF, 0xFF}; // the canvas around the board
    double grid_line_width = 1;
    double stone_outline_width = 1;
    double markup_line_width = 2;

    // Keys "board_color", "line_color", "black_stone_color", "white_stone_color", "markup_color",
    // "background_color" ("#rrggbb" texts), "grid_line_width", "stone_outline_width",
    // "markup_line_width" (numbers).
    QVariantMap to_map() const;
    // The defaults with the keys of the map that are present. ValueError "Invalid colour for {key}:
    // {value}" for a text that is not a colour, "Invalid line width for {key}: {value}" for a width
    // that is not a number above 0. Other keys are ignored.
    static AppearanceSettings from_map(const QVariantMap &map);

    // A non-empty "board_color" of a drawing's settings that reads as a colour replaces the board
    // colour; anything else leaves it.
    void apply_board_color(const QVariantMap &settings);

    bool operator==(const AppearanceSettings &) const = default;
};

} // namespace eklo::shared
