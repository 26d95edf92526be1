#pragma once
// The per-book window that brings DGR and SGF source files into the book's marked frames: the
// workflow and range form, saved workflows switched without losing their form or mapping, the
// review list, and the commands of the method groups it is built from. Nothing in the book
// changes before Import.
#include "eklo_book/editor/dgr/planning/dgr_import_engine.h"
#include "eklo_book/editor/dgr/workflow/dgr_frame_options_actions.h"
#include "eklo_book/editor/dgr/workflow/dgr_structure_ui.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_checks.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_host.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/variable.h"

#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace eklo::book {
class BookEditorSettings;
class PdfDocument;
}
namespace eklo::book::editor {
class TreeRowDrag;
struct MappingViewer;
struct MappingWindowArgs;
} // namespace eklo::book::editor

namespace eklo::book::editor::dgr_workflows {

// What the window needs of the editor main window.
struct WorkflowViewer {
    QWidget *window = nullptr;
    qint64 book_id = 0;
    QString pdf_path;
    int current_page_index = 0;
    BookEditorSettings *settings_manager = nullptr;
    QString recognized_sgf_folder; // the editor's folder of recognised SGF files
    // Opens the older "Import Structured DGR" window; nothing when it is not available.
    std::function<void()> legacy;
    // The editor's open PDF; nothing (or a null document) when none is open.
    std::function<const PdfDocument *()> document;
    // Turns the editor to a page (1-based) unless it shows it already; nothing for an editor that
    // does not turn pages.
    std::function<void(int page)> show_page;
    // What the automatic sequence window needs of the editor (its book, pages and placements).
    std::function<void(AutoSequenceViewer &)> auto_sequence_viewer;
    // What the chapter mapping window needs of the editor (its frames, pages and placements).
    std::function<void(MappingViewer &)> mapping_viewer;
};

// The form keys of a workflow, in the order the record keeps them.
const QStringList &FORM_KEYS();
// The keys the window's actions set in a workflow's record besides the form, kept by remember.
const QStringList &ACTION_KEYS();
inline const QString DEFAULT_WORKFLOW = QStringLiteral("Related chapter positions");
inline const QString INITIAL_STATUS = QStringLiteral(
    "Choose a workflow and a range, then Analyze. No book data is changed until Import.");
// The help text of a workflow label.
QString help_text(const QString &label);

class DgrWorkflowDialog : public toolkit::TopWindow,
                          public dgr_structure_rules::StructureRuleActions,
                          public WorkflowFrameOptions,
                          public SequenceRepairActions,
                          public WorkflowVisualChecks,
                          public DgrWorkflowHost {
public:
    explicit DgrWorkflowDialog(WorkflowViewer viewer);
    ~DgrWorkflowDialog() override;

    // DgrWorkflowHost
    QWidget *window() override { return this; }
    qint64 book_id() const override { return viewer_.book_id; }
    QJsonObject &saved() override { return saved_; }
    QString active() const override { return active_; }
    QString mode() const override { return active_; }
    QList<WorkflowSource> &sources() override { return sources_; }
    QList<BookTarget> &targets() override { return targets_; }
    QList<BookTarget> &all_targets() override { return all_targets_; }
    SourceMapping &mapping() override { return mapping_; }
    ChapterStarts &starts() override { return starts_; }
    toolkit::TreeTable &list() override { return *list_; }
    toolkit::StringVar &status() override { return status_; }
    std::optional<ImportPlan> &plan() override { return plan_; }
    std::optional<dgr_structure_rules::RuleAnalysis> &structure_analysis() override { return structure_analysis_; }
    std::optional<QVariantMap> diagram_profile() override { return std::nullopt; }
    std::shared_ptr<diagram_placement_store::PlacementRepository> placement_repository() override;
    void reload_book_text() override {}
    bool use_d_styles() const override { return use_d_styles_for_sgf.get(); }
    QMap<QString, QString> values() const override;
    void guard(const std::function<void()> &fn) override;
    void ensure_current(bool propose = true) override;
    void analyze(bool propose = true) override;
    void remember() override;
    void refresh() override;
    void invalidate_visual_checks() override { drop_visual_results(); }
    QJsonValue editor_setting(const QString &key) const override;
    bool save_settings() override;
    void set_folder(const QString &folder) override { vars.at(QStringLiteral("folder")).set(folder); }
    void set_form_value(const QString &key, const QString &value) override {
        if (const auto found = vars.find(key); found != vars.end()) found->second.set(value);
    }
    bool visual_check_running() const override { return check_running(); }
    void switch_workflow(const QString &label) override;
    void reopen_active_workflow() override { switch_to(true); }
    void set_target_choices(const QStringList &choices) override;
    void initialize_frame_styles() override;
    void resolve_mapping(const QString &mapping_path, const QString &folder,
                         const std::optional<QMap<QString, QString>> &source_paths) override;
    // The scores saved in the automatic run whose working folder the workflow reads, then those of
    // the mapping file's scores sidecar, each only for the unchanged file on its unchanged frame.
    void restore_saved_percentages() override;
    void take_snapshot() override;
    void forget_snapshot() override;
    // Every frame of the book, read through the window's books database.
    LoadedTargets load_all_targets() override;

    void switch_to(bool initial = false); // the workflow chosen in the chooser
    void use_recognized_sgf();
    void change_sgf_grouping();
    void toggle_extra_options();
    void browse(const QString &key);
    void legacy();
    void close_window();
    void fill_task_example();

    // The source of the first selected row; ValueError for none or a frame row.
    WorkflowSource selected_source() const;
    // Moves the file of source_row to the frame of target_row, shifting the frames between.
    void reorder_dgr(const QString &source_row, const QString &target_row);
    // "Assign": the selected source onto the chosen frame, asking before it replaces another file.
    void assign();
    // "Clear": the assignments of the selected rows (frames and files); "Unassign range": every
    // assignment on the range's frames after the question; "Undo unassign" puts back the mapping
    // before the last of them. Each marks the workflow as reviewed by hand.
    void clear();
    void unassign_range();
    void undo_unassign();
    // "Visual mapping…": the chapter mapping window over the workflow's mapping, or for the other
    // workflows and section-rule analyses the workflow mapping window; their saves come back
    // through mapping_window_saved.
    void visual_mapping();
    void mapping_window_saved(const QString &path);
    // "Open mapping…": a mapping file checked in full (files by name or content, shape, frame
    // options) before it becomes the workflow's; "Save mapping…": the file and its three sidecars.
    void open_mapping();
    void save_mapping();
    // Opens the chapter mapping window (tests put their own here; by default the mapping window
    // over the editor's mapping_viewer).
    std::function<void(const MappingWindowArgs &args)> open_chapter_mapping;
    // Opens the workflow mapping window of the other workflows (tests put their own here; by
    // default the window over the workflow's sources, frames and mapping).
    std::function<void()> open_workflow_mapping;
    // The frame of the frame chooser; nothing when none is chosen.
    std::optional<Frame> chosen_frame() const;
    void choose_frame(const std::optional<Frame> &frame);

    // Previews: the selection's once the window is idle, the resize's 120 ms after the last
    // resize; sources are drawn off the window thread and a result for an older selection is
    // dropped.
    void schedule_source_preview();
    void schedule_previews();
    void update_previews();
    void cancel_previews();
    bool previews_pending() const;
    void show_source(bool navigate = true);
    void show_target(bool navigate = true);
    QString source_preview_text() const;
    QString frame_preview_text() const;
    QImage source_picture() const;
    QImage frame_picture() const;

    // The plan of the analysed range with frame options applied; the preview; the import of its
    // valid part after the question and the output folder.
    ImportPlan make_plan();
    void preview();
    void import_selected();
    // The numbered game references in the saved texts of the range's pages, in a window of their own.
    void find_references();
    toolkit::TopWindow *references_window() const { return references_window_; }
    // The automatic D styles of the book's frames, recalculated; the frame options they give.
    FrameOptionsMap structured_diagrams();
    // A file's game state in the games workflow (game_matches: {"file", "state"} per file).
    void set_game_state(const QString &file, const QString &state);
    QString game_state(const QString &file) const;
    // The books database of imports and game loads (the active one when empty).
    std::function<BooksConnection()> open_connection;

    const QString &key() const { return key_; }
    const std::optional<QMap<QString, QString>> &snapshot() const { return snapshot_; }
    QString help() const;
    bool row_shown(const QString &key) const; // the form row of a key is visible

    toolkit::StringVar profile;
    std::map<QString, toolkit::StringVar> vars;
    toolkit::BoolVar use_d_styles_for_sgf, recheck_linked, link_pdf, more_options, unresolved_only;
    QMap<QString, QComboBox *> choosers; // "profile", "scope", "template", "task_layout"
    QMap<QString, QWidget *> buttons;    // by label

private:
    void build();
    void build_review_tools(QWidget *left, QVBoxLayout *column);
    QWidget *build_previews(QWidget *parent);
    void show_frame_options(const BookTarget &frame);
    QWidget *build_form();
    QWidget *build_actions();
    QWidget *build_panes();
    QJsonObject load_entry() const;
    // The form, mapping and flags into the active workflow's record (no writing).
    void store_active_record();
    // Writes {active, profiles, link_pdf}; false with the store's reason when not written.
    bool write_entry(QString &failure);
    QString current_section_signature();
    std::function<BooksConnection()> books_opener() const;
    // The section-rule sources by name under a section-rule analysis; nothing otherwise.
    std::optional<QMap<QString, QString>> section_source_paths();
    // The book's frames as the analysis reads them: with the PDF's printed captions when asked and
    // the document is open in MuPDF.
    TargetsSource targets_source() const;

    WorkflowViewer viewer_;
    QString key_;
    QJsonObject saved_;
    QString active_;
    SourceMapping mapping_;
    QList<WorkflowSource> sources_;
    QList<BookTarget> targets_, all_targets_;
    ChapterStarts starts_;
    std::optional<ImportPlan> plan_;
    std::optional<QMap<QString, QString>> snapshot_;
    std::optional<dgr_structure_rules::RuleAnalysis> structure_analysis_;
    toolkit::StringVar status_;
    QMap<QString, BookTarget> target_choices;
    QList<QVariantMap> games, game_matches;
    QStringList task_block_issues; // of the last analysis, carried into the task-block plan's warnings
    toolkit::TreeTable *list_ = nullptr;
    QLabel *help_label_ = nullptr;
    QGroupBox *games_box_ = nullptr, *task_box_ = nullptr;
    QMap<QString, QList<QWidget *>> rows_; // form rows by key
    QLineEdit *template_entry_ = nullptr;
    QLineEdit *pattern_entry_ = nullptr;
    QString help_override_;
    QStringList ignored_;
    QLabel *source_preview_ = nullptr, *frame_preview_ = nullptr;
    QPointer<toolkit::TopWindow> references_window_;
    QComboBox *frame_chooser_ = nullptr;
    QLabel *sequence_label_ = nullptr;
    TreeRowDrag *row_drag_ = nullptr;
    QStringList column_ids_;
    struct Previews;
    std::shared_ptr<Previews> previews_; // shared: the constructor is compiled without its definition
    struct TargetRead {
        int section_level = 0;
        bool pdf_captions = true;
    } target_read_;
    friend class WorkflowAnalysis;
};

// Opens the window for the editor's open book.
DgrWorkflowDialog *open_workflow_dialog(WorkflowViewer viewer);

} // namespace eklo::book::editor::dgr_workflows
