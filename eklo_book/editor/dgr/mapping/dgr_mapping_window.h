#pragma once
// The DGR mapping window: the DGR and SGF files of one folder placed on the numbered frames of the
// book's pages, checked by eye (the page with its frames, a crop of the selected frame beside the
// selected source) and saved as a mapping file. It never writes the book database and never
// changes a source file.
#include "eklo_book/data/placements.h"
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_dialog.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_book/editor/dgr/workflow/dgr_quick_assign.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/variable.h"

#include <opencv2/core.hpp>

#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;

namespace eklo::recognition {
class PdfDocument;
}
namespace eklo::problems::dgr {
struct SequenceTree;
}

namespace eklo::book::editor {

class TreeRowDrag;
namespace dgr_sequence_import {
struct NumberedMapping;
}

// What the window needs of the book editor main window.
struct MappingViewer {
    QWidget *window = nullptr;
    qint64 book_id = 0;
    int page_count = 0;
    int current_page_index = 0; // 0-based
    // Every marked frame of the book with the chapter starts.
    std::function<LoadedTargets()> load_targets;
    // A page (1-based) rendered at scale 1.5 as an RGB image.
    std::function<QImage(int page)> render_page;
    std::function<void(int page)> goto_page;
    // The stored placements of one page; by default load_placements without schema creation.
    std::function<QList<Placement>(int page)> placements;
    // The PDF as the MuPDF backend holds it; nothing when another backend shows it or none is open.
    std::function<const recognition::PdfDocument *()> document;
    // A page (1-based) rendered at scale 3.0 as a BGR image, for visual matching.
    std::function<cv::Mat(int page)> render_page_bgr;
    // The name of the book's PDF that its geometry calibration profile is kept under: the open
    // document's file name, else the PDF path, else the file path.
    std::function<QString()> pdf_source_name;
};

// Per-frame options ("{page}:{position}" -> {"style", "import_type", "style_source"}).
using FrameOptions = QMap<QString, QVariantMap>;
using FrameOptionsCallback = std::function<void(const QList<dgr_workflows::Slot> &frames, const QVariantMap &changes)>;

struct MappingWindowArgs {
    QString folder;
    QString template_text;
    QString mapping_path;
    QString scope = QStringLiteral("chapters");
    int first = 1;
    int last = 999;
    std::function<void(const QString &path)> on_saved;
    bool use_captions = false;
    bool zero_is_base = true;
    std::optional<QJsonObject> mapping_data;
    bool preserve_sequence = false;
    FrameOptions frame_options;
    FrameOptionsCallback on_frame_options;
};

// The status of a frame in the book list and of a source in the unassigned list.
QString frame_status(const QStringList &assigned, const QStringList &initial);
QString source_status(const dgr::MappingState &model, const QString &name);
// "{page}:{position}"
QString frame_row_id(dgr_workflows::Slot slot);
// The root's properties alone: the position before any numbered move. ValueError "Invalid SGF".
QString root_only_sgf(const QString &sgf);

class DgrMappingDialog : public toolkit::TopWindow, public dgr_workflows::ChaptersMappingWindow {
    friend class VisualBatchDialog; // applies its matches through the window's own operations

public:
    using Slot = dgr_workflows::Slot;
    using CacheKey = std::pair<QString, QString>; // source name, "{page}:{position}" or "initial"
    struct Snapshot {
        QJsonObject mapping;
        QMap<QString, Slot> suggestions;
    };
    enum class ShiftScope { Chapter, Book };
    // What a chapter remapping would make of the model, with the names it remaps.
    struct RemapCandidate {
        dgr::MappingState model;
        QStringList names;
        QStringList issues;
    };
    struct PdfSelection {
        QString name;
        Slot slot;
        bool initial = false;
    };

    // Construction errors (no matching file, an invalid mapping, a source missing by digest) are
    // raised to the opener and no window opens.
    DgrMappingDialog(MappingViewer viewer, MappingWindowArgs args, QWidget *owner = nullptr);
    ~DgrMappingDialog() override;

