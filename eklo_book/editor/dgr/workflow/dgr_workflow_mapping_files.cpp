// The workflow window's assignments by hand and its mapping files: Clear, Unassign range and its
// undo, Visual mapping with the mapping window's save handed back, Open mapping…, Save mapping…
// and the scores restored after an analysis. Nothing here writes the book database.
#include "eklo_book/editor/dgr/mapping/dgr_mapping_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_sources.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/mapping/dgr_workflow_mapping.h"
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_book/editor/dgr/workflow/dgr_mapping_files.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_context.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace eklo::book::editor::dgr_workflows {
namespace {

// Changes the workflow's mapping by hand or from a file, and saves it again. The edits share one
// path: replace mapping_, put the matching flags or undo data into the active record, drop the
// plan, remember, then rebuild or refresh the list. The plan has to go because it was built from
// the old mapping. Visual results belong to the old assignments too, so clearing, unassigning,
// undoing and opening invalidate them. The mapping windows run on their own and report back
// through callbacks that check whether this window still exists.
const toolkit::FileTypes MAPPING_TYPES{{QStringLiteral("DGR mapping"), QStringLiteral("*.json")}};

// Keeps the order of the targets and repeats a frame that occurs twice.
QList<Frame> frames_of(const QList<BookTarget> &targets) {
    QList<Frame> out;
    for (const BookTarget &t : targets) out << Frame{t.page, t.position};
    return out;
}

} // namespace

// Opening, saving, restoring scores and taking over a window's save get their paths here, so a
// section-rule analysis resolves names the same way in each of them. Outside such an analysis the
// result is empty and the folder is what the callers have to go by.
std::optional<QMap<QString, QString>> DgrWorkflowDialog::section_source_paths() {
    return structure_analysis_ ? mapping_source_paths() : std::nullopt;
}

void DgrWorkflowDialog::clear() {
    // Row numbers are indexes into sources_, so the analysis has to be current before the
    // selection is read.
    ensure_current();
    const QStringList rows = list_->selection();
    if (rows.isEmpty()) throw core::ValueError(QStringLiteral("Select rows to clear their mapping assignments."));
    QList<Frame> frames;
    QStringList names;
    for (const QString &row : rows) {
        // A row "frame:12:3" gives the frame at page 12, position 3, while a row "4" gives the
        // file name of sources_[4]. Text that is no number, or an index out of range, is skipped.
        if (const auto frame = row_frame(row)) {
            frames << *frame;
            continue;
        }
        bool ok = false;
        const int index = row.toInt(&ok);
        if (ok && index >= 0 && index < sources_.size()) names << sources_[index].file_name();
    }
    // Copied before mapping_ is replaced, because the record needs the earlier mapping for Undo
    // unassign.
    const SourceMapping before = mapping_;
    const ClearedRows cleared = clear_rows(mapping_, frames, names);
    mapping_ = cleared.mapping;
    set_active_settings(cleared_record(active_settings(), mode_kind(active_), cleared.names, before));
    plan_.reset();
    remember();
    invalidate_visual_checks();
    refresh();
    status_.set(QStringLiteral("Selected assignments cleared. Analyze links free files to free frames again; Undo "
                               "unassign restores the previous mapping."));
}

void DgrWorkflowDialog::unassign_range() {
    ensure_current();
    // Also guards the lines below: for an empty list minmax_element returns the end, which must
    // not be dereferenced.
    if (targets_.isEmpty()) throw core::ValueError(QStringLiteral("Select a range containing PDF frames."));
    // The page numbers serve the question alone. With frames on pages 10 and 14 it reads 10–14,
    // but the frames handed to unassign_frames are those in targets_, so a frame on page 12
    // outside the scope is not among them.
    const auto [lowest, highest] = std::minmax_element(
        targets_.begin(), targets_.end(), [](const BookTarget &a, const BookTarget &b) { return a.page < b.page; });
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Unassign range"),
                                       QStringLiteral("Remove all mapping assignments on pages %1–%2 in the current "
                                                      "scope?\nBook database diagrams and DGR files are kept.")
                                           .arg(lowest->page)
                                           .arg(highest->page)))
        return;
    const SourceMapping before = mapping_;
    mapping_ = unassign_frames(mapping_, frames_of(targets_));
    set_active_settings(unassigned_record(active_settings(), values().value(QStringLiteral("folder")), before));
    plan_.reset();
    remember();
    invalidate_visual_checks();
    refresh();
    status_.set(QStringLiteral("Range assignments cleared. Analyze links free files to free frames again. Book "
                               "diagrams are kept until Import."));
}

