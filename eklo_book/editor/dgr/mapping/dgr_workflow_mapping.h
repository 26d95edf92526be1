#pragma once
// The workflow mapping window: the DGR files of one workflow range placed by hand on the PDF frames
// of that range, with the page in view (a DGR chosen in the list, its rectangle clicked, Assign),
// and saved as a mapping file. It serves the workflows the chapter mapping window does not: task
// and answer families, independent diagrams, game links and section rules. The book database is
// never written.
#include "eklo_book/editor/dgr/mapping/dgr_mapping_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/dgr/workflow/dgr_quick_assign.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/variable.h"

#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace eklo::book::editor {

class MappingCanvas;
class TreeRowDrag;

struct WorkflowMappingArgs {
    // The range's sources: path, group, number, and kind "reference" or a role label where known.
    QList<dgr_workflows::WorkflowSource> sources;
    QList<BookTarget> targets;     // the frames of the range
    QList<BookTarget> all_targets; // every frame of the book
    QJsonObject mapping;           // the workflow's mapping
    QString mode;                  // "tasks", "independent", "games", "structure" or "chapters"
    QString mapping_path;          // the workflow's mapping file, or empty
    std::function<void(const QString &path)> on_saved;
    QString workflow_folder; // the folder field of the workflow window, for quick assignment
};

// The role text of a source in the list.
QString workflow_role_text(const dgr_workflows::WorkflowSource &source, const QString &mode);
// "frame:{page}:{position}"
QString empty_frame_row(dgr_workflows::Slot slot);

class WorkflowMappingDialog : public toolkit::TopWindow, public dgr_workflows::WorkflowMappingWindow {
    Q_OBJECT
public:
    using Slot = dgr_workflows::Slot;

    // Fails before any window shows: the mapping model's refusals of the mapping, and "Select a
    // range containing DGR files and PDF frames." without sources or frames. `viewer` is the
    // book editor main window behind the workflow window that opens it (`parent`).
    WorkflowMappingDialog(MappingViewer viewer, WorkflowMappingArgs args, QWidget *parent = nullptr);
    ~WorkflowMappingDialog() override;

    // The face quick assignment uses.
    QWidget *window() override { return this; }
    std::optional<Slot> selected_slot() override { return selected_slot_; }
    dgr::MappingState &model() override { return *model_; }
    QString workflow_folder() override { return workflow_folder_; }
    QMap<QString, dgr_workflows::WorkflowSource> &sources() override { return sources_; }
    void mark_changed() override { dirty = true; }
    void refresh() override;
    toolkit::StringVar &status() override { return status_; }

    // The user's actions.
    void next_empty_frame();
    void reorder_dgr(const QString &source_row, const QString &target_row);
    void show_page();
    void draw_pdf();
    void select_source(); // the list's selected row: a source or an empty frame
    void click_frame(const QPointF &point);
    void assign();
    void unassign();
    bool save();
    void close_window();

    // The range's frames, in book order, that no source of this window occupies.
    std::vector<Slot> empty_frames() const;
    int chosen_page() const;
    void choose_page(int page); // shows it, as the user's choice does
    QList<int> page_choices() const;
    toolkit::TreeTable &list() { return *list_; }
    QPushButton *button(const QString &label) const { return buttons_.value(label); }
    QImage page_picture() const;
    QImage preview_picture() const;
    QString preview_caption() const;

    MappingViewer viewer;
    std::map<Slot, BookTarget> targets; // the range
    QString mode;
    std::function<void(const QString &)> on_saved;
    QString path;
    bool dirty = false;
    QString selected_name;
    QImage page_image;
    int page_loaded = 0;
    std::vector<std::pair<QRectF, Slot>> hit_boxes;
    toolkit::BoolVar unmapped_only;
    // Pages rendered so far, by page number: a page is never rendered twice.
    std::map<int, QImage> rendered_pages;

private:
    void build();
    QWidget *build_top_bar();
    QWidget *build_right_column();
    QPushButton *add_button(QWidget *parent, const QString &label, const std::function<void()> &fn);
    // The sources of this window assigned to the slot, by name.
    QStringList own_owners(Slot slot) const;
    // Every source of the model assigned to the slot, in mapping order.
    QStringList model_owners(Slot slot) const;
    void select_frame_row(Slot slot);
    void preview_source(const QString &name);
    QImage source_preview(const QString &name) const;
    void set_chosen_page(int page);

    std::optional<dgr::MappingState> model_;
    QMap<QString, dgr_workflows::WorkflowSource> sources_;
    QString workflow_folder_;
    std::optional<Slot> selected_slot_;
    toolkit::StringVar status_;

    toolkit::TreeTable *list_ = nullptr;
    TreeRowDrag *row_drag_ = nullptr;
    MappingCanvas *canvas_ = nullptr;
    QLabel *preview_image_ = nullptr;
    QLabel *preview_label_ = nullptr;
    QComboBox *page_box_ = nullptr;
    QMap<QString, QPushButton *> buttons_;
    QImage preview_;
};

// Opens the window over its parent, modal while open; construction errors reach the caller and
// nothing opens.
WorkflowMappingDialog *open_workflow_mapping_window(MappingViewer viewer, WorkflowMappingArgs args, QWidget *parent);

} // namespace eklo::book::editor
