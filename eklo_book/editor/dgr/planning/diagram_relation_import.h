#pragma once
// Planned import records whose frames form one structured task family (every target carries the
// structured relation of one task link) merged into one SGF tree before anything is written.
#include "eklo_book/editor/dgr/planning/import_plan.h"

namespace eklo::book::editor::diagram_relations {

// Changes the plan in place: each family of two or more records becomes one "relation_merge"
// record at its first record's place, or stays separate with a warning when the trees do not merge.
void merge_import_records(ImportPlan &plan);

} // namespace eklo::book::editor::diagram_relations
