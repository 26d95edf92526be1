#pragma once
// The automatic sequence window: the PDF frames of a range walked one by one inside the working
// copy of a working sequence, each frame compared with its candidate DGR files in a worker thread
// and linked when the evidence is clear; otherwise the run pauses at the frame with a prompt of
// cards and remaining files, a manual Visual Match, a skip or finishing. At any pause the working
// copy can be applied to the DGR workflow. Auto-link mode builds its run at Start (scope panel,
// file range request, geometry preflight, fast cell map); repair mode is modal and searches at once.
#include "eklo_book/editor/dgr/mapping/dgr_file_hint_panel.h"
#include "eklo_book/editor/dgr/mapping/dgr_geometry_preflight.h"
#include "eklo_book/editor/dgr/mapping/dgr_link_review_cards.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_search.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_match_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_auto_link_scope.h"
#include "eklo_core/concurrency/result_queue.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/variable.h"

#include <QFuture>
#include <QJsonObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace eklo::book::editor {

// What the window needs of the book editor main window besides the visual match window's viewer:
// the book it shows now (the context guard compares it with the book the window was built for).
struct AutoSequenceViewer {
    VisualMatchViewer match;
    std::function<qint64()> current_book;
    // Opens the editor's board geometry window over pages first..last with that range loaded and
    // returns it; nothing where the editor has none.
    std::function<QWidget *(int first, int last)> open_board_geometry;
};

// Builds the run of the scope chosen at Start (`auto_link_diagrams` of the workflow window);
// nothing when there is nothing to link.
class AutoSequenceDialog;
using AutoLinkRun = std::function<void(const dgr_workflows::AutoLinkScope &scope, AutoSequenceDialog &dialog)>;

// One frame search handed to the worker: copies of everything it reads.
struct FrameJob {
    cv::Mat crop;
    Placement item;
    std::vector<double> diameters;
    dgr::GridSteps grid_steps;
    dgr::CandidatePaths candidates; // every candidate of the frame
    dgr::CandidatePaths hinted;     // those the file range admits
    QStringList pending;            // pending keys among the hinted candidates, in queue order
    QStringList all_pending;        // pending keys among every candidate
    bool fast = false;
    bool anchored = false;
    bool neighbor_search = true;
    bool expand = false;
    bool range_admits_all = true;
    double threshold = 85.0;
    QString database;
    QMap<QString, QString> fingerprints; // the working sequence's content digests
};
struct FrameOutcome {
    QMap<QString, dgr::ScoreRecord> results;
    QString error;
    int cache_hits = 0;
    std::optional<dgr::Decision> decision;
    QString label = QStringLiteral("global");
    std::optional<QJsonObject> features;
    std::optional<recognition::BoardRanges> ranges;
};
// A worker message: the notice "expanding" or the outcome.
using FrameMessage = std::variant<QString, FrameOutcome>;
using FrameSearch = std::function<FrameOutcome(const FrameJob &job, const std::function<bool()> &cancelled,
                                               const std::function<void()> &expanding)>;
// The frame search of the loop: fast staging over the coarse index (cached scores first), or name
// staging; then the expansion to every candidate.
FrameOutcome search_frame(const FrameJob &job, const std::function<bool()> &cancelled,
                          const std::function<void()> &expanding);

