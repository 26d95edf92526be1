#pragma once
// Problem books that print a block of task diagrams and, later, a block of their answers: which
// frame is a task and which answers belong to it in which order, the task files in order, proposals
// of files for frames, proposals filled into a mapping around reviewed assignments, the plan, and
// the candidate files of one frame's task. Nothing here writes.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/dgr/planning/import_plan.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::dgr_task_blocks {

inline const QString LAYOUT = QStringLiteral("Tasks first, then answers");
inline const QString REZEVAD_PATTERN = QStringLiteral("RezevAd-\\d+-p(?<group>\\d+)(?<suffix>[a-z]+\\d*|-\\d+)?\\.DGR");

// What the analysis reads of the book editor window.
struct TaskBlocksHost {
    bool pdf_open = false;
    // The text of a PDF page (1-based) as the PDF gives it; none when the open PDF's renderer reads
    // no text (the fallback renderer), and the analysis stops with a message instead of relating
    // frames without their captions.
    std::function<QString(int page)> page_text;
    qint64 book_id = 0;
    // The book's diagram profile; none: the default profile.
    std::optional<QJsonObject> profile;
    // The editor settings holding the book's saved structure plans; none: no saved plans.
    const BookEditorSettings *settings = nullptr;
};

struct PreparedTargets {
    QList<BookTarget> targets; // the frames of the two blocks, annotated
    QStringList issues;
};
// values: "task_first", "task_last", "answer_first", "answer_last". The frames are annotated in
// place; ValueError with the window's Russian messages for ranges that overlap, a closed PDF or a
// PDF without page text.
PreparedTargets prepare_targets(const TaskBlocksHost &host, QList<BookTarget> &frames,
                                const QMap<QString, QString> &values);

QList<dgr_workflows::WorkflowSource> prepare_sources(const QList<dgr_workflows::WorkflowSource> &sources);

struct Proposals {
    QList<std::pair<QString, std::pair<int, int>>> proposed; // file name -> (page, position), in order
    QStringList issues;
};
Proposals suggest_mapping(const QList<dgr_workflows::WorkflowSource> &sources, const QList<BookTarget> &frames,
                          bool file_order = false);

dgr_workflows::SourceMapping fill_missing_mapping(const dgr_workflows::SourceMapping &mapping,
                                                  const Proposals &proposals,
                                                  const dgr_workflows::WorkflowSettings &profile);

ImportPlan build_plan(const QString &folder, const QList<dgr_workflows::WorkflowSource> &sources,
                      const QList<BookTarget> &frames, const dgr_workflows::SourceMapping &mapping);

// name -> path of the candidates of `frame`'s task.
QMap<QString, QString> task_candidates(const QMap<QString, QString> &candidates,
                                       const QList<dgr_workflows::WorkflowSource> &sources, const BookTarget &frame,
                                       const QString &pattern);

} // namespace eklo::book::editor::dgr_task_blocks
