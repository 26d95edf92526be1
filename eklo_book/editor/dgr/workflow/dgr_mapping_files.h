#pragma once
// The workflow's assignments changed by hand and exchanged with mapping files, without the window:
// rows and ranges cleared with the one undo they keep, the flags each change leaves in the workflow
// record, the scores saved in an automatic run's manifest or beside a mapping file, a mapping file
// saved with its three sidecars in order, and a mapping file read and checked in full before the
// window takes any of it.
#include "eklo_book/editor/dgr/mapping/dgr_workflow_visual.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/dgr/workflow/dgr_frame_options.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_book/editor/dgr/workflow/workflow_visual_checks.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace eklo::book::editor::dgr_workflows {

using SourcePaths = std::optional<QMap<QString, QString>>;

struct ClearedRows {
    SourceMapping mapping;
    QStringList names; // every file that lost an entry or a record, and the named ones
};
// "Clear" of frame rows and source rows: the frames of the frame rows and of the named files'
// entries lose every assignment on them; the named files and every file placed on one of those
// frames lose their entry, pending position and initial-position records.
ClearedRows clear_rows(const SourceMapping &mapping, const QList<Frame> &frames, const QStringList &names);
// Every assignment, placed initial position and chapter start on the frames removed.
SourceMapping unassign_frames(const SourceMapping &mapping, const QList<Frame> &frames);

// The record after "Clear": authoritative (and a saved sequence for kind "chapters"), the names
// protected as manual sources, the freed frames to be refilled once, `before` kept for the undo.
WorkflowSettings cleared_record(WorkflowSettings record, const QString &kind, const QStringList &names,
                                const SourceMapping &before);
// The record after "Unassign range": authoritative with a saved sequence in `folder`, a refill
// asked for, `before` kept for the undo.
WorkflowSettings unassigned_record(WorkflowSettings record, const QString &folder, const SourceMapping &before);
// The mapping kept by the last Clear or Unassign range, taken out of the record with its pending
// refill; nothing (the record unchanged) when none is kept.
std::optional<SourceMapping> take_unassign_undo(WorkflowSettings &record);

// The automatic run whose "working" folder the workflow reads: its `auto_sequence_run`, else the
// parent of a folder named "working"; empty when the folder is not that run's working folder.
QString score_run_folder(const WorkflowSettings &record, const QString &folder);
// A run manifest's scores by working name, with the entries of its mapping and the digests of its
// source names; nothing for a manifest that cannot be read.
SavedScores run_scores(const QString &run_folder);
// The saved scores that still hold for the workflow: the run manifest's first, then those of the
// mapping file's scores sidecar (`mapping_path` of the record); unreadable stores give nothing.
QHash<QString, dgr::VisualResult> restored_scores(const WorkflowSettings &record, const QString &folder,
                                                  const SourceMapping &mapping,
                                                  const SourcePaths &source_paths = std::nullopt);

struct MappingFiles {
    QString path;   // the mapping file
    QString folder; // the source folder
    SourceMapping mapping;
    std::vector<BookTarget> frames; // every frame of the book
    qint64 book_id = 0;
    FrameOptionsMap frame_options;
    QList<WorkflowSource> sources;
    QHash<QString, dgr::VisualResult> results;
    SourcePaths source_paths;
};
// The sidecars of a mapping file in the order they are written.
QStringList mapping_sidecars(const QString &mapping_path);
// The mapping file through the mapping model (which refuses conflicting or missing frames before
// anything is written), then ".sources.json", ".frames.json" and ".scores.json". A sidecar that
// fails removes itself and the later ones left by an earlier save, so none of them describes a
// mapping that is no longer there; the error names them.
void save_mapping_files(const MappingFiles &files);

struct OpenedMapping {
    SourceMapping mapping;
    QString folder; // where its files were found
    std::optional<FrameOptionsMap> frame_options;
};
// A mapping file as "Open mapping…" takes it, every check done before anything changes: the
// validating read, the files found by name or content (in `folder` under `source_paths` when
// `in_folder`, else by the sidecars and nearby run copies), the shape over the book's frames, and
// the frame-options sidecar. Each refusal raises with its message.
OpenedMapping read_opened_mapping(const QString &path, const QString &folder, bool in_folder,
                                  const SourcePaths &source_paths, const std::vector<BookTarget> &frames,
                                  qint64 book_id);

} // namespace eklo::book::editor::dgr_workflows
