#pragma once
// "Visual proposals for section rules": every chosen free frame compared with every available DGR
// file on a worker, one frame at a time, the unique matches of 90 % or more proposed and, on
// request, assigned in the workflow mapping.
#include "eklo_book/editor/dgr/workflow/dgr_structure_visual.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_checks.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QLabel>
#include <QPushButton>

#include <atomic>
#include <map>
#include <memory>

namespace eklo::book::editor::dgr_workflows {

class SectionVisualSearchWindow : public toolkit::TopWindow {
public:
    SectionVisualSearchWindow(DgrWorkflowHost &owner, VisualCheckSources sources, SectionSearch search);
    ~SectionVisualSearchWindow() override;
    void next(int index);
    void finish();
    // Through the workflow window's guard.
    void apply();
    void close_window();

    QString status() const { return status_->text(); }
    toolkit::TreeTable &table() { return *table_; }
    QPushButton *apply_button() const { return apply_; }
    const std::vector<SectionRow> &rows() const { return rows_; }

private:
    struct Pending;
    void poll(const std::shared_ptr<Pending> &pending);

    DgrWorkflowHost &owner_;
    VisualCheckSources sources_;
    SectionSearch search_;
    std::map<Frame, Placement> items_;
    std::vector<double> diameters_;
    std::vector<SectionRow> rows_;
    std::map<QString, Frame> proposals_;
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
    toolkit::TimerId job_ = 0;
    QLabel *status_;
    toolkit::TreeTable *table_;
    QPushButton *apply_;
};

// Prepares the search (its refusals reach the caller), reads the placements and diameters, and
// opens the window, which is returned.
SectionVisualSearchWindow *open_visual_search(DgrWorkflowHost &owner, const VisualCheckSources &sources,
                                              const std::optional<QList<BookTarget>> &targets = std::nullopt,
                                              const QString &search_folder = QString(), bool restart = false);

} // namespace eklo::book::editor::dgr_workflows
