#pragma once
// What a PDF proof draws in one block: the content a resolver gives (a picture, a text), else a
// placeholder naming the block, and the colour of a text style.
#include "eklo_book/layouts/page_geometry.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

namespace eklo::book::layouts::pdf {

inline constexpr double MM = 72.0 / 25.4; // PDF points per millimetre

struct PdfBlockContent {
    QString text = {};
    std::optional<QByteArray> image_bytes = {}; // an encoded picture (PNG, JPEG, ...)
    bool operator==(const PdfBlockContent &) const = default;
};

using RgbColor = std::array<double, 3>; // red, green, blue from 0 to 1
inline constexpr RgbColor FRAME_COLOR = {0.62, 0.6, 0.55};
inline constexpr double FRAME_LINE_WIDTH = 0.45;
inline constexpr RgbColor PAGE_NUMBER_COLOR = {0.35, 0.35, 0.35};
inline constexpr RgbColor UNREADABLE_TEXT_COLOR = {0.12, 0.12, 0.11};

// Three lines: the block id (with " #{item number from 1}" for a grid cell), its type, its source.
QString placeholder_text(const BlockPlacement &placement);

// A style's `text_color` ("#rrggbb", default "#1f1f1f"); any other form gives the unreadable colour.
RgbColor style_text_color(const QJsonObject &style);

// The definition's style named by the placement, else "body", else none.
QJsonObject placement_style(const LayoutDefinition &definition, const BlockPlacement &placement);

} // namespace eklo::book::layouts::pdf
