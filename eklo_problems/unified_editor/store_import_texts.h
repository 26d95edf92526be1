#pragma once
// The status lines and summaries of the imports from the books database and from outside problem
// mirrors, from the repository's counters (a missing counter reads 0).
#include "eklo_problems/ingest/unified_problems_repository.h"

namespace eklo::problems {

QString books_progress_text(const ImportCounters &counters);
QString books_summary_text(const ImportCounters &counters);
QString external_progress_text(const QString &display_name, const ImportCounters &counters);
QString external_summary_text(const ImportCounters &counters);

// "GoProblems" for "goproblems", "101weiqi" for every other kind.
QString external_display_name(const QString &kind);

} // namespace eklo::problems
