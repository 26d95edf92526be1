// The mapping file of the window: saving, opening, closing, and the suggestions rebuilt after an
// opening.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_sources.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/planning/dgr_sequence_import.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtGlobal>

namespace eklo::book::editor {

namespace seq = dgr_sequence_import;
using dgr_workflows::Slot;

namespace {

const toolkit::FileTypes JSON_TYPES{{QStringLiteral("JSON"), QStringLiteral("*.json")}};

} // namespace

// Returns true once the mapping and its sources have both been written, and false when the file
// dialog is cancelled or a step throws. close_window() relies on this to keep the window open
// after a failed save.
bool DgrMappingDialog::save() {
    QString target = path;
    // A mapping that already has a path is written back there without a dialog; the file dialog
    // appears for a mapping with no path yet.
    if (target.isEmpty()) {
        toolkit::FileRequest request;
        request.title = QStringLiteral("Save mapping");
        request.types = JSON_TYPES;
        request.initial_dir = folder;
        request.initial_file = QStringLiteral("book_%1_dgr_mapping.json").arg(viewer.book_id);
        request.default_extension = QStringLiteral(".json");
        target = toolkit::dialogs().ask_save_file(this, request);
        if (target.isEmpty()) return false;
    }
    try {
        // This check comes before the first write, so a mapping with conflicts leaves the disk as
        // it was.
        if (!model_->conflicts().empty())
            throw core::ValueError(QStringLiteral("Resolve conflicting or missing frames before saving"));
        const QJsonObject mapping = model_->data();
        // In a repair working copy the run takes over the mapping before the file is written. If
        // its manifest cannot be read, repair_session() throws here and neither the mapping file
        // nor its sources are written.
        if (std::optional<dgr::WorkingSequence> run = repair_session()) run->adopt_mapping(mapping);
        model_->save(target);
        dgr::save_sources(target, folder, mapping);
        // The path and the dirty flag change after both writes have succeeded, so a failure in
        // either keeps the window marked as unsaved and the previous path in use.
        path = target;
        dirty = false;
        if (on_saved) on_saved(target);
        refresh_lists();
        status_.set(QStringLiteral("Mapping saved: %1. Book database unchanged.").arg(target));
        return true;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Mapping"), QString::fromUtf8(e.what()));
        return false;
    }
}

// Replaces the current mapping with one from disk. The new state is built completely in a local
// object first and then moved into the model, with the window's own state reset around it.
void DgrMappingDialog::load() {
    if (dirty && !toolkit::dialogs().ask_yes_no(this, QStringLiteral("Open mapping"),
                                                QStringLiteral("Discard unsaved changes?")))
        return;
    toolkit::FileRequest request;
    request.title = QStringLiteral("Open mapping");
    request.types = JSON_TYPES;
    // Starts in the folder of the open mapping, or in the window's folder when no mapping has a
    // path yet.
    request.initial_dir = path.isEmpty() ? folder : QFileInfo(path).absolutePath();
    const QString file = toolkit::dialogs().ask_open_file(this, request);
    if (file.isEmpty()) return;
    try {
        const QJsonValue value = dgr::read_mapping_file(file);
        if (!value.isObject()) throw core::ValueError(QStringLiteral("Mapping file must hold a JSON object"));
        // Checked before the names are resolved, which would quietly drop a damaged metadata member.
        dgr::MappingState(std::vector<dgr::MappingTarget>{}, value);
        const QJsonObject resolved = dgr::resolve_mapping(value.toObject(), folder, file);
        // The frames come from the current model and the file supplies the assignments to them, so
        // opening a mapping does not change the set of frames.
        const auto targets = model_->targets();
        dgr::MappingState fresh(targets, resolved);
        // Nothing above touched the window: a bad file leaves it as it was.
        *model_ = std::move(fresh);
        path = file;
        dirty = false;
        // Clearing this flag makes rebuild_suggestions() below match by number instead of by file
        // order, even if the previous mapping used file order.
        sequence_file_order = false;
        clear_pdf_selection();
        dgr_cache.clear();
        // The stored snapshots belong to the mapping just replaced, and undoing into them would
        // bring back its assignments under the new path.
        sequence_undo.clear();
        if (zero_is_base) remove_base_links();
        rebuild_suggestions();
        if (on_saved) on_saved(file);
        refresh_lists();
    } catch (const std::exception &e) {
        qWarning("Mapping file %s not opened: %s", qUtf8Printable(file), e.what());
        toolkit::dialogs().show_error(this, QStringLiteral("Mapping"), QString::fromUtf8(e.what()));
    }
}

// Proposes a frame for the sources in one of two ways: consecutively in file order, or by number
// with the chapter anchors as fixed points. It fills the suggestions and leaves the model's
// entries alone, so callers that want the proposals assigned must do that themselves, as
// set_chapter_start() does.
void DgrMappingDialog::rebuild_suggestions() {
    const QList<BookTarget> all = frames();
    if (sequence_file_order) {
        set_suggestions(seq::sequential_file_mapping(file_groups(), starts_, all));
        return;
    }
    // The model keys its anchors by a 64-bit number and the mapper by int, so they are copied over
    // one by one.
    seq::ChapterAnchors anchors;
    for (const auto &[chapter_number, slot] : model_->anchors)
        anchors.insert(int(chapter_number), seq::ChapterAnchor{slot.first, slot.second});
    set_suggestions(seq::map_targets(file_groups(), starts_, all, use_captions, zero_is_base, anchors));
}

void DgrMappingDialog::close_window() {
    if (dirty) {
        const auto answer = toolkit::dialogs().ask_yes_no_cancel(this, QStringLiteral("Mapping"),
                                                                 QStringLiteral("Save mapping changes?"));
        // No value means Cancel and the window stays. A false value discards the changes, while
        // true closes the window only if save() succeeds.
        if (!answer) return;
        if (*answer && !save()) return;
    }
    // A redraw still waiting in the scheduler is cancelled before the window is destroyed, as it
    // would otherwise run against a window that is gone.
    if (redraw_) {
        toolkit::scheduler().cancel(*redraw_);
        redraw_.reset();
    }
    destroy_window();
}

} // namespace eklo::book::editor
