#pragma once
// The sources and frames inside a chosen range, and proposals that pair them by caption key.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"

#include <QList>
#include <QString>

#include <utility>

namespace eklo::book::editor::dgr_workflows {

using Scoped = std::pair<QList<WorkflowSource>, QList<BookTarget>>;

// scope: "chapters" or "H1", "tasks", "pages"; first..last inclusive. ValueError on a bad range.
Scoped select_scope(const QList<WorkflowSource> &sources, const QList<BookTarget> &targets, const QString &kind,
                    const QString &scope, int first, int last, const ChapterStarts &chapter_starts);

// Tasks kind by task and answer captions, independent kind by diagram number.
SourceMapping suggest_mapping(const QList<WorkflowSource> &sources, const QList<BookTarget> &targets,
                              const QString &kind);
// Games kind: the diagram number within the source's chapter.
SourceMapping suggest_chapter_mapping(const QList<WorkflowSource> &sources, const QList<BookTarget> &targets,
                                      const ChapterStarts &chapter_starts);

} // namespace eklo::book::editor::dgr_workflows