// Works on a copy of the record and throws before touching the window when no earlier mapping is
// kept. The record is stored back together with the restored mapping, otherwise changes made to
// the copy would be lost.
void DgrWorkflowDialog::undo_unassign() {
    WorkflowSettings record = active_settings();
    const std::optional<SourceMapping> kept = take_unassign_undo(record);
    if (!kept) throw core::ValueError(QStringLiteral("No unassign operation to undo."));
    mapping_ = *kept;
    set_active_settings(record);
    plan_.reset();
    remember();
    invalidate_visual_checks();
    refresh();
}

// Scores are looked up for the mapping in force, so a caller that replaces mapping_ must do that
// first.
void DgrWorkflowDialog::restore_saved_percentages() {
    take_visual_results(
        restored_scores(active_settings(), values().value(QStringLiteral("folder")), mapping_, section_source_paths()));
}

void DgrWorkflowDialog::visual_mapping() {
    const QString kind = mode_kind(active_);
    const QMap<QString, QString> form = values();
    // A chapter template that goes by file order is analysed afresh, with proposals, even if the
    // present analysis still holds. The record is read after this step because an analysis may
    // change it.
    if (kind == QLatin1String("chapters") && uses_file_order(form.value(QStringLiteral("template")))) analyze(true);
    else ensure_current();
    const WorkflowSettings record = active_settings();
    // The callbacks below can be called after this window has been destroyed; the QPointer is null
    // by then and they do nothing.
    const QPointer<DgrWorkflowDialog> self(this);
    if (kind != QLatin1String("chapters") || structure_analysis_) {
        if (open_workflow_mapping) {
            open_workflow_mapping();
            return;
        }
        WorkflowMappingArgs args;
        args.sources = sources_;
        args.targets = targets_;
        // Read from the book now, whereas args.targets holds the frames of the analysed range.
        args.all_targets = load_all_targets().targets;
        args.mapping = QJsonObject::fromVariantMap(mapping_);
        args.mode = kind;
        args.mapping_path = record.value(QStringLiteral("mapping_path")).toString();
        args.workflow_folder = form.value(QStringLiteral("folder"));
        args.on_saved = [self](const QString &path) {
            // guard turns a refused file into an error box here, so the exception does not travel
            // into the mapping window that made the call.
            if (self) self->guard([&] { self->mapping_window_saved(path); });
        };
        MappingViewer mapping_viewer;
        mapping_viewer.window = this;
        mapping_viewer.book_id = viewer_.book_id;
        if (viewer_.mapping_viewer) viewer_.mapping_viewer(mapping_viewer);
        open_workflow_mapping_window(mapping_viewer, args, this);
        return;
    }
    MappingWindowArgs args;
    args.folder = form.value(QStringLiteral("folder"));
    args.template_text = form.value(QStringLiteral("template"));
    args.mapping_path = record.value(QStringLiteral("mapping_path")).toString();
    const QString scope = form.value(QStringLiteral("scope"));
    // The form's "H1" is called "chapters" by the mapping window; other scopes pass unchanged.
    args.scope = scope == QLatin1String("H1") ? QStringLiteral("chapters") : scope;
    bool ok = false;
    // toInt sets ok to false for an empty text or one like "12a", so the window is not opened with
    // a 0 the user never typed.
    args.first = form.value(QStringLiteral("first")).toInt(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("From must be a whole number."));
    args.last = form.value(QStringLiteral("last")).toInt(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("To must be a whole number."));
    args.mapping_data = QJsonObject::fromVariantMap(mapping_);
    args.zero_is_base = active_ != STRUCTURED_POSITION;
    // saved_sequence is set whenever a mapping is opened or taken over from a mapping window, so
    // the next visit keeps that order in other chapter workflows as well.
    args.preserve_sequence = active_ == STRUCTURED_POSITION || record.value(QStringLiteral("saved_sequence")).toBool();
    const FrameOptionsMap options = all_frame_options();
    for (auto it = options.begin(); it != options.end(); ++it)
        args.frame_options.insert(it.key(), it.value().toObject().toVariantMap());
    args.on_frame_options = [self](const QList<Slot> &frames, const QVariantMap &changes) {
        if (!self) return;
        // Read when the change arrives, not taken from the record above, so settings changed since
        // the window opened are not overwritten by an old copy.
        WorkflowSettings settings = self->active_settings();
        QJsonObject merged = settings.value(QStringLiteral("frame_options")).toObject();
        for (const Slot &frame : frames) {
            // Merges key by key: an entry {a: 1, b: 2} with the change {b: 3} becomes {a: 1, b:
            // 3}. The entry is a copy, so it has to be inserted back into merged, and merged into
            // the settings.
            QJsonObject entry = merged.value(slot_key(frame.first, frame.second)).toObject();
            for (auto it = changes.begin(); it != changes.end(); ++it)
                entry.insert(it.key(), QJsonValue::fromVariant(it.value()));
            merged.insert(slot_key(frame.first, frame.second), entry);
        }
        settings.insert(QStringLiteral("frame_options"), merged);
        self->set_active_settings(settings);
        self->plan_.reset();
        self->remember();
        self->refresh();
    };
    args.on_saved = [self](const QString &path) {
        if (self) self->guard([&] { self->mapping_window_saved(path); });
    };
    if (open_chapter_mapping) {
        open_chapter_mapping(args);
        return;
    }
    MappingViewer mapping_viewer;
    mapping_viewer.window = this;
    mapping_viewer.book_id = viewer_.book_id;
    if (viewer_.mapping_viewer) viewer_.mapping_viewer(mapping_viewer);
    open_mapping_window(mapping_viewer, args);
}

