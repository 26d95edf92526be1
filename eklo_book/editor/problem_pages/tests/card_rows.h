#pragma once
// Slot rows of cards drawn from one SGF, for the redraw tests and benchmarks.
#include "eklo_book/editor/problem_pages/page_slot_rows.h"

#include <QList>

namespace eklo::book::problem_pages::testing {

// One row per position, in the corner area: the card of problem <position> with that sequence
// number; an answer shows variation 1, a task none.
inline std::vector<SlotRow> card_rows(const QString &sgf, const QList<int> &positions, bool answers = true) {
    std::vector<SlotRow> rows;
    for (const int position : positions) {
        SlotRow r;
        r.position = position;
        r.variation = answers ? 1 : 0;
        r.sgf = sgf;
        r.section = answers ? QStringLiteral("solutions") : QStringLiteral("tasks");
        r.area = QStringLiteral("corner");
        r.problem_id = position;
        r.sequence_number = position;
        r.answer_ordinal = 1;
        rows.push_back(r);
    }
    return rows;
}

} // namespace eklo::book::problem_pages::testing
