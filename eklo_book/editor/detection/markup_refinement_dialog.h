#pragma once
// The review of a page range's diagram markup: page by page, the stored boxes and the refinement
// engine's proposals over the page image; proposals accepted, rejected or deleted, the last apply
// undone, manual editing reached; or an automatic run through the range that saves the proposals
// the recognition package judges safe, or only checks which pages need review. Runs are chains of
// timer steps, one page a step; Stop and closing take effect before the next page.
#include "eklo_book/editor/detection/markup_refinement_engine.h"
#include "eklo_core/toolkit/top_window.h"

#include <QMap>
#include <QSet>

#include <functional>
#include <optional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace eklo::book {

// What the review reads and writes through the main window.
struct MarkupReviewHost {
    std::function<int()> page_count;
    std::function<int()> current_page; // 1-based
    std::function<QList<int>(int start, int end, bool include_unmarked)> pages;
    std::function<RefinementPreview(int page, bool find_missing)> build_preview;
    std::function<QList<StoredRow>(int page)> stored_rows;
    std::function<int(const QList<PreviewItem> &)> apply;
    std::function<int(const QList<PreviewItem> &)> remove;
    std::function<std::pair<int, std::optional<int>>()> undo; // (bounds restored, page)
    std::function<void(int page)> open_manual_edit;
    std::function<QVariant(const QString &key)> read_setting; // invalid when absent
    std::function<void(const QString &key, const QVariant &value)> write_setting;
    // The items that may be saved unread; empty: the recognition package decides.
    std::function<QList<PreviewItem>(const RefinementPreview &, bool overwrite_saved)> safe_items;
};

// The book editor settings of the review window, read leniently.
struct MarkupReviewSettings {
    bool auto_turn_pages = true;
    double page_delay_sec = 1.0; // 0.1 .. 60
};
MarkupReviewSettings read_markup_review_settings(const std::function<QVariant(const QString &)> &read);
// A stored switch: booleans, numbers (non-zero), texts "true", "1", "yes", "on" in any case and
// with blanks around; anything else gives `fallback`.
bool setting_flag(const QVariant &value, bool fallback);

// The items `automatic_safe_items` of the recognition package chooses from the preview.
QList<PreviewItem> automatic_safe_preview_items(const RefinementPreview &preview, bool overwrite_saved);

// "Max Δ" of a proposal row: "DUPLICATE", "SPLIT", "NEW", or the largest coordinate change.
QString proposal_delta_text(const PreviewItem &item);

class MarkupReviewCanvas;

class DiagramMarkupRefinementDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Automatic Markup — Detect, Refine and Edit");

    DiagramMarkupRefinementDialog(MarkupReviewHost host, QWidget *owner = nullptr,
                                  std::optional<int> start_page = std::nullopt,
                                  std::optional<int> end_page = std::nullopt, bool auto_start = false);
    ~DiagramMarkupRefinementDialog() override;

    void set_range(int start, int end);
    void start_review(bool audit_only = false);
    void stop();
    void move_by(int direction); // "Previous" -1, "Skip / Next" +1
    void reload();
    void accept_selected();
    void accept_page();
    void delete_selected();
    void remove_duplicates();
    void undo_last();
    void manual_edit();
    void show_needs_review_page(int row);
    void close_window();
    // Proposal rows selected (by item index of the preview).
    void select_items(const QList<int> &indices);

    QLineEdit *start_edit = nullptr;
    QLineEdit *end_edit = nullptr;
    QCheckBox *show_every_page = nullptr;
    QCheckBox *find_missing = nullptr;
    QCheckBox *auto_confirm = nullptr;
    QCheckBox *overwrite_saved = nullptr;
    QCheckBox *auto_turn = nullptr;
    QLineEdit *delay_edit = nullptr;
    QPushButton *start_button = nullptr;
    QPushButton *check_button = nullptr;
    QPushButton *stop_button = nullptr;
    // Dismiss keys of the new boxes rejected in this window; they are not offered again.
    QSet<QString> dismissed_candidates;

    const QList<int> &pages() const { return pages_; }
    int page_index() const { return page_index_; }
    const std::optional<RefinementPreview> &preview() const { return preview_; }
    const QMap<int, QStringList> &audit_results() const { return audit_results_; }
    bool auto_running() const { return auto_running_; }
    int auto_delay_ms() const { return auto_delay_ms_; }
    QString page_line() const;
    QString status() const;
    QString warnings_text() const;
    QTableWidget *proposal_list() const { return items_list_; }
    QTableWidget *needs_review_list() const { return needs_list_; }

private:
    void build_ui(const MarkupReviewSettings &settings);
    void set_status(const QString &text);
    void set_page_line(const QString &text);
    void flush();
    RefinementPreview filtered(RefinementPreview preview);
    void show_preview();
    void load(int direction, bool show_this = false);
    void auto_step(quint64 generation);
    void finish_run(bool complete);
    QList<int> selected_item_indices() const;
    QList<PreviewItem> with_whole_splits(const QList<PreviewItem> &items) const;
    // Saves the items; false when nothing was saved.
    bool apply_items(const QList<PreviewItem> &items);
    void delete_items(const QList<int> &indices);
    std::optional<double> read_delay();
    void write_settings();
    void refresh_needs_list();

    MarkupReviewHost host_;
    int opened_page_ = 1;
    QList<int> pages_;
    int page_index_ = -1;
    std::optional<RefinementPreview> preview_;
    QMap<int, QStringList> audit_results_;
    bool audit_only_ = false;
    bool loading_ = false;
    bool auto_running_ = false;
    bool auto_stop_requested = false;
    int auto_delay_ms_ = 1000;
    int auto_pages_changed = 0;
    int auto_items_applied = 0;
    quint64 generation_ = 0;
    bool closing_ = false;

    QLabel *page_line_ = nullptr;
    QLabel *status_ = nullptr;
    MarkupReviewCanvas *canvas_ = nullptr;
    QTableWidget *items_list_ = nullptr;
    QPlainTextEdit *warnings_ = nullptr;
    QTableWidget *needs_list_ = nullptr;
    friend class MarkupReviewCanvas;
};

// The page with its stored boxes and proposals.
class MarkupReviewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit MarkupReviewCanvas(DiagramMarkupRefinementDialog *dialog);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DiagramMarkupRefinementDialog *dialog_;
};

} // namespace eklo::book
