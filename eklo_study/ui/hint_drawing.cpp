/*
 * Draws the hint as a single tagged canvas item, so that it can be removed later by its tag
 * without keeping its id.
 */
#include "eklo_study/ui/hint_drawing.h"

#include "eklo_core/toolkit/tag_canvas.h"

namespace eklo::study {

// Does not remove an earlier hint: without clear_hint_from_canvas in between, a second call adds
// another rectangle.
int draw_hint_on_canvas(toolkit::TagCanvas &canvas, const HintRegion &hint_region, int, int, double margin,
                        double cell_size, const QString &color, double) {
    const HintPixelRect rect = hint_pixel_rect(hint_region, margin, cell_size); // logs the bounds
    toolkit::ItemStyle style;
    style.fill = QColor(color);
    style.fill_pattern = Qt::Dense4Pattern;
    style.outline = QColor(color);
    style.width = 2;
    style.tags = {QStringLiteral("hint")};
    return canvas.create_rectangle(rect.x1, rect.y1, rect.x2, rect.y2, style);
}

void clear_hint_from_canvas(toolkit::TagCanvas &canvas) { canvas.delete_items(QStringLiteral("hint")); }

} // namespace eklo::study