class AutoSequenceDialog : public toolkit::TopWindow,
                           public LinkReview,
                           public GeometryPreflight,
                           public FileHintOwner {
public:
    using LinkReview::review_scores;

    AutoSequenceDialog(dgr_workflows::DgrWorkflowHost &owner, AutoSequenceViewer viewer,
                       std::optional<dgr::WorkingSequence> sequence, bool auto_link = false,
                       AutoLinkRun auto_link_run = {});
    ~AutoSequenceDialog() override;

    // Run loading and the lifecycle.
    void load_sequence(dgr::WorkingSequence sequence);
    void require_context();
    bool pause_if_context_changed();
    void start();
    void quick_pause();
    void resume();
    void skip_frame(std::optional<int> page = std::nullopt, std::optional<int> position = std::nullopt);
    void change_done_option();
    void save_gap_option();
    void save_low_match_option();
    void save_match_threshold();
    void apply();
    void close_window();

    // The frame loop.
    void next_frame() override;

    // The pause prompt, file ranges and the manual continuation.
    void stop_for_review(const QString &reason, bool next_range = false);
    void stop_for_next_batch(
        const QString &reason = QStringLiteral("Selected file range is exhausted. Choose the next range or use All."));
    void dismiss_pause_prompt() override;
    dgr::CandidatePaths remaining_file_paths() override;
    dgr::CandidatePaths eligible_file_paths(const dgr::CandidatePaths &paths);
    dgr::FileLabels file_labels(const dgr::CandidatePaths &paths) override;
    dgr::FileNumbers file_numbers_for(const dgr::CandidatePaths &paths) override;
    dgr::FileNumbers all_file_numbers() override { return file_numbers; }
    dgr::CandidatePaths hinted_paths(const dgr::CandidatePaths &paths) override;
    bool has_file_hint() const override { return file_hint.mode != QLatin1String("all"); }
    void save_file_hint_state(const QString &text) override;
    void save_file_hint_state() { save_file_hint_state(file_range_text); }
    void save_file_hint_options() override;
    void report_search_expansion();
    void finish_file_hint(bool inside) override;
    void compare_hint_files(HintDone on_done, std::function<void(const QString &)> report) override;
    bool request_low_match_confirmation(const dgr::Decision &decision, const QMap<QString, dgr::ScoreRecord> &results);
    bool open_manual_for_gap(const dgr::Decision &decision);
    void visual_match();
    void remember_manual_grid(const DgrVisualMatchDialog::ActiveGrid &grid, dgr::Slot expected);

    // Board geometry and the fast cell map.
    void open_geometry();
    void geometry_closed();
    void show_fast_cells();

    // LinkReview, GeometryPreflight and FileHintOwner.
    dgr::WorkingSequence &sequence() override;
    dgr_workflows::DgrWorkflowHost &owner() override { return owner_; }
    bool include_done() const override;
    void guard(const std::function<void()> &action) override;
    void pause() override;
    void schedule_next_frame(int msec) override;
    toolkit::TreeTable &history_table() override { return *table_; }
    void set_status(const QString &text) override;
    bool visual_match_open() const override { return !child.isNull(); }
    void clear_page_images() override { page_cache.clear(); }
    QObject *preflight_owner() override { return this; }
    std::vector<dgr::Slot> run_frames() override;
    QList<Placement> load_placements(int first, int last) override;
    cv::Mat crop_for_item(const Placement &item) override;
    QString cache_file() override;
    std::vector<double> diameters() override { return stone_diameters; }
    dgr::GridSteps grid_steps() override { return steps; }
    void save_view(Placement &record, const BoardView &view) override;
    int generation() const override { return generation_; }
    bool closing() const override { return closed; }
    bool started() const override { return started_; }
    void set_start_enabled(bool enabled) override;
    void guard_with_pause(const std::function<void()> &action) override { guard(action); }
    void continue_after_preflight() override;

    bool has_sequence() const { return run_.has_value(); }
    QString status_text() const { return status_.get(); }
    QString status_colour() const { return status_colour_; }
    QPushButton *button(const QString &label) const;
    QCheckBox *option_box(const QString &key) const;
    QLineEdit *threshold_entry() const { return threshold_entry_; }
    toolkit::TopWindow *prompt_window() const { return pause_prompt; }
    FileHintPanel *prompt_panel() const { return prompt_panel_; }
    QString prompt_text() const { return prompt_text_; }
    bool timer_pending() const;

    // Replaceable so tests can stand in for the comparisons.
    FrameSearch frame_search = search_frame;
    // The last frame search's worker and the hint check's (tests wait on them).
    QFuture<void> worker;

    // Window state.
    const bool auto_link;
    bool closed = false;
    QPointer<QWidget> child;                            // Visual Match, board geometry or the cell map
    QPointer<toolkit::TopWindow> pause_prompt;          // at most one
    std::optional<BookTarget> current_target;           // the frame under review
    std::optional<dgr::Slot> review_slot;               // the slot the review scores belong to
    std::map<dgr::Slot, Placement> &items = placements; // by slot
    std::vector<double> stone_diameters;                // up to 3, crop pixels
    dgr::GridSteps steps;                               // up to 3, crop pixels
    std::map<int, cv::Mat> page_cache;                  // at most one page
    std::optional<QJsonObject> fast_cell_features;
    std::optional<recognition::BoardRanges> fast_cell_ranges;
    std::optional<BookTarget> fast_cell_target;
    QMap<QString, int> fast_cell_summary;
    dgr::FileNumbers file_numbers;
    bool range_selection_pending = false;
    QString manual_search_reason;
    bool include_done_option = false, neighbor_search = true, fast_prefilter = true, manual_on_gap = true,
         confirm_below_85 = false;

protected:
    // Visual Match's confirm callback and its continuation when it closes.
    void confirm_visual_match(const QString &path, int page, int position, double score, dgr::Slot expected,
                              const dgr::CandidatePaths &remaining);
    void visual_match_closed(dgr::Slot expected);

private:
    void build(bool scope);
    QPushButton *add_button(QWidget *parent, const QString &label, const std::function<void()> &fn,
                            bool search = false);
    void set_search_enabled(bool enabled);
    void schedule(int msec, std::function<void()> fn);
    void cancel_timer();
    QJsonObject settings_record() const;
    void write_settings(const std::function<void(QJsonObject &)> &change);
    void take_stone_diameters();
    void take_file_range_state(const QString &folder);
    QString resolved_folder() const;
    double minimum_match() const;
    std::optional<dgr::Slot> cursor_slot() const;
    BookTarget target_of(dgr::Slot slot) const;
    const Placement &placement_of(dgr::Slot slot) const;
    void poll(int generation_taken, std::shared_ptr<core::ResultQueue<FrameMessage>> queue, dgr::CandidatePaths hinted);
    void take_outcome(FrameOutcome outcome, const dgr::CandidatePaths &hinted);
    void step_decision(dgr::Decision decision, const dgr::CandidatePaths &hinted);
    void poll_hint_check(int generation_taken, std::shared_ptr<core::ResultQueue<FrameMessage>> queue, HintDone on_done,
                         std::function<void(const QString &)> report);
    void show_prompt(const QString &title, bool next_range);
    void refresh_prompt_cards();
    void keyPressEvent(QKeyEvent *event) override;

    dgr_workflows::DgrWorkflowHost &owner_;
    AutoSequenceViewer viewer_;
    AutoLinkRun auto_link_run_;
    std::optional<dgr::WorkingSequence> run_;
    qint64 context_book_ = 0;
    QString context_workflow_;
    bool started_ = false;
    int generation_ = 0;
    // The generation as the workers' cancel predicates read it.
    std::shared_ptr<std::atomic<int>> generation_counter_ = std::make_shared<std::atomic<int>>(0);
    toolkit::TimerId timer_ = 0;
    toolkit::StringVar status_;
    QString status_colour_;
    QString prompt_text_;
    QLabel *status_label_ = nullptr, *summary_label_ = nullptr, *work_note_ = nullptr;
    toolkit::TreeTable *table_ = nullptr;
    QMap<QString, QPushButton *> buttons_;
    QList<QPushButton *> search_buttons_;
    QMap<QString, QCheckBox *> options_;
    QLineEdit *threshold_entry_ = nullptr;
    QWidget *cards_host_ = nullptr;
    QWidget *cards_ = nullptr;
    FileHintPanel *prompt_panel_ = nullptr;
    dgr_workflows::AutoLinkScopePanel *scope_panel_ = nullptr;
};

// Opens the window over the workflow window; Auto-link mode without a run shows the scope panel.
AutoSequenceDialog *open_auto_sequence(dgr_workflows::DgrWorkflowHost &owner, const AutoSequenceViewer &viewer,
                                       std::optional<dgr::WorkingSequence> sequence, bool auto_link,
                                       AutoLinkRun auto_link_run = {});

} // namespace eklo::book::editor
