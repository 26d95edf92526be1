#pragma once
// The frame-options commands of the DGR workflow window: the options bar, assigning a D style or
// an import type to the selected frames, the frame-options sidecar of a mapping file, and the
// import types and tree families the planners read.
#include "eklo_book/editor/dgr_frame_options.h"
#include "eklo_book/editor/dgr_workflow_host.h"

#include <QComboBox>
#include <QPointer>
#include <QWidget>

namespace eklo::book::editor::dgr_workflows {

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
    ImportPlan finalize_frame_plan(const ImportPlan &plan,
                                   const std::optional<FramePlacements> &placements = std::nullopt) const;

    bool styles_ready() const { return styles_ready_; }
    void set_styles_ready(bool ready) { styles_ready_ = ready; }

    QComboBox *style_choice() const { return style_choice_; }
    QComboBox *type_choice() const { return type_choice_; }

protected:
    DgrWorkflowHost &host_;

private:
    void set_frame_options(const FrameOptionsMap &options);

    bool styles_ready_ = false;
    QPointer<QComboBox> style_choice_;
    QPointer<QComboBox> type_choice_;
};

} // namespace eklo::book::editor::dgr_workflows
