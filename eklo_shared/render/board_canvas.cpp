/*
 * Builds the Qt font for a canvas font.
 */
#include "eklo_shared/render/board_canvas.h"

namespace eklo::shared {

QFont qt_font(const CanvasFont &font) {
    QFont f;
    f.setFamilies({font.family, QStringLiteral("DejaVu Sans")});
    // 10 points become 13 pixels; Qt needs a size above 0.
    f.setPixelSize(qMax(1, qRound(font.size * 96.0 / 72.0)));
    f.setBold(font.bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

} // namespace eklo::shared
