/*
 * Keeps a workflow's file-to-frame mapping consistent when frames are refilled, a range is
 * refreshed, the source folder changes or automatic linking is about to start. The mapping
 * functions take records by const reference and return new ones; prepare_auto_link_mapping alone
 * writes into its owner's settings and mapping. Keys starting with an underscore are metadata,
 * other keys are file names whose value is a frame. Recovery works by replaying
 * refill_cleared_mapping over the run's confirmed mapping and comparing, so a change to the refill
 * rules also changes which mappings are recognised.
 */
#include "eklo_book/editor/dgr/workflow/dgr_workflow_context.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/planning/dgr_sequence_import.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <sys/stat.h>

namespace eklo::book::editor::dgr_workflows {

namespace {

QStringList text_list(const QVariant &value) {
    QStringList out;
    for (const QVariant &v : value.toList()) out << v.toString();
    return out;
}

// Every name the mapping uses: entries, excluded and pending names, initial-position files.
QSet<QString> names_in_use(const SourceMapping &mapping, bool entries) {
    // With `entries` the files that hold a frame count as used too; without it just the names from
    // the metadata lists do, which lets position_range_mapping renew ordinary assignments.
    QSet<QString> out;
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        if (entries && !it.key().startsWith(u'_')) out.insert(it.key());
    }
    for (const QString &name : text_list(mapping.value(QStringLiteral("_excluded")))) out.insert(name);
    const QVariantMap pending = mapping.value(QStringLiteral("_pending_positions")).toMap();
    for (auto it = pending.begin(); it != pending.end(); ++it) out.insert(it.key());
    for (const char *key : {"_initial_positions", "_pending_initial_positions"}) {
        for (const QVariant &record : mapping.value(QLatin1String(key)).toList())
            out.insert(record.toMap().value(QStringLiteral("source_file")).toString());
    }
    return out;
}

QString file_name(const SourceEntry &entry) { return QFileInfo(entry.path).fileName(); }

QList<BookTarget> free_frames(const QList<BookTarget> &targets, const QSet<Frame> &occupied) {
    QList<BookTarget> out;
    for (const BookTarget &t : targets) {
        // A frame is identified by page and position together, since positions repeat from page to
        // page.
        if (!occupied.contains({t.page, t.position})) out << t;
    }
    return out;
}

// The folder a saved sequence belongs to, from the most direct record to the least: the folder
// stored with it, the working folder of its automatic run, then the folder derived from its undo
// record. Empty when none of the three is set.
QString bound_folder(const WorkflowSettings &profile) {
    const QString saved = profile.value(QStringLiteral("saved_sequence_folder")).toString();
    if (!saved.isEmpty()) return saved;
    const QString run = profile.value(QStringLiteral("auto_sequence_run")).toString();
    if (!run.isEmpty()) return QDir(run).filePath(QStringLiteral("working"));
    const QString undo = profile.value(QStringLiteral("sequence_undo")).toString();
    // The undo path lies two levels below the folder: /d/a/b/c gives /d/a. cleanPath() removes the
    // ".." parts by text, without following links.
    if (!undo.isEmpty()) return QDir::cleanPath(QDir(undo).absoluteFilePath(QStringLiteral("../..")));
    return {};
}

} // namespace

QString folder_key(const QString &folder) {
    const QFileInfo info(folder);
    // canonicalFilePath() is empty for a path that does not exist; the cleaned absolute path then
    // serves as the key, with its links unresolved.
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : resolved;
}