// Checks the file first and takes it over afterwards: mapping_ and the record stay unchanged if
// reading, validation or resolving throws. The comparison with the old mapping has to happen
// before mapping_ is replaced, and the list is marked after the new analysis has rebuilt it.
void DgrWorkflowDialog::mapping_window_saved(const QString &path) {
    // 1. the saved file, found again by content
    const QString folder = values().value(QStringLiteral("folder"));
    const std::optional<QMap<QString, QString>> paths = section_source_paths();
    const QJsonValue read = dgr::read_mapping_file(path);
    if (!read.isObject()) throw core::ValueError(QStringLiteral("DGR mapping must be a JSON object: %1").arg(path));
    const LoadedTargets book = load_all_targets();
    const std::vector<BookTarget> frames(book.targets.begin(), book.targets.end());
    // The object is built just for the checks in its constructor and dropped at once.
    dgr::MappingState(frames, read); // the model's refusals, on the file as saved
    const QJsonObject saved = dgr::resolve_mapping(read.toObject(), folder, path, paths);
    // 2.
    dgr::save_sources(path, folder, saved, paths);
    // 3. the files whose entries changed
    const SourceMapping now = saved.toVariantMap();
    // Going from A=1, B=2, D=5 to A=1, B=3, C=4, the first loop finds B and C and the second finds
    // D, which is gone. Keys starting with an underscore are left out of the comparison.
    QStringList changed;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (!it.key().startsWith(u'_') && mapping_.value(it.key()) != it.value()) changed << it.key();
    for (auto it = mapping_.begin(); it != mapping_.end(); ++it)
        if (!it.key().startsWith(u'_') && !now.contains(it.key())) changed << it.key();
    mapping_ = now;
    // 4.
    WorkflowSettings record = active_settings();
    record.insert(QStringLiteral("authoritative_map"), true);
    record.insert(QStringLiteral("saved_sequence"), true);
    record.insert(QStringLiteral("mapping_path"), path);
    // Adds every source of the analysis, changed or not, to the names already recorded, without
    // repeating one.
    QStringList manual;
    for (const QJsonValue &v : record.value(QStringLiteral("manual_sources")).toArray()) manual << v.toString();
    for (const WorkflowSource &s : sources_)
        if (!manual.contains(s.file_name())) manual << s.file_name();
    record.insert(QStringLiteral("manual_sources"), QJsonArray::fromStringList(manual));
    record.remove(QStringLiteral("refill_after_clear"));
    set_active_settings(record);
    save_frame_sidecar(path);
    remember();
    plan_.reset();
    // Analysed without proposals, so the mapping just saved is not filled up with suggested
    // assignments.
    analyze(false);
    // 5.
    if (changed.isEmpty()) return;
    // The order by score and the filter are lifted before selecting, since a changed file that is
    // now resolved could otherwise be missing from the list.
    drop_visual_sort();
    unresolved_only.set(false);
    refresh();
    QStringList rows;
    // Indexes are taken from sources_ as the analysis left it. A changed name that is not among
    // these sources has no row, so the count in the status can be higher than the number of
    // selected rows.
    for (qsizetype i = 0; i < sources_.size(); ++i)
        if (changed.contains(sources_[i].file_name())) rows << QString::number(i);
    // Selected without notification, so the first changed source is shown explicitly below.
    list_->selection_set(rows, toolkit::Notify::No);
    if (!rows.isEmpty()) {
        list_->see(rows.front());
        show_source();
    }
    status_.set(QStringLiteral("Visual Mapping saved: %1 updated correspondences highlighted. Match % requires Check "
                               "assigned diagrams for new assignments.")
                    .arg(changed.size()));
}

