#pragma once
// The visual batch window over a mapping window: every free frame of a page range compared with
// every free DGR file, one frame at a time in a worker thread; when the run finishes, the unique
// matches of 90% or more go to the mapping window as one undoable step. Nothing is written to the
// book database or to the mapping file.
#include "eklo_book/editor/dgr/mapping/dgr_batch_compare.h"
#include "eklo_core/concurrency/result_queue.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/variable.h"

#include <QFuture>
#include <QJsonObject>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;
class QRadioButton;
class QSpinBox;

namespace eklo::book::editor {

class DgrMappingDialog;

class VisualBatchDialog : public toolkit::TopWindow {
public:
    // What the worker of one frame reports: progress (candidates checked) or the frame's row.
    struct Event {
        std::optional<int> checked;
        std::optional<dgr::BatchRow> row;
    };

    explicit VisualBatchDialog(DgrMappingDialog &window);
    ~VisualBatchDialog() override;

    toolkit::TreeTable &table() { return *table_; }
    toolkit::StringVar &status() { return status_; }
    QPushButton *start_button() const { return start_button_; }
    bool running() const { return running_; }
    const std::vector<dgr::BatchRow> &rows() const { return rows_; }

protected:
    void start();
    void next();
    void poll();
    void add(dgr::BatchRow row);
    void show_row(int index);
    void finish();
    void select();
    void stop();
    void close_window();

    QRadioButton *all_pages_ = nullptr;
    QRadioButton *page_range_ = nullptr;
    QSpinBox *first_ = nullptr;
    QSpinBox *last_ = nullptr;

private:
    void build();
    // The candidate map, frames and calibration of a run; ValueError with the start's refusal.
    void prepare_run();

    DgrMappingDialog &window_;
    toolkit::StringVar status_;
    toolkit::TreeTable *table_ = nullptr;
    QPushButton *start_button_ = nullptr;
    QPushButton *stop_button_ = nullptr;

    bool running_ = false;
    bool stopped_ = false;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::optional<toolkit::TimerId> pending_;
    QFuture<void> worker_;
    std::shared_ptr<core::ResultQueue<Event>> queue_;
    std::shared_ptr<dgr::CellsCache> cells_;

    std::vector<dgr::BatchRow> rows_;
    dgr::NamedPaths candidates_;
    QList<Placement> frames_;
    std::vector<double> diameters_;
    QJsonObject snapshot_;
    int rendered_page_ = 0;
    cv::Mat page_image_;
};

} // namespace eklo::book::editor
