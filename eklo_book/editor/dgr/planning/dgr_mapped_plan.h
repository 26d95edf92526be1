#pragma once
// Plans of the tasks and independent workflows built from a SourceMapping, the pieces every
// planner shares (the empty workflow plan, digests of source files, the SGF writer for node
// trees, one task with its answers as one SGF tree), the reduction of a plan with errors to what
// can still be imported, and the re-check of a record right before import. Nothing here writes.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/dgr/planning/import_plan.h"
#include "eklo_shared/sgf/sgf_node.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace eklo::book::editor::dgr_workflows {

// folder, profile "chapter_positions", workflow and scope = kind, partial_links true.
ImportPlan new_plan(const QString &folder, const QString &kind);

// path -> lowercase hex SHA-256 of the file's bytes; read errors raise OSError.
QMap<QString, QString> source_hashes(const QStringList &paths);

// The plan of the "tasks" or "independent" kind: families of sources (one per task, or one per
// file), each linked to the frames its files are mapped to. Failures of a family become plan
// errors named by its key; nothing is raised for a family.
ImportPlan build_mapped_plan(const QString &folder, const QString &kind, const QList<WorkflowSource> &sources,
                             const QList<BookTarget> &targets, const SourceMapping &mapping);

// One task file followed by its answer files as one SGF tree: a task with numbered moves is
// playable as frame 1, its answers become frames 2, 3 ... below a static copy of the printed
// board; a static task is the printed board with its answers as frames 1, 2 ...
QString task_family_sgf(const QStringList &paths);

// "(;...)" and a line feed; values escape only backslash and "]".
QString serialize(const shared::SGFNode &root);

// A copy that keeps the records with targets whose every link id is allowed and used once in the
// plan; the errors become warnings "Пропущено: ..." and are kept in skipped_errors.
ImportPlan valid_partial_plan(const ImportPlan &plan, const QSet<qint64> &allowed_links);

} // namespace eklo::book::editor::dgr_workflows