void DgrWorkflowDialog::open_mapping() {
    const QString folder = values().value(QStringLiteral("folder"));
    toolkit::FileRequest request;
    request.title = QString::fromUtf8("Open mapping\u2026");
    request.types = MAPPING_TYPES;
    request.initial_dir = folder;
    const QString path = toolkit::dialogs().ask_open_file(this, request);
    if (path.isEmpty()) return;
    // Every check before the window takes anything: a refusal leaves it as it was.
    const bool in_folder = mode_kind(active_) == QLatin1String("structure") || structure_analysis_.has_value();
    const LoadedTargets book = load_all_targets();
    const OpenedMapping opened = read_opened_mapping(
        path, folder, in_folder, in_folder ? section_source_paths() : std::nullopt,
        std::vector<BookTarget>(book.targets.begin(), book.targets.end()), viewer_.book_id);
    const bool moved = !in_folder && !same_folder(opened.folder, folder);
    // Folder and template must be in the form before the analysis below, which has to read the
    // files the mapping belongs to.
    if (moved) {
        vars.at(QStringLiteral("folder")).set(opened.folder);
        vars.at(QStringLiteral("template")).set(QStringLiteral("{*}.DGR"));
    }
    mapping_ = opened.mapping;
    WorkflowSettings record = active_settings();
    if (opened.frame_options) record.insert(QStringLiteral("frame_options"), *opened.frame_options);
    record.insert(QStringLiteral("mapping_path"), path);
    record.insert(QStringLiteral("authoritative_map"), true);
    record.insert(QStringLiteral("saved_sequence"), true);
    // Read back from the form, so after a move this records the restored folder and not the one
    // from the start of the method.
    record.insert(QStringLiteral("saved_sequence_folder"), values().value(QStringLiteral("folder")));
    record.remove(QStringLiteral("refill_after_clear"));
    set_active_settings(record);
    remember();
    analyze(false);
    plan_.reset();
    // This order matters: invalidating after the restore would throw away the scores just read for
    // the opened mapping.
    invalidate_visual_checks();
    restore_saved_percentages();
    refresh();
    if (moved)
        status_.set(
            QStringLiteral("Mapping opened. Source folder restored: %1").arg(QDir::toNativeSeparators(opened.folder)));
}

void DgrWorkflowDialog::save_mapping() {
    const QString folder = values().value(QStringLiteral("folder"));
    // With a previous file maps/ch3.json the dialog starts in maps with ch3.json. Without one it
    // starts in the source folder with a name such as book_7_dgr_mapping.json for book 7.
    const QString previous = active_settings().value(QStringLiteral("mapping_path")).toString();
    toolkit::FileRequest request;
    request.title = QString::fromUtf8("Save mapping\u2026");
    request.types = MAPPING_TYPES;
    request.default_extension = QStringLiteral(".json");
    request.initial_dir = previous.isEmpty() ? folder : QFileInfo(previous).absolutePath();
    request.initial_file = previous.isEmpty() ? QStringLiteral("book_%1_dgr_mapping.json").arg(viewer_.book_id)
                                              : QFileInfo(previous).fileName();
    const QString path = toolkit::dialogs().ask_save_file(this, request);
    if (path.isEmpty()) return;
    // Comes after the dialog, so cancelling costs no analysis.
    ensure_current();
    const LoadedTargets book = load_all_targets();
    MappingFiles files;
    files.path = path;
    files.folder = folder;
    files.mapping = mapping_;
    files.frames.assign(book.targets.begin(), book.targets.end());
    // Frames of the range that the fresh read of the book lacks, compared by page and position,
    // are appended. Their assignments would otherwise refer to frames absent from the list being
    // saved.
    for (const BookTarget &t : targets_)
        if (std::none_of(files.frames.begin(), files.frames.end(),
                         [&](const BookTarget &f) { return f.page == t.page && f.position == t.position; }))
            files.frames.push_back(t);
    files.book_id = viewer_.book_id;
    files.frame_options = all_frame_options();
    files.sources = sources_;
    files.results = visual_result_map();
    files.source_paths = section_source_paths();
    save_mapping_files(files);
    // The path is recorded once the files are written, so a save that throws leaves the record
    // pointing at the previous mapping. Unlike opening, saving sets no other flag here.
    WorkflowSettings record = active_settings();
    record.insert(QStringLiteral("mapping_path"), path);
    set_active_settings(record);
    remember();
    status_.set(QStringLiteral("Mapping saved: %1").arg(QDir::toNativeSeparators(path)));
}

} // namespace eklo::book::editor::dgr_workflows
