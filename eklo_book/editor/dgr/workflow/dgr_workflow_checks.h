#pragma once
// Automatic linking, sequence repair and visual checks of the workflow window. These commands are
// not built yet: each says so; invalidating the checks drops the (empty) results.
#include "eklo_book/editor/dgr/workflow/dgr_workflow_host.h"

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

inline const QString NOT_BUILT_YET = QStringLiteral("This command is not built yet.");

class SequenceRepairActions {
public:
    explicit SequenceRepairActions(DgrWorkflowHost &host) : host_(host) {}
    void repair_sequence();
    void undo_sequence_repair();
    // "Auto-link diagrams…": the automatic sequence window with its search scope panel.
    void choose_auto_link_scope();
    // The run of the chosen frames in the search folder, loaded into `dialog`, which is returned;
    // nothing when there is nothing to link (said in an information box).
    AutoSequenceDialog *auto_link_diagrams(const QList<BookTarget> &targets, const QString &search_folder, bool restart,
                                           AutoSequenceDialog &dialog);
    // Fills in what the automatic sequence window needs of the main window.
    std::function<void(AutoSequenceViewer &)> fill_auto_sequence_viewer;

private:
    DgrWorkflowHost &host_;
};

class WorkflowVisualChecks {
public:
    explicit WorkflowVisualChecks(DgrWorkflowHost &host) : host_(host) {}
    void check_assigned();
    void stop_visual_check() { running_ = false; }
    bool check_running() const { return running_; }
    void drop_visual_results() {
        stop_visual_check();
        visual_results.clear();
    }
    // File name -> result of its visual check: "score" (percent) or "error", and the "page" and
    // "position" it was made for.
    QMap<QString, QVariantMap> visual_results;
    // The stored result of the file when it was made for that frame.
    std::optional<QVariantMap> visual_result(const QString &name, const std::pair<int, int> &frame) const;

    // The heading sort of the review list: the column and whether it falls.
    std::optional<std::pair<QString, bool>> visual_sort;
    // A click on a sortable heading ("source", "group", "target", "similarity"); the same heading
    // again reverses the order.
    void sort_visual_rows(const QString &column);
    void apply_visual_sort();
    void drop_visual_sort();
    // The review menu of a source row; nothing for a frame row.
    QMenu *visual_context_menu(const QString &row, QWidget *parent);

private:
    DgrWorkflowHost &host_;
    bool running_ = false;
};

} // namespace eklo::book::editor::dgr_workflows
