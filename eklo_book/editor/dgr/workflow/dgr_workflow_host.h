#pragma once
// What the method groups of the DGR workflow window (frame options, quick assignment) use of the
// window: its book, saved workflows, the analysed range, the review list and its commands. The
// window implements it; tests implement it with a small window of their own.
#include "eklo_book/editor/dgr/mapping/dgr_workflow_visual.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_structure_rules.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/dgr/planning/import_plan.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_book/editor/profiles/diagram_placement_store.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/variable.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace eklo::book::editor::dgr_workflows {

// The frame of a review-list row "frame:<page>:<position>"; nothing for a source row.
inline std::optional<Frame> row_frame(const QString &row) {
    const QStringList parts = row.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0] != QLatin1String("frame")) return std::nullopt;
    bool page_ok = false, position_ok = false;
    const Frame frame{parts[1].toInt(&page_ok), parts[2].toInt(&position_ok)};
    if (!page_ok || !position_ok) return std::nullopt;
    return frame;
}

class DgrWorkflowHost {
public:
    virtual ~DgrWorkflowHost() = default;

    virtual QWidget *window() = 0;
    virtual qint64 book_id() const = 0;
    // Workflow name -> WorkflowSettings; the active one is changed in place.
    virtual QJsonObject &saved() = 0;
    virtual QString active() const = 0;
    virtual QString mode() const = 0; // the active workflow's mode label
    virtual QList<WorkflowSource> &sources() = 0;
    virtual QList<BookTarget> &targets() = 0; // frames of the analysed range
    virtual QList<BookTarget> &all_targets() = 0;
    virtual SourceMapping &mapping() = 0;
    virtual ChapterStarts &starts() = 0;
    // Rows: the index of a source in sources(), or "frame:<page>:<position>" for a frame without one.
    virtual toolkit::TreeTable &list() = 0;
    virtual toolkit::StringVar &status() = 0;
    virtual std::optional<ImportPlan> &plan() = 0;
    // The analysis of a section-rule workflow (its context owns the frames); nothing otherwise.
    virtual std::optional<dgr_structure_rules::RuleAnalysis> &structure_analysis() = 0;
    // The book's diagram profile; nothing when it has none.
    virtual std::optional<QVariantMap> diagram_profile() = 0;
    // A placement repository of the window's book (it connects once when made).
    virtual std::shared_ptr<diagram_placement_store::PlacementRepository> placement_repository() = 0;
    // An open book text window reloads its current page.
    virtual void reload_book_text() = 0;
    // "Use D0–D3 styles as SGF group boundaries"
    virtual bool use_d_styles() const = 0;
    // The form's fields as trimmed texts ("folder", "template", "pattern", "output", ...).
    virtual QMap<QString, QString> values() const = 0;

    // Runs fn and shows any failure in an error box titled "DGR workflow".
    virtual void guard(const std::function<void()> &fn) = 0;
    virtual void ensure_current(bool propose = true) = 0;
    virtual void analyze(bool propose = true) = 0;
    virtual void remember() = 0;
    virtual void refresh() = 0;
    virtual void invalidate_visual_checks() = 0;

    // Used by the section-rule commands; a host without a member keeps the default.
    // The editor setting of that key (the saved page-cycle scheme "wud_structured_scheme_<book id>").
    virtual QJsonValue editor_setting(const QString &key) const {
        (void)key;
        return {};
    }
    // Writes {active, profiles, link_pdf} under the window's key; false (shown) when not written.
    virtual bool save_settings() { return true; }
    virtual void set_folder(const QString &folder) { (void)folder; }
    // Sets one field of the form ("folder", "template", ...).
    virtual void set_form_value(const QString &key, const QString &value) {
        if (key == QLatin1String("folder")) set_folder(value);
    }
    // File name -> the result of its visual check, for the file state and frame it was made for.
    virtual QHash<QString, dgr::VisualResult> &visual_result_map() { return visual_result_map_; }
    // Whether a visual check of the assigned files is running.
    virtual bool visual_check_running() const { return false; }
    // Switches the window to the active workflow's saved record as on opening (the form is not
    // remembered over it first).
    virtual void reopen_active_workflow() {}
    // Sets the workflow chooser and switches the window to that workflow.
    virtual void switch_workflow(const QString &label) { (void)label; }
    virtual void set_target_choices(const QStringList &choices) { (void)choices; }
    // The form's values become the snapshot; plan, games and game matches are forgotten.
    virtual void take_snapshot() { plan().reset(); }
    virtual void forget_snapshot() { plan().reset(); }
    virtual void restore_saved_percentages() {}
    virtual void initialize_frame_styles() {}
    // Every frame of the book, with its chapter starts.
    virtual LoadedTargets load_all_targets() { return load_book_targets(TargetsSource{book_id(), {}, {}, {}, {}}); }
    // A saved mapping resolved by content against its sidecars, in the folder and under the paths given.
    virtual void resolve_mapping(const QString &mapping_path, const QString &folder,
                                 const std::optional<QMap<QString, QString>> &source_paths) {
        (void)mapping_path;
        (void)folder;
        (void)source_paths;
    }

    WorkflowSettings active_settings() { return saved().value(active()).toObject(); }
    void set_active_settings(const WorkflowSettings &settings) { saved()[active()] = settings; }

protected:
    QHash<QString, dgr::VisualResult> visual_result_map_;
};

} // namespace eklo::book::editor::dgr_workflows