bool same_folder(const QString &a, const QString &b) {
    struct stat sa {
    }, sb{};
    const QByteArray pa = QFile::encodeName(a), pb = QFile::encodeName(b);
    // Both calls must succeed before the inodes are compared; when either path cannot be read, the
    // two keys decide.
    if (::stat(pa.constData(), &sa) == 0 && ::stat(pb.constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return folder_key(a) == folder_key(b);
}

SourceMapping refill_cleared_mapping(const FileGroups &groups, const ChapterStarts &starts,
                                     const QList<BookTarget> &targets, const SourceMapping &mapping) {
    SourceMapping out = mapping;
    const QSet<QString> used = names_in_use(mapping, true);
    FileGroups free_files;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        qint64 number = 0;
        for (const SourceEntry &e : it.value()) {
            // Numbers count the free files of a group and not its whole list: with four files of
            // which the second is used, the others become 1, 2 and 3, so no gap is left for the
            // used one.
            if (!used.contains(file_name(e))) free_files[it.key()] << SourceEntry{++number, e.path};
        }
    }
    const dgr_sequence_import::FileMapping placed = dgr_sequence_import::sequential_file_mapping(
        free_files, starts, free_frames(targets, assigned_slots(mapping)));
    for (auto it = placed.begin(); it != placed.end(); ++it) {
        // Present entries win over a placement, so a refill adds assignments and changes none.
        if (!out.contains(it.key())) out.insert(it.key(), it.value());
    }
    return out;
}

SourceMapping position_range_mapping(const FileGroups &groups, const ChapterStarts &starts,
                                     const QList<BookTarget> &targets, const SourceMapping &mapping,
                                     const WorkflowSettings &profile) {
    SourceMapping out = mapping;
    // Names that must keep their place: those in the metadata lists and the manual sources. Other
    // files of the groups lose their entry below, while entries of files outside the groups stay
    // and go on occupying their frames.
    QSet<QString> kept = names_in_use(mapping, false);
    for (const QJsonValue &v : profile.value(QStringLiteral("manual_sources")).toArray()) kept.insert(v.toString());
    for (const QList<SourceEntry> &entries : groups) {
        for (const SourceEntry &e : entries) {
            if (!kept.contains(file_name(e))) out.remove(file_name(e));
        }
    }
    QSet<Frame> occupied = assigned_slots(out);
    // Placed over all files and all frames, kept ones included, so that a file's place does not
    // depend on what the user moved.
    const dgr_sequence_import::FileMapping placed = dgr_sequence_import::sequential_file_mapping(groups, starts,
                                                                                                 targets);
    for (const QList<SourceEntry> &entries : groups) {
        for (const SourceEntry &e : entries) {
            const QString name = file_name(e);
            const auto slot = frame_of(placed.value(name));
            // A file whose planned frame is taken is left unassigned and not moved on to the next
            // one. If a, b and c are planned for frames 1, 2 and 3 and b was put on 3 by hand, a
            // gets 1, c gets nothing and 2 stays free.
            if (!slot || kept.contains(name) || out.contains(name) || occupied.contains(*slot)) continue;
            out.insert(name, placed.value(name));
            occupied.insert(*slot);
        }
    }
    return out;
}

std::pair<WorkflowSettings, bool> switch_sequence_folder(const WorkflowSettings &profile, const QString &folder) {
    if (!profile.value(QStringLiteral("saved_sequence")).toBool()) return {profile, false};
    const QString bound = bound_folder(profile);
    if (bound.isEmpty() || same_folder(bound, folder)) return {profile, false};
    WorkflowSettings out = profile;
    WorkflowSettings archive = profile;
    // The archive leaves out the earlier archives; otherwise each switch would nest all former
    // ones inside the new one.
    archive.remove(QStringLiteral("sequence_archives"));
    archive.insert(QStringLiteral("folder"), bound);
    QJsonObject archives = out.value(QStringLiteral("sequence_archives")).toObject();
    // Archiving the same folder again replaces its former archive, as the key is the same.
    archives.insert(folder_key(bound), archive);
    out.insert(QStringLiteral("sequence_archives"), archives);
    for (const char *key :
         {"mapping_path", "manual_sources", "seen_sources", "chapter_mapping_context", "auto_sequence_run",
          "auto_link_source_folder", "sequence_undo", "sequence_gaps", "saved_sequence_folder"})
        out.remove(QLatin1String(key));
    // Mapping and flags are reset in the copy, while form fields such as the template carry over
    // to the new folder.
    out.insert(QStringLiteral("mapping"), QJsonObject());
    for (const char *key : {"saved_sequence", "authoritative_map", "mapping_initialized"})
        out.insert(QLatin1String(key), false);
    out.insert(QStringLiteral("folder"), folder);
    return {out, true};
}

std::optional<SourceMapping> recover_refilled_sequence(const WorkflowSettings &profile, const SourceMapping &mapping) {
    try {
        const QString run = profile.value(QStringLiteral("auto_sequence_run")).toString();
        if (run.isEmpty() || !profile.value(QStringLiteral("saved_sequence")).toBool()) return std::nullopt;
        for (auto it = mapping.begin(); it != mapping.end(); ++it) {
            // Metadata means more happened than a plain refill, so such a mapping is not
            // recognised.
            if (it.key().startsWith(u'_')) return std::nullopt;
        }
        const QString folder = profile.value(QStringLiteral("folder")).toString();
        if (folder.isEmpty() || !same_folder(folder, QDir(run).filePath(QStringLiteral("working"))))
            return std::nullopt;
        const std::optional<QJsonObject> read = dgr::try_read_object(
            QDir(run).filePath(QStringLiteral("manifest.json")));
        if (!read) return std::nullopt;
        const QJsonObject &manifest = *read;
        if (manifest.value(QStringLiteral("state")).toString() != QLatin1String("applied")) return std::nullopt;
        const QJsonObject names = manifest.value(QStringLiteral("names")).toObject();
        const QJsonValue run_mapping = manifest.value(QStringLiteral("mapping"));
        const QJsonValue run_frames = manifest.value(QStringLiteral("frames"));
        if (!run_mapping.isObject() || !run_frames.isArray()) return std::nullopt;
        SourceMapping confirmed;
        const QJsonObject entries = run_mapping.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // The run's mapping may use its own file names; `names` translates them to the names
            // now in the folder, and a name without a translation is taken as it is.
            const QString name = names.contains(it.key()) ? names.value(it.key()).toString() : it.key();
            if (!frame_of(it.value().toVariant())) return std::nullopt;
            confirmed.insert(name, it.value().toVariant());
        }
        QSet<QString> extras;
        for (auto it = mapping.begin(); it != mapping.end(); ++it) {
            if (!confirmed.contains(it.key())) extras.insert(it.key());
        }
        // Without extra files the mapping holds nothing that a refill could have added.
        if (extras.isEmpty()) return std::nullopt;
        for (const QJsonValue &v : profile.value(QStringLiteral("manual_sources")).toArray()) {
            // An extra file that the user placed by hand is a decision to keep, so nothing is
            // recovered.
            if (extras.contains(v.toString())) return std::nullopt;
        }
        for (auto it = confirmed.begin(); it != confirmed.end(); ++it) {
            // A confirmed file that is missing from the mapping gives no frame here and so fails
            // the comparison as well.
            if (frame_of(mapping.value(it.key())) != frame_of(it.value())) return std::nullopt;
        }
        const QString mapping_path = profile.value(QStringLiteral("mapping_path")).toString();
        if (!mapping_path.isEmpty()) {
            const std::optional<QJsonObject> saved = dgr::try_read_object(mapping_path);
            if (!saved) return std::nullopt;
            const QJsonObject &file = *saved;
            for (auto it = file.begin(); it != file.end(); ++it) {
                // The saved mapping file may hold fewer files than the run, but none that the run
                // did not confirm and none on another frame.
                if (!confirmed.contains(it.key()) ||
                    frame_of(it.value().toVariant()) != frame_of(confirmed.value(it.key())))
                    return std::nullopt;
            }
        }
        const QString template_text = profile.value(QStringLiteral("template")).toString();
        const ChapterFiles files = chapter_files(folder,
                                                 template_text.isEmpty() ? QStringLiteral("{*}.DGR") : template_text);
        QList<BookTarget> frames;
        for (const QJsonValue &v : run_frames.toArray()) frames << BookTarget::from_map(v.toObject().toVariantMap());
        // The proof: refilling the confirmed mapping from the files now in the folder must give
        // the same names on the same frames. One file added or removed since then can change the
        // result and stops the recovery.
        const SourceMapping refilled = refill_cleared_mapping(files.groups, {}, frames, confirmed);
        if (refilled.keys() != mapping.keys()) return std::nullopt;
        for (auto it = refilled.begin(); it != refilled.end(); ++it) {
            if (frame_of(it.value()) != frame_of(mapping.value(it.key()))) return std::nullopt;
        }
        return confirmed;
    } catch (const core::Error &) {
        return std::nullopt;
    }
}

void prepare_auto_link_mapping(AutoLinkOwner &owner) {
    WorkflowSettings profile = owner.saved.value(owner.active).toObject();
    const std::optional<SourceMapping> recovered = recover_refilled_sequence(profile, owner.mapping);
    if (recovered) {
        // The mapping about to be replaced is kept in the profile first, so the refill's proposals
        // are not lost.
        profile.insert(QStringLiteral("sequence_proposal_backup"), QJsonObject::fromVariantMap(owner.mapping));
        owner.mapping = *recovered;
        profile.insert(QStringLiteral("authoritative_map"), true);
    }
    profile.remove(QStringLiteral("refill_after_clear"));
    // Written back before the callbacks run, so a remember() that builds on the stored record
    // finds the backup and the flag in it. Without a recovery neither callback is called and just
    // the refill mark goes.
    owner.saved.insert(owner.active, profile);
    if (recovered) {
        if (owner.remember) owner.remember();
        if (owner.refresh) owner.refresh();
    }
}

} // namespace eklo::book::editor::dgr_workflows
