#pragma once
// The read-only preview of a structured-series import plan: its counts, errors, warnings and the
// frames every record fills.
#include "eklo_book/editor/dgr/planning/import_plan.h"

#include <QString>

class QWidget;

namespace eklo::book::editor::dgr_workflows {

QString plan_summary(const ImportPlan &plan);
QString plan_preview_text(const ImportPlan &plan);
// "Structured DGR Mapping Preview" over the parent; it changes nothing.
QWidget *show_structured_series_dgr_plan(const ImportPlan &plan, QWidget *parent);

} // namespace eklo::book::editor::dgr_workflows
