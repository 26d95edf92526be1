#pragma once
// The re-check of one plan record right before import: the record must still be what its sources
// give now, by the way its `validation` names.
#include "eklo_book/editor/dgr/planning/import_plan.h"

namespace eklo::book::editor::dgr_workflows {

// Returns when the record still matches its sources; raises ValueError with the reason otherwise.
void validate_record(const PlanRecord &record);

} // namespace eklo::book::editor::dgr_workflows
