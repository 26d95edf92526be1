#pragma once
// The review window of a single-shift repair: the three confirming pairs of each of the two
// single-error explanations scored one after the other on a worker, the one confirmed shift
// proposed, and on Apply the extra file moved and the new assignments saved with the backup run
// recorded for undo.
#include "eklo_book/editor/dgr/mapping/dgr_single_shift.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_checks.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QLabel>
#include <QMap>
#include <QPushButton>

#include <map>
#include <memory>
#include <optional>

namespace eklo::book::editor::dgr_workflows {

class SequenceRepairDialog : public toolkit::TopWindow {
public:
    // `run` is the prepared backup run of `context`; `sources` give the placements, pages,
    // diameters and the scorer.
    SequenceRepairDialog(DgrWorkflowHost &owner, VisualCheckSources sources, dgr::RepairContext context,
                         const dgr::ConfirmationPairs &pairs, QString run);

    struct Job {
        QString kind; // "extra" or "missing"
        QString path;
        BookTarget frame;
    };
    // Scores job `index` on a worker, then the next; after the last, finish().
    void next(int index);
    void finish();
    // Failures are shown in an error box "Sequence repair" over the workflow window.
    void apply();
    void visual_match();
    void close_window();

    QString status() const { return status_->text(); }
    toolkit::TreeTable &table() { return *table_; }
    QPushButton *apply_button() const { return apply_; }
    const std::optional<dgr::RepairChange> &change() const { return change_; }
    // What the visual match window needs of the main window.
    std::function<void(AutoSequenceViewer &)> fill_visual_match_viewer;

private:
    struct Pending;
    void poll(const std::shared_ptr<Pending> &pending);
    cv::Mat crop_of(const Job &job);
    QString detail_key(const QString &kind, const QString &name, std::pair<int, int> slot) const;

    DgrWorkflowHost &owner_;
    VisualCheckSources sources_;
    dgr::RepairContext context_;
    QString run_;
    QList<Job> jobs_;
    dgr::RepairScores scores_;
    QMap<QString, std::optional<double>> details_;
    std::map<std::pair<int, int>, Placement> items_;
    std::vector<double> diameters_;
    int page_ = 0;
    cv::Mat page_image_;
    std::optional<dgr::RepairChange> change_;
    bool stopped_ = false;
    toolkit::TimerId job_ = 0;
    QLabel *status_;
    toolkit::TreeTable *table_;
    QPushButton *apply_;
};

} // namespace eklo::book::editor::dgr_workflows
