#pragma once
// The visual search of a section-rule workflow's free frames across its section folders and an
// optional search folder, without the window: the frames and candidates of a search, the
// proposals of its rows, and their assignment into the workflow mapping. No source file is
// copied, moved or renamed; a file from outside the section folders is remembered by its path.
#include "eklo_book/editor/dgr/mapping/dgr_visual_batch.h"
#include "eklo_book/editor/dgr/mapping/dgr_workflow_visual.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace eklo::book::editor::dgr_workflows {

struct SectionSearchInput {
    QList<BookTarget> frames; // the chosen scope
    QString search_folder;    // empty: none
    bool restart = false;
    SourceMapping mapping;
    QList<WorkflowSource> sources;
    QJsonObject settings; // the active workflow's record ("recheck_linked")
};

struct SectionSearch {
    QList<BookTarget> frames;
    std::set<Frame> scope;
    std::vector<std::pair<QString, QString>> candidates; // file name -> path, in candidate order
    QMap<QString, QString> digests;
    SourceMapping mapping; // as it was when the search started
    bool restart = false;
};

// ValueError "No unassigned frames in this scope.", "Duplicate filename in different folders:
// {name}" or "No available DGR candidates."; failures of reading the files pass on.
SectionSearch prepare_section_search(const SectionSearchInput &input);

// One frame compared with every candidate, the scores in candidate order.
struct SectionRow {
    Frame slot;
    std::vector<dgr::BatchScore> scores;
    QString error;
    QString status;
};
// Writes every row's status (threshold 90) and returns file name -> frame of the confirmed matches.
std::map<QString, Frame> resolve_section_rows(std::vector<SectionRow> &rows);
// The best-scoring candidate of a row (the first of equal best); nothing when none was scored.
std::optional<dgr::BatchScore> best_score(const SectionRow &row);

struct AppliedSearch {
    SourceMapping mapping;
    QList<WorkflowSource> sources;
    QHash<QString, dgr::VisualResult> results; // of the proposed files
    QJsonObject settings;
};
// ValueError "Mapping changed. Repeat visual search." or "A source file changed. Repeat visual
// search." before anything changes.
AppliedSearch apply_section_proposals(const SectionSearch &search, const std::map<QString, Frame> &proposals,
                                      const std::vector<SectionRow> &rows, const SourceMapping &mapping,
                                      const QList<WorkflowSource> &sources, const QJsonObject &settings);

} // namespace eklo::book::editor::dgr_workflows
