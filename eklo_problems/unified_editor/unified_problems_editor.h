#pragma once
// The window over the unified problem database: the canonical problems as a filtered, sorted,
// paged list, with the menus, toolbar and context menu from which the import, classification,
// record, preview, trash and problem-book actions start. Every database operation goes through
// one repository that the window opens on its connection parameters and closes when it closes.
#include "eklo_core/toolkit/model_table.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/ingest/unified_problems_repository.h"
#include "eklo_problems/unified_editor/unified_editor_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QComboBox;
class QMenuBar;
class QToolBar;

namespace eklo::problems {

class UnifiedProblemsFilters;
class SelectionPreview;
class ProblemViewDialog;
class ProblemPageSource;

using ProblemSelectedCallback = std::function<void(qint64 problem_id, const QVariantMap &record)>;

class UnifiedProblemsEditor : public toolkit::TopWindow {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Go Problems Database — Unified Structure v2");

    // Opens the repository (its failure raises), asks to create the schemas when they are missing
    // and builds the window; nullptr when the user declines to create them.
    static UnifiedProblemsEditor *open(QWidget *owner, const book::PostgresParams &conn_params,
                                       ProblemSelectedCallback on_problem_selected = {},
                                       const UnifiedProblemsSchemas &schemas = {});
    ~UnifiedProblemsEditor() override;

    void refresh();
    void apply_filters();
    void reset_filters();
    // Replaces the callback and rebuilds the menu bar (so "Send to VedavAdaredid" shows or goes).
    void set_on_problem_selected(ProblemSelectedCallback callback);
    bool has_problem_selected_callback() const { return static_cast<bool>(on_problem_selected_); }
    const ProblemSelectedCallback &problem_selected_callback() const { return on_problem_selected_; }
    // The solver windows this window opened; windows that are gone are dropped on each call.
    void keep_solver_window(QWidget *window);
    QList<QWidget *> solver_windows();
    // A window that asks this open one for a problem: its callback replaces the current one, the
    // menu bar is rebuilt, and the window is shown, raised and focused.
    void take_problem_request(ProblemSelectedCallback callback);

    // The actions that other parts of the window provide, by their entry label; an entry without
    // one says "{label}: not built yet." in the status line.
    void set_action(const QString &name, std::function<void()> fn) { actions_[name] = std::move(fn); }
    void run_action(const QString &name, const QString &label);

    void set_status(const QString &text);
    QString status_text() const { return status_->text(); }
    // The busy cursor while a long action runs.
    void set_busy(bool busy);
    // Updates the settings map and passes the values up the owners (see settings_owner.h).
    void save_ui_settings(const QVariantMap &values);
    QVariantMap &settings() { return *settings_; }

    UnifiedProblemsRepository &repository() { return *repo_; }
    QList<qint64> selected_problem_ids() const;
    const QList<QVariantMap> &page_rows() const;
    int page_size() const { return page_size_; }
    int offset() const { return offset_; }
    int total() const { return total_; }
    const SortState &sort_state() const { return sort_; }
    int source_path_depth() const { return depth_; }
    std::map<QString, qint64> source_map() const;

    // The widgets, for the actions of other parts and for tests.
    UnifiedProblemsFilters *filters() const { return filters_; }
    toolkit::ModelTable *table() const { return table_; }
    QComboBox *rows_choice() const { return rows_; }
    QLineEdit *page_field() const { return page_field_; }
    QLabel *pages_label() const { return pages_; }
    QPushButton *paging_button(const QString &label) const;

    void first_page();
    void previous_page();
    void next_page();
    void last_page();
    void go_to_page();
    void sort_by_heading(const QString &column_key);
    void close_window();
    // "Settings…": the problems settings dialog, modal; its choice is applied and saved.
    void open_settings();
    SelectionPreview *preview() const { return preview_; }
    // View: the first selected problem in a view window of its own; nothing without a selection or
    // for a problem that is gone.
    ProblemViewDialog *view_selected();
    // One file import at a time; Close is refused while one runs (it would destroy the repository
    // under the running loop).
    bool begin_import();
    void end_import() { import_running_ = false; }
    bool import_running() const { return import_running_; }
    // The entries of the context menu for the row under the pointer (null: none), with their state.
    QList<std::pair<QString, bool>> context_entries(std::optional<qint64> row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UnifiedProblemsEditor(QWidget *owner, std::unique_ptr<UnifiedProblemsRepository> repo,
                          ProblemSelectedCallback on_problem_selected);
    void build();
    void build_menus();
    void build_toolbar();
    void build_paging_bar(QWidget *bar);
    void connect_filters();
    void apply_weiqi_shortcut();
    void path_depth_changed();
    void relabel_headings();
    void save_column_widths();
    void double_click(qint64 key);
    void right_click(std::optional<qint64> key, const QPoint &global);
    void select_all_and_edit();
    void send_to_problem_editor();
    QList<QVariantMap> source_rows_;

    std::unique_ptr<UnifiedProblemsRepository> repo_;
    ProblemSelectedCallback on_problem_selected_;
    QVariantMap own_settings_;
    QVariantMap *settings_ = &own_settings_;
    std::map<QString, std::function<void()>> actions_;
    QList<QPointer<QWidget>> solver_windows_;
    int page_size_ = 500;
    int offset_ = 0;
    int total_ = 0;
    int depth_ = 2;
    SortState sort_;
    ClassifierOptions types_, goals_;

    UnifiedProblemsFilters *filters_ = nullptr;
    toolkit::ModelTable *table_ = nullptr;
    std::unique_ptr<ProblemPageSource> page_;
    SelectionPreview *preview_ = nullptr;
    bool import_running_ = false;
    QLabel *status_ = nullptr;
    QComboBox *rows_ = nullptr;
    QLineEdit *page_field_ = nullptr;
    QLabel *pages_ = nullptr;
    std::map<QString, QPushButton *> paging_;
    QToolBar *toolbar_ = nullptr;
    QList<qint64> remembered_selection_;
    toolkit::TimerId remember_timer_ = 0;
};

// Without parameters: host "localhost", port 5432, database "eklo_db", user "postgres" and the
// password of the connection settings (none is built in). The books are in `books_schema` (a
// profile's own), or in the default books schema when it is empty.
UnifiedProblemsEditor *launch_unified_problems_editor(QWidget *owner,
                                                      const std::optional<book::PostgresParams> &conn_params = {},
                                                      ProblemSelectedCallback on_problem_selected = {},
                                                      const QString &books_schema = {});

} // namespace eklo::problems
