#pragma once
// Reviewed and repaired assignments kept with the source folder they were made in: refills of
// cleared frames, range refreshes that keep what the user placed, a saved sequence detached when
// the folder changes, and the confirmed mapping of an applied automatic-linking run recognised
// under an Analyze refill. Plain records in, new records out.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace eklo::book::editor::dgr_workflows {

// The folder's absolute path with links resolved (letter case kept: Linux folders differ by it).
QString folder_key(const QString &folder);
// One folder under two names: the same device and inode, or, for folders that do not exist,
// the same key.
bool same_folder(const QString &a, const QString &b);

// Free frames filled with free files (renumbered from 1 in filename order); nothing else moves.
SourceMapping refill_cleared_mapping(const FileGroups &groups, const ChapterStarts &starts,
                                     const QList<BookTarget> &targets, const SourceMapping &mapping);
// The automatic placements of the files renewed over the frames; manual, excluded, pending and
// initial-position files keep their places.
SourceMapping position_range_mapping(const FileGroups &groups, const ChapterStarts &starts,
                                     const QList<BookTarget> &targets, const SourceMapping &mapping,
                                     const WorkflowSettings &profile);
// The profile detached from a saved sequence of another folder (archived under that folder's
// key), and whether it changed.
std::pair<WorkflowSettings, bool> switch_sequence_folder(const WorkflowSettings &profile, const QString &folder);
// The confirmed mapping of the profile's applied automatic-linking run when `mapping` is exactly
// an Analyze refill over it; nothing otherwise (never raises on stored data).
std::optional<SourceMapping> recover_refilled_sequence(const WorkflowSettings &profile, const SourceMapping &mapping);

// The workflow window before automatic linking.
struct AutoLinkOwner {
    QJsonObject &saved; // workflow name -> settings
    QString active;
    SourceMapping &mapping;
    std::function<void()> remember;
    std::function<void()> refresh;
};
void prepare_auto_link_mapping(AutoLinkOwner &owner);

} // namespace eklo::book::editor::dgr_workflows
