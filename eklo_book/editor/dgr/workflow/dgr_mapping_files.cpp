/*
 * Changes the file-to-frame mapping as plain values and moves it between the workflow record, an
 * automatic run's manifest and files on disk. clear_rows and unassign_frames return a changed
 * copy; the mapping from before the change goes into cleared_record or unassigned_record, which is
 * what take_unassign_undo later hands back. Mapping keys that begin with an underscore hold
 * bookkeeping beside the file entries, so a walk over file names has to skip them. Saving and
 * opening report failure by throwing, while restoring scores treats a store it cannot read as
 * empty.
 */
#include "eklo_book/editor/dgr/workflow/dgr_mapping_files.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_sources.h"
#include "eklo_book/editor/dgr/mapping/dgr_unassign.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_context.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <set>

namespace eklo::book::editor::dgr_workflows {
namespace {

// A record that is no map or lacks the field gives an empty name, which collect in clear_rows
// ignores.
QString initial_name(const QVariant &record) { return record.toMap().value(QStringLiteral("source_file")).toString(); }

QStringList string_list(const QJsonValue &value) {
    QStringList out;
    for (const QJsonValue &item : value.toArray()) out << item.toString();
    return out;
}

// Removes every record of `key` (a list of {"source_file", ...}) whose file is one of `names`.
void drop_records(SourceMapping &mapping, const QString &key, const QSet<QString> &names) {
    // Without this return the insert below would add an empty list under a key the mapping never
    // had.
    if (!mapping.contains(key)) return;
    QVariantList kept;
    for (const QVariant &item : mapping.value(key).toList())
        if (!names.contains(initial_name(item))) kept << item;
    mapping.insert(key, kept);
}

// Repeated frames collapse in the set, so clear_rows may append a frame that is already listed.
std::set<dgr::Slot> slot_set(const QList<Frame> &frames) { return {frames.begin(), frames.end()}; }

} // namespace

// Widens the request once, from names to their frames and from those frames to further files. If
// a.dgr is named and sits on (3,1), and b.dgr has an initial position on (3,1) but its entry on
// (5,2), b.dgr is collected and loses that entry too. Frame (5,2) itself does not join the cleared
// frames, so another file placed there stays.
ClearedRows clear_rows(const SourceMapping &mapping, const QList<Frame> &frames, const QStringList &names) {
    QList<Frame> cleared = frames;
    // A named file without a frame adds nothing here, but it is still in `collected` and so loses
    // its pending and initial-position records below.
    for (const QString &name : names)
        if (const auto at = assignment(mapping, name)) cleared << *at;
    const std::set<dgr::Slot> on = slot_set(cleared);
    QStringList collected = names;
    const auto collect = [&](const QString &name) {
        if (!name.isEmpty() && !collected.contains(name)) collected << name;
    };
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        if (it.key().startsWith(u'_')) continue;
        if (const auto at = frame_of(it.value()); at && on.count(*at)) collect(it.key());
    }
    // A file can stand on a frame through an initial-position record alone, which the loop over
    // the entries cannot find.
    for (const QVariant &item : mapping.value(QStringLiteral("_initial_positions")).toList())
        if (const auto at = frame_of(item); at && on.count(*at)) collect(initial_name(item));

    // Removal goes first by frame, then by name: the second pass catches what collected files
    // still hold on frames outside `on`.
    SourceMapping out = dgr::without_slots(QJsonObject::fromVariantMap(mapping), on).toVariantMap();
    const QSet<QString> gone(collected.begin(), collected.end());
    for (const QString &name : collected) out.remove(name);
    // Pending positions are a map keyed by file name, unlike the two record lists below, so names
    // are removed directly.
    if (out.contains(QStringLiteral("_pending_positions"))) {
        QVariantMap pending = out.value(QStringLiteral("_pending_positions")).toMap();
        for (const QString &name : collected) pending.remove(name);
        out.insert(QStringLiteral("_pending_positions"), pending);
    }
    drop_records(out, QStringLiteral("_initial_positions"), gone);
    drop_records(out, QStringLiteral("_pending_initial_positions"), gone);
    return {out, collected};
}

// Works by frame alone and collects no file names, which is why unassigned_record takes none.
SourceMapping unassign_frames(const SourceMapping &mapping, const QList<Frame> &frames) {
    return dgr::without_slots(QJsonObject::fromVariantMap(mapping), slot_set(frames)).toVariantMap();
}

