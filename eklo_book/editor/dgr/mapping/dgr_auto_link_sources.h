#pragma once
// Auto-link over a DGR folder other than the mapping's, or again over a range with links: which
// assignments a new search keeps, the working sequence in the search folder that carries them
// along as extra copies, and the frames skipped by hand in the last applied run.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

#include <functional>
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

// What the workflow window hands to an auto-link of chosen frames.
struct AutoLinkRequest {
    std::vector<Slot> frames; // the chosen scope, in its order
    QString search_folder;
    QString workflow_folder;
    bool restart = false;
    QJsonObject mapping;
    QJsonObject settings; // the active workflow's settings record
    QList<editor::dgr_workflows::WorkflowSource> sources;
    QHash<QString, VisualResult> results;
    // Whether the book already links the frame to a diagram with more than an empty root.
    std::function<bool(Slot)> linked_in_book;
};
struct AutoLinkOutcome {
    std::optional<WorkingSequence> run;
    QString message;          // nothing to do: the information box "Auto-link diagrams"
    bool status_line = false; // the message also goes to the status line
};
// The run of an auto-link: the saved manual skips (none with restart; a single chosen frame is
// searched again), the protected frames left out, frames the book already links skipped unless a
// restart or "recheck_linked" asks for them, then the run in the search folder with those skips.
AutoLinkOutcome build_auto_link_run(const AutoLinkRequest &request);

} // namespace eklo::book::dgr
