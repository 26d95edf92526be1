#pragma once
// Automatic linking, sequence repair and visual checks of the workflow window. These commands are
// not built yet: each says so; invalidating the checks drops the (empty) results.
#include "eklo_book/editor/dgr_workflow_host.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

namespace eklo::book::editor::dgr_workflows {

inline const QString NOT_BUILT_YET = QStringLiteral("This command is not built yet.");

class SequenceRepairActions {
public:
    explicit SequenceRepairActions(DgrWorkflowHost &host) : host_(host) {}
    void repair_sequence();
    void undo_sequence_repair();
    // The search scope panel and automatic linking window.
    void auto_link_diagrams();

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
    // File name -> result of its visual check.
    QMap<QString, QVariantMap> visual_results;

private:
    DgrWorkflowHost &host_;
    bool running_ = false;
};

} // namespace eklo::book::editor::dgr_workflows
