#pragma once
// The window-free steps of a workflow analysis: the sources of a chapters folder and of the
// reference diagrams of a tasks folder, the proposal rules that fill only what the user left open,
// and the status line. Nothing here writes.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_book/editor/profiles/book_section_structure.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::book::editor::dgr_workflows {

inline const QString NO_SECTION_FRAMES = QStringLiteral(
    "No frames in the selected H section. Check prepared text/TOC or select PDF pages.");
inline const QString SELECTED_SECTION_RULE = QStringLiteral("Selected section");

bool is_section_scope(const QString &scope); // "H1", "H2" or "H3"

// One source per file of the chapter groups, with the group's chapter and the file's number.
QList<WorkflowSource> chapter_sources(const FileGroups &groups);
FileGroups source_groups(const QList<WorkflowSource> &sources);
// The reference diagrams of a tasks folder as sources of group 0, numbered by the digits before
// the closing ".dgr".
QList<WorkflowSource> reference_records(const QString &folder);

// The frames of a section range and the chapter starts of the context's level-1 headings.
struct SectionFrames {
    QList<BookTarget> frames;
    ChapterStarts starts;
};
// ValueError NO_SECTION_FRAMES when none is selected, and the selection's own range errors.
SectionFrames section_frames(const book_section_structure::SectionContext &context, const QList<BookTarget> &targets,
                             const QString &scope, int first, int last, const QString &h1, const QString &h2);

// Chapter c's file n proposed for the n-th frame from the chapter's start page up to the next
// chapter's start.
SourceMapping chapter_number_proposals(const QList<WorkflowSource> &sources, const QList<BookTarget> &frames,
                                       const ChapterStarts &starts);
// Proposals taken in the sources' order: only for a file not in `seen` (unless `refill`), not yet
// assigned, onto a frame nobody holds.
SourceMapping take_proposals(const SourceMapping &mapping, const SourceMapping &proposals,
                             const QList<WorkflowSource> &sources, const QSet<QString> &seen, bool refill = false);
// The same in the proposals' own order (page-template proposals over the whole book).
SourceMapping take_ordered_proposals(const SourceMapping &mapping, const SourceMapping &proposals,
                                     const QSet<QString> &seen, bool refill);

// Files of the tasks kind whose frame was proposed from the old captions follow the new ones: the
// file is not manual, and the caption key of its current frame's old title is the file's own.
SourceMapping follow_task_captions(const SourceMapping &mapping, const SourceMapping &proposals,
                                   const QList<WorkflowSource> &sources, const QList<BookTarget> &frames,
                                   const QMap<std::pair<int, int>, QString> &old_titles, const QSet<QString> &manual);

struct AnalysisCounts {
    qsizetype sources = 0, frames = 0, references = 0;
    QStringList ignored;
    QString style_error;
    QStringList issues;
};
QString analysis_status(const AnalysisCounts &counts);

} // namespace eklo::book::editor::dgr_workflows
