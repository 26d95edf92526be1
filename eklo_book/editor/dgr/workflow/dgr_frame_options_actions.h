#pragma once
// The frame-options commands of the DGR workflow window: the options bar, assigning a D style or
// an import type to the selected frames, the frame-options sidecar of a mapping file, and the
// import types and tree families the planners read.
#include "eklo_book/editor/dgr/workflow/dgr_frame_options.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_host.h"
#include "eklo_book/text/line_diff.h"

#include "eklo_core/toolkit/top_window.h"

#include <QComboBox>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace eklo::book::editor::dgr_workflows {

// link id -> "H<level>=<number>" for each section that owns the frame.
QHash<qint64, QStringList> owner_headings(const book_section_structure::SectionContext &context);

// A unified difference of two texts by lines (three lines of context).
using eklo::book::text::unified_line_diff;

struct StyleContext {
    std::shared_ptr<diagram_placement_store::PlacementRepository> repository;
    QList<diagram_placements::PageTextRow> texts; // pages 1 to the last page of any frame, every language
    QList<QPair<int, int>> contents;              // (page, level) of level 1 and 2 entries, by page
    QMap<qint64, QString> heading_styles;         // link id -> "D1"/"D2" of the first frame after a heading
};

class WorkflowFrameOptions {
public:
    explicit WorkflowFrameOptions(DgrWorkflowHost &host) : host_(host) {}

    FrameOptionsMap all_frame_options() const;
    QJsonObject frame_options(const BookTarget &frame) const;
    std::pair<QString, QString> option_columns(const BookTarget &frame) const;
    // Frames of the selected rows; ValueError "Select assigned diagrams or empty PDF frames."
    QList<BookTarget> selected_frames() const;

    // "Selected frames:", the D style and import type choices with their buttons, and the style
    // commands that follow them.
    QWidget *add_frame_controls(QWidget *parent);
    // key "style" or "import_type"; ValueError "Invalid frame option."
    void assign_frame_option(const QString &key, const QString &value);

    void save_frame_sidecar(const QString &mapping_path) const;
    void load_frame_sidecar(const QString &mapping_path);

    QMap<QString, QString> source_import_types() const;
    std::optional<QMap<QString, QString>> source_tree_groups() const;
    ImportPlan finalize_frame_plan(const ImportPlan &plan, const std::optional<FramePlacements> &placements) const;
    // With the placements of the repository once styles are ready.
    ImportPlan finalize_frame_plan(const ImportPlan &plan);

    StyleContext read_style_context();
    // Placement records of the frames in scope, over the stored ones (with their revisions).
    QList<QJsonObject> placement_records(diagram_placement_store::PlacementRepository &repository) const;
    void initialize_frame_styles(bool replace = false);
    void auto_frame_styles();
    // "D styles from text…" and "Styles → all languages…": each opens its review window.
    void copy_text_styles();
    void sync_frame_styles();
    toolkit::TopWindow *review_window() const { return review_window_; }

    bool styles_ready() const { return styles_ready_; }
    void set_styles_ready(bool ready) { styles_ready_ = ready; }

    QComboBox *style_choice() const { return style_choice_; }
    QComboBox *type_choice() const { return type_choice_; }

protected:
    DgrWorkflowHost &host_;

private:
    void set_frame_options(const FrameOptionsMap &options);
    QStringList page_texts(const StyleContext &context, int page) const;
    toolkit::TopWindow *open_review(const QString &title, int width, int height, const QString &text,
                                    const QString &note, const QString &action, bool enabled,
                                    std::function<void()> apply);

    bool styles_ready_ = false;
    QPointer<QComboBox> style_choice_;
    QPointer<QComboBox> type_choice_;
    QPointer<toolkit::TopWindow> review_window_;
};

} // namespace eklo::book::editor::dgr_workflows
