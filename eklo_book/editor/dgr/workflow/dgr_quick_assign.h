#pragma once
// Quick assignment: for one PDF frame without a DGR, a file picked in the DGR Quick Viewer is
// copied into the workflow's DGR folder, registered with a chapter and diagram number, and
// assigned to that frame. The owners are the DGR workflow window ("workflow"), the DGR mapping
// window ("chapters") and the workflow mapping window ("other").
#include "eklo_book/editor/dgr/mapping/dgr_mapping_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_host.h"
#include "eklo_problems/dgr_viewer/dgr_viewer.h"

#include <QMap>
#include <QPointer>
#include <memory>
#include <tuple>

namespace eklo::book::editor::dgr_workflows {

using Slot = std::pair<int, int>;
using problems::dgr_viewer::DgrViewer;

// The frames a mapping model knows.
QList<BookTarget> model_frames(const dgr::MappingState &model);

// What quick assignment asks of its owner; one adapter per kind below.
class QuickAssignOwner {
public:
    virtual ~QuickAssignOwner() = default;
    virtual QString kind() const = 0;
    virtual QWidget *window() = 0;
    // The frame to fill, taken from the owner's selection; ValueError when there is none.
    virtual Slot chosen_frame() = 0;
    virtual QList<BookTarget> frames() = 0;
    virtual QString folder() = 0;
    virtual SourceMapping mapping() = 0;
    virtual QList<WorkflowSource> source_records() = 0;
    virtual std::optional<ChapterStarts> starts() { return std::nullopt; }
    // The checks of the kind made when the chosen file arrives (before anything is registered).
    virtual void check_before_assign(const QString &opened_folder) { Q_UNUSED(opened_folder); }
    // Takes the registered file into the owner's assignments.
    virtual void take(const QString &name, const QString &path, int group, int number, Slot slot) = 0;
    virtual toolkit::StringVar &status() = 0;
};

// The DGR workflow window: the frame of its single selected empty-frame row.
class WorkflowQuickAssign : public QuickAssignOwner {
public:
    explicit WorkflowQuickAssign(DgrWorkflowHost &host) : host_(host) {}
    QString kind() const override { return QStringLiteral("workflow"); }
    QWidget *window() override { return host_.window(); }
    Slot chosen_frame() override;
    QList<BookTarget> frames() override { return host_.targets(); }
    QString folder() override { return host_.values().value("folder"); }
    SourceMapping mapping() override { return host_.mapping(); }
    QList<WorkflowSource> source_records() override { return host_.sources(); }
    std::optional<ChapterStarts> starts() override { return host_.starts(); }
    void check_before_assign(const QString &opened_folder) override;
    void take(const QString &name, const QString &path, int group, int number, Slot slot) override;
    toolkit::StringVar &status() override { return host_.status(); }

private:
    DgrWorkflowHost &host_;
};

// The face of the DGR mapping window that quick assignment uses.
class ChaptersMappingWindow {
public:
    virtual ~ChaptersMappingWindow() = default;
    virtual QWidget *window() = 0;
    virtual std::optional<Slot> selected_slot() = 0;
    virtual dgr::MappingState &model() = 0;
    virtual QString dgr_folder() = 0;
    // name -> (chapter, number, path)
    virtual QMap<QString, std::tuple<int, int, QString>> &files() = 0;
    // chapter -> (number, path) in order
    virtual QMap<int, QList<std::pair<int, QString>>> &groups() = 0;
    virtual ChapterStarts starts() = 0;
    virtual void set_file_order(bool on) = 0;
    virtual void mark_changed() = 0;
    virtual void refresh() = 0;
    virtual toolkit::StringVar &status() = 0;
};

class ChaptersQuickAssign : public QuickAssignOwner {
public:
    explicit ChaptersQuickAssign(ChaptersMappingWindow &window) : window_(window) {}
    QString kind() const override { return QStringLiteral("chapters"); }
    QWidget *window() override { return window_.window(); }
    Slot chosen_frame() override;
    QList<BookTarget> frames() override { return model_frames(window_.model()); }
    QString folder() override { return window_.dgr_folder(); }
    SourceMapping mapping() override { return window_.model().data().toVariantMap(); }
    QList<WorkflowSource> source_records() override;
    std::optional<ChapterStarts> starts() override { return window_.starts(); }
    void take(const QString &name, const QString &path, int group, int number, Slot slot) override;
    toolkit::StringVar &status() override { return window_.status(); }

private:
    ChaptersMappingWindow &window_;
};

// The face of the workflow mapping window that quick assignment uses.
class WorkflowMappingWindow {
public:
    virtual ~WorkflowMappingWindow() = default;
    virtual QWidget *window() = 0;
    virtual std::optional<Slot> selected_slot() = 0;
    virtual dgr::MappingState &model() = 0;
    virtual QString workflow_folder() = 0; // the folder field of the workflow window that opened it
    virtual QMap<QString, WorkflowSource> &sources() = 0;
    virtual void mark_changed() = 0;
    virtual void refresh() = 0;
    virtual toolkit::StringVar &status() = 0;
};

class MappingWindowQuickAssign : public QuickAssignOwner {
public:
    explicit MappingWindowQuickAssign(WorkflowMappingWindow &window) : window_(window) {}
    QString kind() const override { return QStringLiteral("other"); }
    QWidget *window() override { return window_.window(); }
    Slot chosen_frame() override;
    QList<BookTarget> frames() override { return model_frames(window_.model()); }
    QString folder() override { return window_.workflow_folder(); }
    SourceMapping mapping() override { return window_.model().data().toVariantMap(); }
    QList<WorkflowSource> source_records() override { return window_.sources().values(); }
    void take(const QString &name, const QString &path, int group, int number, Slot slot) override;
    toolkit::StringVar &status() override { return window_.status(); }

private:
    WorkflowMappingWindow &window_;
};

// The refusals of a frame: not one of the owner's, already assigned, already linked in the book.
void validate_quick_frame(QuickAssignOwner &owner, Slot slot);
// The group and number a new file of the frame gets.
std::pair<int, int> quick_file_numbers(QuickAssignOwner &owner, Slot slot);

// The open viewer, or nothing when opening failed (shown in "DGR Quick Viewer"). The viewer keeps
// the owner adapter; the window behind it must outlive the viewer (the viewer is its child).
DgrViewer *open_quick_assign(std::shared_ptr<QuickAssignOwner> owner);
DgrViewer *open_quick_assign(DgrWorkflowHost &host);

} // namespace eklo::book::editor::dgr_workflows