// `before` has to be the mapping as it stood ahead of the clear. There is one undo slot: a second
// clear overwrites the first one's mapping. For kinds other than "chapters" saved_sequence keeps
// whatever value it had.
WorkflowSettings cleared_record(WorkflowSettings record, const QString &kind, const QStringList &names,
                                const SourceMapping &before) {
    record.insert(QStringLiteral("unassign_undo"), QJsonObject::fromVariantMap(before));
    record.insert(QStringLiteral("authoritative_map"), true);
    if (kind == QLatin1String("chapters")) record.insert(QStringLiteral("saved_sequence"), true);
    // Names already listed keep their place and are not repeated: ["a"] cleared with a and b
    // becomes ["a", "b"].
    QStringList manual = string_list(record.value(QStringLiteral("manual_sources")));
    for (const QString &name : names)
        if (!manual.contains(name)) manual << name;
    record.insert(QStringLiteral("manual_sources"), QJsonArray::fromStringList(manual));
    record.insert(QStringLiteral("refill_after_clear"), true);
    return record;
}

// Sets saved_sequence whatever the workflow kind, ties it to the folder, and leaves manual_sources
// as it is.
WorkflowSettings unassigned_record(WorkflowSettings record, const QString &folder, const SourceMapping &before) {
    record.insert(QStringLiteral("unassign_undo"), QJsonObject::fromVariantMap(before));
    record.insert(QStringLiteral("authoritative_map"), true);
    record.insert(QStringLiteral("saved_sequence"), true);
    record.insert(QStringLiteral("saved_sequence_folder"), folder);
    record.insert(QStringLiteral("refill_after_clear"), true);
    return record;
}

std::optional<SourceMapping> take_unassign_undo(WorkflowSettings &record) {
    const QJsonValue kept = record.value(QStringLiteral("unassign_undo"));
    // An empty mapping is still an object, so undoing back to "nothing assigned" works and differs
    // from having no undo. The other flags set by the clear stay in the record.
    if (!kept.isObject()) return std::nullopt;
    record.remove(QStringLiteral("unassign_undo"));
    record.remove(QStringLiteral("refill_after_clear"));
    return kept.toObject().toVariantMap();
}

// With no auto_sequence_run, "/runs/7/working" gives "/runs/7". cleanPath matters for
// "/runs/7/working/", whose fileName would otherwise be empty.
QString score_run_folder(const WorkflowSettings &record, const QString &folder) {
    if (folder.isEmpty()) return {};
    QString run = record.value(QStringLiteral("auto_sequence_run")).toString();
    if (run.isEmpty() && QFileInfo(QDir::cleanPath(folder)).fileName() == QLatin1String("working"))
        run = QFileInfo(QDir::cleanPath(folder)).absolutePath();
    // Guards against a recorded run that belongs to another folder: with run "/runs/7" and folder
    // "/runs/8/working" the result is empty, as the parent is tried only when no run is recorded.
    if (run.isEmpty() || !same_folder(folder, QDir(run).filePath(QStringLiteral("working")))) return {};
    return run;
}

SavedScores run_scores(const QString &run_folder) {
    SavedScores out;
    const std::optional<QJsonObject> manifest = dgr::try_read_object(
        QDir(run_folder).filePath(QStringLiteral("manifest.json")));
    if (!manifest) return out;
    const QJsonObject mapping = manifest->value(QStringLiteral("mapping")).toObject();
    const QJsonObject scores = manifest->value(QStringLiteral("scores")).toObject();
    const QJsonObject names = manifest->value(QStringLiteral("names")).toObject();
    const QJsonObject hashes = manifest->value(QStringLiteral("hashes")).toObject();
    // The manifest keys scores and mapping by working name but hashes by source name, so `names`
    // is inverted to get from one to the other.
    QMap<QString, QString> source_of; // working name -> source name
    for (auto it = names.begin(); it != names.end(); ++it) source_of.insert(it.value().toString(), it.key());
    for (auto it = scores.begin(); it != scores.end(); ++it) {
        const auto entry = frame_of(mapping.value(it.key()).toVariant());
        // A score counts only with a frame in the manifest's mapping and a numeric value. A
        // missing digest does not drop it; the file is then just absent from `hashes`.
        if (!entry || !it.value().isDouble()) continue;
        out.records.insert(it.key(), SavedScore{entry->first, entry->second, it.value().toDouble()});
        const QJsonValue hash = hashes.value(source_of.value(it.key()));
        if (hash.isString()) out.hashes.insert(it.key(), hash.toString());
    }
    return out;
}

