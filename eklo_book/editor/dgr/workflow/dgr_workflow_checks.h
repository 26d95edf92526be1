#pragma once
// Automatic linking, sequence repair and visual checks of the workflow window: auto-link and
// "Repair sequence…" continue in the automatic sequence window, undo reverses the last automatic
// run or single-shift repair; the visual check scores the assigned files one after the other.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_host.h"
#include "eklo_book/editor/dgr/workflow/workflow_visual_checks.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

class QMenu;
class QWidget;

namespace eklo::book::editor {
struct AutoSequenceViewer;
class AutoSequenceDialog;
} // namespace eklo::book::editor

namespace eklo::book::editor::dgr_workflows {

class SequenceRepairActions {
public:
    explicit SequenceRepairActions(DgrWorkflowHost &host) : host_(host) {}
    // "Repair sequence…": resumes the automatic run whose working folder the workflow uses, else
    // starts one in the workflow folder, and opens the automatic sequence window on it. Failures
    // go to the window's error box.
    void repair_sequence();
    // "Undo sequence repair": the last automatic run when the workflow names one, else the last
    // single-shift repair, each after a yes/no question.
    void undo_sequence_repair();
    // Opens the automatic sequence window on a run (auto-link mode or repair mode); tests put
    // their own here.
    std::function<QWidget *(dgr::WorkingSequence sequence, bool auto_link)> open_sequence_window;
    // "Auto-link diagrams…": the automatic sequence window with its search scope panel.
    void choose_auto_link_scope();
    // The run of the chosen frames in the search folder, loaded into `dialog`, which is returned;
    // nothing when there is nothing to link (said in an information box).
    AutoSequenceDialog *auto_link_diagrams(const QList<BookTarget> &targets, const QString &search_folder, bool restart,
                                           AutoSequenceDialog &dialog);
    // Fills in what the automatic sequence window needs of the main window.
    std::function<void(AutoSequenceViewer &)> fill_auto_sequence_viewer;
    // Where the visual search of a section-rule workflow gets its placements, pages and scorer.
    std::function<struct VisualCheckSources()> section_search_sources;

private:
    DgrWorkflowHost &host_;
};

// Where a check gets the book's placements, its pages rendered at 3.0 and its calibrated stone
// diameters, and the scorer (tests put their own here).
struct VisualCheckSources {
    std::function<QList<Placement>(int first, int last)> placements;
    std::function<cv::Mat(int page)> render_page;
    std::function<std::vector<double>()> diameters;
    std::function<AssignmentComparison(const cv::Mat &, const Placement &, const QString &,
                                       const std::vector<double> &)>
        compare = compare_assignment;
};

class WorkflowVisualChecks {
public:
    explicit WorkflowVisualChecks(DgrWorkflowHost &host) : host_(host) {}
    ~WorkflowVisualChecks();
    // "Check assigned diagrams": the assigned rows of the table in their display order, all of them
    // or a range from the selected row as the modal question chooses.
    void request_visual_check();
    // The jobs one after the other: a comparison at a time on a worker, polled every 40 ms; a
    // result is kept only for the file and assignment it was made for.
    void check_visual_assignments(const QList<VisualJob> &jobs);
    // A running comparison finishes on its worker and its result is dropped.
    void stop_visual_checks();
    bool check_running() const { return running_; }
    int visual_generation() const { return generation_; }
    VisualCheckSources visual_sources;
    // Stops a running check and forgets every result, those kept by file state included.
    void drop_visual_results() {
        stop_visual_checks();
        visual_results.clear();
        host_.visual_result_map().clear();
    }
    // Results kept by file state (restored scores) join the window's results.
    void take_visual_results(const QHash<QString, dgr::VisualResult> &results);
    // File name -> result of its visual check: "score" (percent) or "error", and the "page" and
    // "position" it was made for.
    QMap<QString, QVariantMap> visual_results;
    // The stored result of the file when it was made for that frame; else the result kept by file
    // state when it is current for the file on that frame.
    std::optional<QVariantMap> visual_result(const QString &name, const std::pair<int, int> &frame) const;

    // The heading sort of the review list: the column and whether it falls.
    std::optional<std::pair<QString, bool>> visual_sort;
    // A click on a sortable heading ("source", "group", "target", "similarity"); the same heading
    // again reverses the order.
    void sort_visual_rows(const QString &column);
    void apply_visual_sort();
    void drop_visual_sort();
    // The review menu of a source row whose result is an error or below 85 %; nothing otherwise.
    QMenu *visual_context_menu(const QString &row, QWidget *parent);
    // The visual match window (read-only) on the source's frame with the poor assignments, the
    // source first. ValueError "Select an assigned DGR file." for a row without an assignment.
    void open_visual_review(int source_index);
    // "Repair one shift…": the repair context of the workflow's first poor match, its confirming
    // pairs and the prepared backup run, in that order, and the review window on them, which is
    // returned. The context's refusals pass on.
    QWidget *open_single_shift_repair();
    // What the visual match window needs of the main window (the automatic sequence window's).
    std::function<void(AutoSequenceViewer &)> fill_visual_match_viewer;

private:
    std::optional<QList<VisualJob>> ask_check_range(const QList<VisualJob> &jobs,
                                                    const std::optional<QString> &selected);
    struct Run;
    void next_job(const std::shared_ptr<Run> &run);
    void poll_job(const std::shared_ptr<Run> &run);
    void finish_run(const std::shared_ptr<Run> &run);

    DgrWorkflowHost &host_;
    bool running_ = false;
    int generation_ = 0;
    toolkit::TimerId visual_job_ = 0;
};

} // namespace eklo::book::editor::dgr_workflows
