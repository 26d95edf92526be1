#pragma once
// The "Remaining files" panel of a paused automatic linking: the remaining DGR files by display
// number with their scores, a name filter, a number range entry and the buttons that turn them
// into a file hint and ask the owner to compare the hinted files.
#include "eklo_book/editor/dgr/mapping/dgr_file_hint.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QFrame>
#include <QMap>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace eklo::book::editor {

// What the panel needs of the automatic sequence window.
class FileHintOwner {
public:
    virtual ~FileHintOwner() = default;
    // Runs an action and shows its failure in a message box.
    virtual void guard(const std::function<void()> &action) = 0;
    virtual void quick_pause() = 0;
    // The candidate mapping of the paused frame.
    virtual dgr::CandidatePaths remaining_file_paths() = 0;
    virtual dgr::FileLabels file_labels(const dgr::CandidatePaths &paths) = 0;
    // Display numbers of the paths, new keys given the next free numbers.
    virtual dgr::FileNumbers file_numbers_for(const dgr::CandidatePaths &paths) = 0;
    // Every display number of the folder.
    virtual dgr::FileNumbers all_file_numbers() = 0;
    virtual void save_file_hint_state(const QString &text) { (void)text; }
    // After a change of "Expand to all files if no match", "Keep range for next match" or
    // "Notify when expanding to all files".
    virtual void save_file_hint_options() {}
    using HintDone = std::function<void(const QMap<QString, dgr::ScoreRecord> &results, bool expanded)>;
    virtual void compare_hint_files(HintDone on_done, std::function<void(const QString &)> report) = 0;

    dgr::FileHint file_hint;
    QString file_range_text;
    QString file_filter;
    QMap<QString, dgr::ScoreRecord> review_scores;
    bool expand_hint = true;
    bool notify_expansion = true;
    bool keep_hint = false;
    bool hint_explicit = false;
    bool awaiting_file_range = false;
};

class FileHintPanel : public QFrame {
public:
    FileHintPanel(QWidget *parent, FileHintOwner &owner, std::function<void()> refresh);

    void filter_files();
    void all();
    void selected();
    dgr::FileHint range_hint() const;
    // Takes over a range entry the user edited without checking it.
    void sync_edited_range();
    void range();
    void check();
    void done(const QMap<QString, dgr::ScoreRecord> &results, bool expanded);

    toolkit::TreeTable &table() { return *table_; }
    QLineEdit *range_entry() const { return range_entry_; }
    QLineEdit *filter_entry() const { return filter_entry_; }
    QString status() const;
    QString filter_count() const;

private:
    FileHintOwner &owner_;
    std::function<void()> refresh_;
    dgr::CandidatePaths paths_;
    dgr::FileLabels labels_;
    dgr::FileNumbers numbers_;
    QString initial_range_;
    QLineEdit *range_entry_ = nullptr;
    QLineEdit *filter_entry_ = nullptr;
    QLabel *count_label_ = nullptr;
    QLabel *status_label_ = nullptr;
    toolkit::TreeTable *table_ = nullptr;
};

} // namespace eklo::book::editor