QHash<QString, dgr::VisualResult> restored_scores(const WorkflowSettings &record, const QString &folder,
                                                  const SourceMapping &mapping, const SourcePaths &source_paths) {
    QHash<QString, dgr::VisualResult> out;
    // insert replaces, so for a file found in both stores the result taken last, from the sidecar,
    // wins over the run's.
    const auto take = [&](const SavedScores &saved) {
        const QHash<QString, dgr::VisualResult> found = saved_visual_results(folder, mapping, saved, source_paths);
        for (auto it = found.begin(); it != found.end(); ++it) out.insert(it.key(), it.value());
    };
    if (const QString run = score_run_folder(record, folder); !run.isEmpty()) take(run_scores(run));
    const QString mapping_path = record.value(QStringLiteral("mapping_path")).toString();
    if (!mapping_path.isEmpty() && QFileInfo(scores_sidecar_path(mapping_path)).isFile()) {
        try {
            take(read_scores_sidecar(mapping_path));
        } catch (const std::exception &) {
            // an unreadable scores file restores nothing
        }
    }
    return out;
}

// save_mapping_files indexes this list by its count of finished writes, so the order here must
// match the order of its three save calls.
QStringList mapping_sidecars(const QString &mapping_path) {
    return {mapping_path + QStringLiteral(".sources.json"), frame_sidecar_path(mapping_path),
            scores_sidecar_path(mapping_path)};
}

void save_mapping_files(const MappingFiles &files) {
    const QJsonObject data = QJsonObject::fromVariantMap(files.mapping);
    // Stands outside the try: if the model refuses or the save fails, the error passes on
    // unchanged and the existing sidecars are not touched.
    dgr::MappingState(files.frames, data).save(files.path);
    const QStringList sidecars = mapping_sidecars(files.path);
    // Counts finished sidecars, so on failure it is also the index of the one that failed. If the
    // frame sidecar fails, `written` is 1: the new ".sources.json" stays, while the frame and
    // scores sidecars are removed.
    qsizetype written = 0;
    try {
        dgr::save_sources(files.path, files.folder, data, files.source_paths);
        ++written;
        save_frame_sidecar(files.path, files.book_id, files.frame_options);
        ++written;
        write_scores_sidecar(files.path, files.sources, files.mapping, files.results);
    } catch (const std::exception &e) {
        QStringList removed;
        // Only files that existed and were really deleted are named in the message.
        for (qsizetype i = written; i < sidecars.size(); ++i)
            if (QFileInfo::exists(sidecars[i]) && QFile::remove(sidecars[i]))
                removed << QFileInfo(sidecars[i]).fileName();
        QString text = QStringLiteral("The mapping file was saved, but its sidecar %1 was not: %2")
                           .arg(QFileInfo(sidecars[written]).fileName(), core::error_text(e));
        if (!removed.isEmpty())
            text += QStringLiteral("\nRemoved sidecars of an earlier save: %1").arg(removed.join(QStringLiteral(", ")));
        throw core::OSError(text);
    }
}

OpenedMapping read_opened_mapping(const QString &path, const QString &folder, bool in_folder,
                                  const SourcePaths &source_paths, const std::vector<BookTarget> &frames,
                                  qint64 book_id) {
    const QJsonValue read = dgr::read_mapping_file(path);
    if (!read.isObject()) throw core::ValueError(QStringLiteral("DGR mapping must be a JSON object: %1").arg(path));
    // The object is built for its checks alone and discarded; a mapping that does not fit the
    // frames throws here.
    dgr::MappingState(frames, read); // the shape as saved, before resolving can tidy it
    OpenedMapping out;
    QJsonObject resolved;
    if (in_folder) {
        resolved = dgr::resolve_mapping(read.toObject(), folder, path, source_paths);
        out.folder = folder;
    } else {
        // Fills both the resolved mapping and the folder where the files were found; the `folder`
        // argument is only an input to the search.
        std::tie(resolved, out.folder) = dgr::locate_mapping_sources(read.toObject(), folder, path);
    }
    // Checked again because resolving can change the entries. `out` is local, so a throw here or
    // in the sidecar read leaves the caller with nothing half taken.
    dgr::MappingState(frames, resolved);
    out.mapping = resolved.toVariantMap();
    out.frame_options = load_frame_sidecar(path, book_id);
    return out;
}

} // namespace eklo::book::editor::dgr_workflows
