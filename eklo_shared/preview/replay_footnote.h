#pragma once
// The footnote under a printed diagram that says where the moves played on an occupied point went:
// "7 at 3, 12 at ▲".
#include "eklo_shared/preview/sgf_preview.h"

#include <QString>

namespace eklo::shared {

// Empty without replay references. Otherwise each reference in move order as the move, " at "
// (" в " for "ru" and "uk") and what it refers to, joined by ", ". Plain text writes numbers as
// digits and markers as "▲", "△", "■", "□". The markup form writes moves 1..20 as circled numbers
// of the mover's colour ("❶".."⓴" black, "①".."⑳" white; a move without a recorded colour is black
// when odd), markers as "@GOMARK:{name}@" and letters as "**X**".
QString replay_footnote(const SgfPreview &preview, const QString &language = QStringLiteral("en"), bool markup = false);

} // namespace eklo::shared
