#pragma once
// The import plan of the book-structure workflow: the mapped files of a rule analysis grouped into
// batches (a task with its answers, a run of one rule's sequential files of one section and tree
// family, or one independent file), one SGF tree per batch or per run of compatible files, each
// listed with its frames and their new variant numbers. Nothing here writes.
#include "eklo_book/editor/dgr/planning/dgr_structure_rules.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/dgr/planning/import_plan.h"

#include <QMap>
#include <QString>

#include <optional>

namespace eklo::book::editor::dgr_structure_rules {

inline const QString TASK_FAMILY_MESSAGE = QStringLiteral(
    "Task family needs one base and unique variants. Link the answers rule to its tasks rule.");

// import_types: file name -> "Dynamic" or "Static" (none: every file Dynamic); tree_groups: file
// name -> tree family (none: computed here, with use_d_styles bounding the families). Every batch
// failure is an error line of the plan; nothing is raised for a batch.
ImportPlan build_rules_plan(const RuleAnalysis &analysis, const dgr_workflows::SourceMapping &mapping,
                            const std::optional<QMap<QString, QString>> &import_types = std::nullopt,
                            const std::optional<QMap<QString, QString>> &tree_groups = std::nullopt,
                            bool use_d_styles = false);

} // namespace eklo::book::editor::dgr_structure_rules
