/*
 * Moves colours and line widths between the appearance struct and a settings map. Two tables pair
 * each map key with a member pointer, and both directions loop over them, so a field without a row
 * is neither saved nor read back. Reading a saved map is strict and throws on a bad value, while
 * taking over a drawing's board colour ignores one.
 */
#include "eklo_shared/render/appearance_settings.h"

#include "eklo_core/errors.h"

#include <cmath>

namespace eklo::shared {

namespace {

struct ColorKey {
    const char *key;
    QColor AppearanceSettings::*field;
};
struct WidthKey {
    const char *key;
    double AppearanceSettings::*field;
};

const ColorKey COLOR_KEYS[] = {
    {"board_color", &AppearanceSettings::board_color},
    {"line_color", &AppearanceSettings::line_color},
    {"black_stone_color", &AppearanceSettings::black_stone_color},
    {"white_stone_color", &AppearanceSettings::white_stone_color},
    {"markup_color", &AppearanceSettings::markup_color},
    {"background_color", &AppearanceSettings::background_color},
};
const WidthKey WIDTH_KEYS[] = {
    {"grid_line_width", &AppearanceSettings::grid_line_width},
    {"stone_outline_width", &AppearanceSettings::stone_outline_width},
    {"markup_line_width", &AppearanceSettings::markup_line_width},
};

} // namespace

QVariantMap AppearanceSettings::to_map() const {
    QVariantMap map;
    // HexRgb leaves out the alpha channel, so a translucent colour comes back opaque.
    for (const ColorKey &c : COLOR_KEYS)
        map.insert(QLatin1String(c.key), (this->*c.field).name(QColor::HexRgb).toUpper());
    for (const WidthKey &w : WIDTH_KEYS) map.insert(QLatin1String(w.key), this->*w.field);
    return map;
}

AppearanceSettings AppearanceSettings::from_map(const QVariantMap &map) {
    // Filled in locally, so a throw never hands out half-read settings.
    AppearanceSettings s;
    for (const ColorKey &c : COLOR_KEYS) {
        const auto it = map.constFind(QLatin1String(c.key));
        if (it == map.constEnd()) continue;
        const QColor color(it->toString());
        // A QColor stored in the map is refused although it converts to text: the value has to be
        // a string.
        if (it->typeId() != QMetaType::QString || !color.isValid())
            throw eklo::core::ValueError(
                QStringLiteral("Invalid colour for %1: %2").arg(QLatin1String(c.key), it->toString()));
        s.*c.field = color;
    }
    for (const WidthKey &w : WIDTH_KEYS) {
        const auto it = map.constFind(QLatin1String(w.key));
        if (it == map.constEnd()) continue;
        bool ok = false;
        const double width = it->toDouble(&ok);
        // The negated test also catches NaN, which is not above 0; infinity passes it and needs
        // isfinite.
        if (!ok || !(width > 0) || !std::isfinite(width))
            throw eklo::core::ValueError(
                QStringLiteral("Invalid line width for %1: %2").arg(QLatin1String(w.key), it->toString()));
        s.*w.field = width;
    }
    return s;
}

void AppearanceSettings::apply_board_color(const QVariantMap &settings) {
    const QString board = settings.value(QStringLiteral("board_color")).toString();
    if (board.isEmpty()) return;
    const QColor color(board);
    if (color.isValid()) board_color = color;
}

} // namespace eklo::shared