    // The face quick assignment and the other DGR windows use.
    QWidget *window() override { return this; }
    std::optional<Slot> selected_slot() override { return selected_slot_; }
    dgr::MappingState &model() override { return *model_; }
    QString dgr_folder() override { return folder; }
    QMap<QString, std::tuple<int, int, QString>> &files() override { return files_; }
    QMap<int, QList<std::pair<int, QString>>> &groups() override { return groups_; }
    ChapterStarts starts() override { return starts_; }
    void set_file_order(bool on) override { sequence_file_order = on; }
    void mark_changed() override { dirty = true; }
    void refresh() override { refresh_lists(); }
    toolkit::StringVar &status() override { return status_; }

    void set_selected_slot(std::optional<Slot> slot) { selected_slot_ = slot; }
    void set_model(const dgr::MappingState &model) { *model_ = model; }
    int page() const;
    void set_page(int page);
    // Widens the page bounds and the page box to hold a page.
    void widen_to_page(int page);
    // The frames of the model (the book's marked frames) as records.
    QList<BookTarget> frames() const;
    toolkit::TreeTable &book_list() { return *book_list_; }
    toolkit::TreeTable &unassigned_list() { return *file_list_; }
    QPushButton *button(const QString &label) const { return buttons_.value(label); }
    QImage page_picture() const;
    QImage crop_picture() const;
    QImage source_picture() const;
    QString preview_caption() const;

    MappingViewer viewer;
    QString folder;
    QString template_text;
    QMap<QString, Slot> suggestions;
    QString path;
    QStringList ignored;
    bool use_captions = false;
    bool zero_is_base = true;
    bool sequence_file_order = false;
    FrameOptions frame_options;
    FrameOptionsCallback on_frame_options;
    std::function<void(const QString &)> on_saved;
    bool dirty = false;
    std::vector<Snapshot> sequence_undo;
    QString selected_name;
    QSet<int> scope_chapters;
    std::pair<int, int> page_bounds{1, 1};
    std::pair<int, int> mapping_page_bounds{1, 1};
    QString chapter = QStringLiteral("All");
    bool problems_only = false;
    QString scope;
    std::vector<std::pair<QRectF, Slot>> hit_boxes;
    std::map<CacheKey, QImage> dgr_cache;

protected:
    // Shared operations of the window.
    void refresh_lists();
    void draw();
    void schedule_draw();
    void show_page();
    void turn(int step);
    void clear_pdf_selection();
    bool select_frame_assignment(Slot slot);
    void select_source_row(const QString &name);
    void sync_book_selection();
    QString source_row(const QString &name) const;
    QStringList unassigned_files() const;
    // The tree of a source over its chapter's non-excluded sources (by default of selected_name).
    std::optional<problems::dgr::SequenceTree> source_tree(const QString &name = QString()) const;

    // Selection and navigation.
    void click_frame(const QPointF &point);
    // The smallest drawn frame under a point of the page.
    std::optional<Slot> frame_at(const QPointF &point) const;
    void select_book_diagram();
    void select_unassigned_file();
    void select_dgr();
    void next_missing();
    void show_unassigned_files();
    void set_initial_preview(bool on);

