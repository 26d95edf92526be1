#pragma once
// A board view as one line for test tables: "columns rows", each "first..last" or "-" when open,
// with " arbitrary" when flagged, e.g. "1..10 12..19".
#include "eklo_shared/board_view/board_view.h"

#include <QString>

namespace eklo::book::testing {

inline QString view_text(const shared::BoardView &v) {
    const auto range = [](const shared::BoardView::End &first, const shared::BoardView::End &last) {
        return first && last ? QStringLiteral("%1..%2").arg(*first).arg(*last) : QStringLiteral("-");
    };
    return range(v.col_from(), v.col_to()) + u' ' + range(v.row_from(), v.row_to()) +
           (v.is_arbitrary() ? QStringLiteral(" arbitrary") : QString());
}

} // namespace eklo::book::testing
