#pragma once
// Auto-link over a DGR folder other than the mapping's, or again over a range with links: which
// assignments a new search keeps, the working sequence in the search folder that carries them
// along as extra copies, and the frames skipped by hand in the last applied run.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

#include <optional>
#include <set>
#include <vector>

namespace eklo::book::dgr {

// The slots whose assignments a new search keeps: all of them for a map opened or applied as
// such, else those of files assigned by hand or whose current stored score reaches the match
// threshold. ValueError for a threshold that is no percentage.
std::set<Slot> protected_assignments(const QList<editor::dgr_workflows::WorkflowSource> &sources,
                                     const QJsonObject &mapping, const QJsonObject &profile,
                                     const QHash<QString, VisualResult> &results);

// A working sequence in `search_folder` over the targets left without an assignment, the kept
// assignments linked to extra copies of their files. ValueError "Choose an existing DGR search
// folder.", "Resolve special initial-position/exclusion mappings before automatic linking.", "No
// unassigned frames in the selected scope." or "Cannot preserve assignment: DGR source is missing:
// {name}"; nothing is created before these are checked.
WorkingSequence search_sequence(const QString &search_folder, const QString &mapping_folder,
                                const std::vector<Slot> &targets, const QJsonObject &mapping,
                                const QJsonObject &profile, bool restart = false,
                                const std::optional<std::set<Slot>> &protected_slots = std::nullopt);

// The frames skipped by hand in the workflow's last applied run that are still unlinked; none for
// anything it cannot read.
std::set<Slot> saved_manual_skips(const QJsonObject &profile);

} // namespace eklo::book::dgr
