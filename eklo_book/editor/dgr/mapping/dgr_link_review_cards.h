#pragma once
// The link review of the automatic sequence window: the candidates of the frame under the cursor
// (restricted to its task in a task workflow), the card row of a paused frame with the frame crop
// and the three best-scored DGR files, a card's acceptance, the final report and a new pass over
// the unlinked frames. The window derives from `LinkReview` and provides the hooks below.
#include "eklo_book/editor/dgr/mapping/dgr_link_review.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_host.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QImage>
#include <QMap>

#include <opencv2/core.hpp>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace eklo::book::editor {

class LinkReview {
public:
    virtual ~LinkReview() = default;

    // The candidates of the current frame; in a task workflow, with the cursor inside the range,
    // only the files of the frame's task.
    dgr::CandidatePaths candidate_paths();
    // Links `key` of the pause's candidates (or of candidate_paths()) to the frame under the
    // cursor, finishes the file hint and appends the new history rows; returns the matched key.
    QString accept_candidate(const QString &key, double score);
    // The card row of a paused frame: the frame crop and the three best-scored candidates of
    // `paths` (default: the pause's candidates, else candidate_paths()), each with "Use this DGR".
    QWidget *candidate_cards(QWidget *parent, std::optional<dgr::CandidatePaths> paths = std::nullopt);
    void confirm_card(const QString &key, double score);
    void show_summary();
    void retry_unlinked();
    // Appends the history rows of the working sequence not yet in the table.
    virtual void add_history();

    // What the window provides.
    virtual dgr::WorkingSequence &sequence() = 0;
    virtual dgr_workflows::DgrWorkflowHost &owner() = 0;
    virtual bool include_done() const = 0;
    virtual void guard(const std::function<void()> &action) = 0;
    virtual void pause() = 0;
    // Destroys the pause prompt (with deleteLater: a card's button may be what closes it).
    virtual void dismiss_pause_prompt() = 0;
    virtual void next_frame() = 0;
    // Starts the window's one-shot timer for next_frame() after `msec`, replacing a scheduled job.
    virtual void schedule_next_frame(int msec) = 0;
    virtual toolkit::TreeTable &history_table() = 0;
    virtual void set_status(const QString &text) = 0;
    virtual bool visual_match_open() const = 0;
    virtual void clear_page_images() = 0;
    // File hints: whether one is set, the candidates it admits, and its end after a match
    // (`inside`: the matched key was among the hinted files).
    virtual bool has_file_hint() const { return false; }
    virtual dgr::CandidatePaths hinted_paths(const dgr::CandidatePaths &paths) { return paths; }
    virtual void finish_file_hint(bool inside) { (void)inside; }

    QMap<QString, dgr::ScoreRecord> review_scores;
    std::optional<dgr::CandidatePaths> review_candidate_paths; // fixed at the pause
    cv::Mat current_crop; // the crop of the frame under review: blue-green-red, or empty
    bool paused = false;
    bool running = false;
    int cache_hits = 0;
    int shown_history = 0;           // history rows in the table
    std::vector<QImage> card_images; // the pictures of the cards shown

protected:
    dgr::CandidateCache candidate_cache;
};

// The whole DGR board of a file drawn by its visible cells, shrunk to fit 155 by 155; a null
// image when the file cannot be read or drawn.
QImage card_preview(const QString &path);

} // namespace eklo::book::editor
