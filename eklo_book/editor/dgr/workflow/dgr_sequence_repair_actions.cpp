// "Repair sequence…" and "Undo sequence repair" of the workflow window.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/mapping/dgr_single_shift.h"
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_checks.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <set>

namespace eklo::book::editor::dgr_workflows {
namespace {
// [page, position] pairs; anything else is left out.
std::vector<dgr::Slot> slot_pairs(const QJsonValue &value) {
    // toArray() on a missing or non-array value gives an empty array, so a record without gaps
    // yields no pairs. For example [[3,1],[4],"x",[5,2]] gives (3,1) and (5,2): the one-number
    // entry and the text both fail the size test.
    std::vector<dgr::Slot> out;
    for (const QJsonValue &v : value.toArray()) {
        const QJsonArray pair = v.toArray();
        if (pair.size() == 2 && pair[0].isDouble() && pair[1].isDouble())
            out.emplace_back(pair[0].toInt(), pair[1].toInt());
    }
    return out;
}

// The frames of a run's manifest ({"page", "position"} objects or [page, position] pairs).
std::set<dgr::Slot> manifest_frames(const QString &run) {
    QFile file(QDir(run).filePath(QStringLiteral("manifest.json")));
    std::set<dgr::Slot> out;
    // An unreadable manifest gives an empty set rather than an error; repair_sequence() then has
    // no frames to pass on for an auto-link run.
    if (!file.open(QIODevice::ReadOnly)) return out;
    // Broken JSON, or a document without a "frames" array, falls through these conversions to an
    // empty array, so the loop simply does not run.
    for (const QJsonValue &v : QJsonDocument::fromJson(file.readAll()).object().value("frames").toArray()) {
        if (v.isArray() && v.toArray().size() == 2) {
            out.emplace(v.toArray()[0].toInt(), v.toArray()[1].toInt());
        } else if (v.isObject()) {
            // A key missing from the object reads as 0. The set drops frames that are listed
            // twice, in either form.
            out.emplace(v.toObject().value("page").toInt(), v.toObject().value("position").toInt());
        }
    }
    return out;
}
} // namespace

// Opens the sequence repair, either by resuming the run recorded in the settings or by building a
// new sequence from the current sources and frames. Each refusal is thrown inside guard(), so it
// ends the action before the steps after it.
void SequenceRepairActions::repair_sequence() {
    host_.guard([this] {
        // 1.
        host_.ensure_current(true);
        // 2.
        if (mode_kind(host_.mode()) != QLatin1String("chapters") ||
            !uses_file_order(host_.values().value(QStringLiteral("template"))))
            throw core::ValueError(
                QStringLiteral("Sequence repair is available for chapter workflows in filename-order mode."));
        // 3.
        if (host_.visual_check_running())
            throw core::ValueError(QStringLiteral("Wait for the visual check to finish or stop it first."));
        // 4.
        host_.remember();
        const WorkflowSettings record = host_.active_settings();
        const QString folder = host_.values().value(QStringLiteral("folder"));
        const QJsonObject mapping = QJsonObject::fromVariantMap(host_.mapping());
        const QString run = record.value(QStringLiteral("auto_sequence_run")).toString();
        // Only the presence of the key counts; its value is not read here.
        const bool auto_link = record.contains(QStringLiteral("auto_link_source_folder"));
        std::optional<dgr::WorkingSequence> sequence;
        // A run is resumed only while the workflow still points at that run's "working" folder.
        // With run /r/7, the folder /r/7/working resumes, while any other folder starts a new
        // sequence even though the record still names the run. Both paths are resolved first so
        // that different spellings of one folder compare equal.
        if (!run.isEmpty() && !folder.isEmpty() &&
            dgr::resolved_path(folder) == dgr::resolved_path(QDir(run).filePath(QStringLiteral("working")))) {
            // 5.
            std::vector<dgr::Slot> frames;
            // An auto-link run covers only the frames listed in its manifest, so other frames of
            // the host are left out below. A run of the other kind takes them all. In both cases
            // the order is that of host_.targets().
            const std::set<dgr::Slot> run_frames = auto_link ? manifest_frames(run) : std::set<dgr::Slot>{};
            for (const BookTarget &t : host_.targets())
                if (!auto_link || run_frames.count({t.page, t.position})) frames.emplace_back(t.page, t.position);
            sequence = dgr::WorkingSequence::resume(run, frames, mapping);
            // The cursor is an index into the context's frames: with 10 frames, 0 to 9 are still
            // to be handled and 10 means the end.
            const auto at_end = [&] { return sequence->cursor >= int(sequence->context.frames.size()); };
            if (at_end()) {
                // A run that reached the end gets one more pass: clearing the gap review flag
                // before prepare_next_frame() lets it look for a frame again. Only if the cursor
                // is still at the end is the repair refused.
                sequence->gap_review_done = false;
                sequence->prepare_next_frame();
                if (at_end())
                    throw core::ValueError(
                        QStringLiteral("The saved repair session has already checked all PDF frames."));
            }
        } else {
            // 6.
            std::vector<dgr::SequenceSource> sources;
            for (const WorkflowSource &s : host_.sources()) sources.push_back({s.path, s.number});
            std::vector<dgr::Slot> frames;
            for (const BookTarget &t : host_.targets()) frames.emplace_back(t.page, t.position);
            // Gaps saved in the settings and the visual results so far go into the new context, so
            // a fresh start still takes earlier findings into account.
            const dgr::LinkingContext context = dgr::start_context(sources, frames, mapping, host_.visual_result_map(),
                                                                   slot_pairs(record.value("sequence_gaps")));
            // Both branches leave the optional filled or have thrown, which is what makes the
            // dereference in step 7 valid.
            sequence.emplace(folder, context, record);
        }
        // 7.
        if (open_sequence_window) {
            // When this hook is set, it takes over the sequence and the built-in window is not
            // opened. The return matters because the sequence has been moved from.
            open_sequence_window(std::move(*sequence), auto_link);
            return;
        }
        AutoSequenceViewer viewer;
        // Without the fill hook the viewer keeps an empty render_page_bgr and is refused just
        // below, before the sequence is handed over.
        if (fill_auto_sequence_viewer) fill_auto_sequence_viewer(viewer);
        if (!viewer.match.render_page_bgr) throw core::ValueError(QStringLiteral("Open the book's PDF first."));
        open_auto_sequence(host_, viewer, std::move(*sequence), auto_link);
    });
}

// Undoes one repair per call. An automatic run takes precedence over a single shift: if the record
// holds both "auto_sequence_run" and "sequence_undo", only the automatic run is handled here.
void SequenceRepairActions::undo_sequence_repair() {
    host_.guard([this] {
        // 1.
        host_.ensure_current(false);
        const WorkflowSettings record = host_.active_settings();
        const QString run = record.value(QStringLiteral("auto_sequence_run")).toString();
        // 2.
        if (!run.isEmpty()) {
            if (!toolkit::dialogs().ask_yes_no(host_.window(), QStringLiteral("Undo automatic repair"),
                                               QStringLiteral("Restore files moved to Done and switch back to the "
                                                              "previous DGR folder and assignments? Working copies "
                                                              "are kept. Book imports are not undone.")))
                return;
            // If restoring throws, the active settings have not been replaced yet. The restored
            // record is made active before the workflow is reopened, saved and analyzed.
            const QJsonObject restored = dgr::restore_profile(run, QJsonObject::fromVariantMap(host_.mapping()));
            host_.set_active_settings(restored);
            host_.reopen_active_workflow();
            host_.save_settings();
            host_.analyze(true);
            return;
        }
        // 3.
        const QString single = record.value(QStringLiteral("sequence_undo")).toString();
        // "sequence_undo" is the backup run that SequenceRepairDialog::apply() records. Without it
        // there is nothing to go back to.
        if (single.isEmpty()) throw core::ValueError(QStringLiteral("No sequence repair to undo in this profile."));
        // 4.
        if (!toolkit::dialogs().ask_yes_no(host_.window(), QStringLiteral("Undo sequence repair"),
                                           QStringLiteral("Restore DGR files and assignments from before the last "
                                                          "repair?\nThis does not undo an import into the book "
                                                          "database.")))
            return;
        // 5.
        const QJsonObject manifest = dgr::undo_files(host_.values().value(QStringLiteral("folder")), single,
                                                     host_.mapping());
        // The settings ("profile") and the assignments ("before") come from the same manifest, so
        // they match each other and the files just put back. Both are in place before saving and
        // analyzing.
        host_.set_active_settings(manifest.value(QStringLiteral("profile")).toObject());
        host_.mapping() = manifest.value(QStringLiteral("before")).toObject().toVariantMap();
        host_.save_settings();
        host_.analyze(true);
        // Set last, so it replaces any status text left by analyze().
        host_.status().set(QStringLiteral("Previous DGR files and assignments restored."));
    });
}

} // namespace eklo::book::editor::dgr_workflows
