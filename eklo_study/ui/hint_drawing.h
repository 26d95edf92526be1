#pragma once
// The hint square on a study board canvas: one grey rectangle, outlined with width 2 and filled
// through the half stipple so the board shows through, tagged "hint".
#include "eklo_study/core/hint_system.h"

#include <QString>

namespace eklo::toolkit {
class TagCanvas;
}

namespace eklo::study {

// The board's size in pixels, its number of lines and alpha do not change the drawing; they are
// kept for callers that pass them.
int draw_hint_on_canvas(toolkit::TagCanvas &canvas, const HintRegion &hint_region, int board_size_px = 0,
                        int board_size = 19, double margin = 30, double cell_size = 46.0,
                        const QString &color = QStringLiteral("gray"), double alpha = 0.3);
void clear_hint_from_canvas(toolkit::TagCanvas &canvas);

} // namespace eklo::study