    // Editing the assignments, the sequence and the frame options (dgr_mapping_window_edit.cpp,
    // dgr_mapping_window_sequence.cpp).
    void assign();
    void accept_suggestion();
    void accept_all_suggestions();
    void unassign();
    void unassign_range();
    void show_tree();
    void assign_initial();
    // The source of the task whose initial position an empty frame before it most likely shows.
    std::optional<QString> initial_source_for_slot(Slot frame) const;
    void assign_variant_dialog();
    void frame_options_dialog();
    void show_ignored();
    // The SGF of one file outside the template in a window of its own; a failure in an error box "DGR".
    void show_outside_file(QWidget *owner, const QString &name);
    void restore_dgr();
    void reorder_dgr(const QString &source_row, const QString &target_row);
    void frame_menu(const QPointF &point);
    // The frame menu of a frame, without opening it.
    std::unique_ptr<QMenu> build_frame_menu(Slot slot);
    // Removes the frame's Variant 0 item, or else its assignment.
    void remove_frame_assignment(Slot slot);
    void auto_remap_dialog();
    void visual_match_batch();
    void add_repair_reserve();
    void set_chapter_start();
    // exclude: the selected source leaves the sequence; direction +1 right, -1 left.
    void shift_sequence(bool exclude, int direction);
    // The modal question "Choose shift scope"; nothing when cancelled.
    virtual std::optional<ShiftScope> ask_shift_scope(const QString &source, int chapter);
    // ValueError with the text the remapping window shows.
    RemapCandidate remap_candidate(int first, int last, bool captions) const;
    // The run of a working copy reopened from its manifest; nothing for any other folder.
    std::optional<dgr::WorkingSequence> repair_session() const;
    void undo_sequence();
    // The visible sources in source order (chapter scope, chapter filter, problem-files filter).
    QStringList visible_names() const;
    // ValueError "Unknown DGR source" for a name that is no source.
    void exclude_tree_source(const QString &name);

    // The mapping file.
    bool save();
    void load();
    void close_window();
    void rebuild_suggestions();

    // The mapping is kept apart from its file path; fields the closing and drawing read.
    std::optional<Slot> initial_focus;
    std::optional<PdfSelection> pdf_selection;
    bool preview_initial = false;

private:
    void build();
    QWidget *build_toolbars();
    QWidget *build_page_side();
    QWidget *build_list_side();
    QPushButton *add_button(QWidget *parent, const QString &label, const std::function<void()> &fn);
    Snapshot snapshot() const;
    // Replaces the model by a mapping object over the same frames.
    void rebuild_model(const QJsonObject &mapping);
    void guard(const QString &title, const std::function<void()> &fn);

    FileGroups file_groups(bool without_excluded = false) const;
    QList<BookTarget> all_frames() const;
    void remove_base_links();
    void set_suggestions(const dgr_sequence_import::NumberedMapping &proposals);
    void set_suggestions(const QVariantMap &file_mapping);
    QStringList owners(Slot slot) const;
    std::optional<Slot> initial_item_of(const QString &name) const;
    bool is_base(const QString &name) const;
    bool in_scope(const QString &name) const;
    QString page_range_text() const;
    bool working_copy() const;
    QImage source_preview(const QString &name, bool initial);
    void draw_source();

    std::optional<dgr::MappingState> model_;
    QMap<QString, std::tuple<int, int, QString>> files_;
    QMap<int, QList<std::pair<int, QString>>> groups_;
    ChapterStarts starts_;
    std::optional<Slot> selected_slot_;
    toolkit::StringVar status_;

    QImage page_image_;
    int rendered_page_ = 0;
    std::optional<toolkit::TimerId> redraw_;

    toolkit::TreeTable *book_list_ = nullptr;
    toolkit::TreeTable *file_list_ = nullptr;
    TreeRowDrag *row_drag_ = nullptr;
    class MappingCanvas *page_canvas_ = nullptr;
    class MappingCanvas *crop_canvas_ = nullptr;
    class MappingCanvas *source_canvas_ = nullptr;
    QSpinBox *page_input_ = nullptr;
    QLabel *range_label_ = nullptr;
    QLabel *preview_label_ = nullptr;
    QWidget *sequence_tools_ = nullptr;
    QCheckBox *shifts_box_ = nullptr;
    QMap<QString, QPushButton *> buttons_;
};

// Opens the window over its owner; a construction error is shown in an error box titled
// "DGR mapping" and nothing opens.
DgrMappingDialog *open_mapping_window(MappingViewer viewer, MappingWindowArgs args);

} // namespace eklo::book::editor
