#pragma once
// The import plan of a workflow's analysed range, built by the planner of the workflow's kind:
// section rules, chapters (cut to the range), games found again in DGR files, task blocks, or the
// mapped plan. The window applies frame options and merges related records afterwards. Nothing
// here writes; the games are read again through the loader given.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_game_plans.h"
#include "eklo_book/editor/dgr/planning/dgr_structure_rules.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/dgr/planning/import_plan.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace eklo::book::editor::dgr_workflows {

inline const QString SECTIONS_CHANGED = QStringLiteral("Book sections or text changed. Analyze again before import.");
inline const QString GAME_PAGES_INVALID = QStringLiteral("Enter a valid page range for existing games.");
inline const QString NO_GAMES = QStringLiteral("No existing game SGFs found in the selected game pages.");
inline const QString NO_GAME_REFERENCES = QStringLiteral(
    "No numbered game references found in the saved text of this section.");

// What one plan is built from: the form, the active record and the window's last analysis.
struct WorkflowPlanInput {
    QString label; // the active workflow
    QMap<QString, QString> form;
    WorkflowSettings settings;
    QList<WorkflowSource> sources;
    QList<BookTarget> targets; // the analysed range
    QList<BookTarget> all_targets;
    ChapterStarts starts;
    SourceMapping mapping;
    QMap<QString, QString> import_types;
    std::optional<QMap<QString, QString>> tree_groups;
    bool use_d_styles = false;
    QStringList task_block_issues;
    // Set only by a section-rule analysis.
    const dgr_structure_rules::RuleAnalysis *structure_analysis = nullptr;
    // The signature of the book's section context as it is now, over all its frames.
    std::function<QString()> section_signature;
    // The games linked from PDF pages first..last, read again.
    std::function<std::vector<ExistingGame>(int first, int last)> load_games;
    // The book's frames for the chapter planner.
    std::function<LoadedTargets()> load_targets;
};

// The planner's plan, before frame options. ValueError with the window's messages.
ImportPlan build_workflow_plan(const WorkflowPlanInput &input);

// The chapter plan cut to the range's links. Under a section scope an outside target leaves its
// record with a warning and the plan then updates only part of its families; under a page scope
// it stays and each one is an error. Records without targets are dropped.
ImportPlan limit_to_range(ImportPlan plan, const QSet<qint64> &range_links, bool section_scope);

// "Game p<page> / frame <n_var>" for every target with a source file of a games plan.
QMap<QString, QString> game_states_of(const ImportPlan &plan);

// One block per reference, or the text for none.
QString game_references_text(const QList<GameReference> &references);

} // namespace eklo::book::editor::dgr_workflows
