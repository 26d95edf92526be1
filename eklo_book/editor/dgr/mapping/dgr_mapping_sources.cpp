/*
 * Ties the names in a mapping to file contents by means of digests kept in sidecar files next to
 * the mapping. Saving records a digest and a path for each mapped name. When a mapping is opened,
 * the digests confirm the files of a folder and find those that now have another name, and the
 * mapping is rewritten to match. If the given folder does not fit, the same resolution is tried on
 * other folders until one succeeds for all names.
 */
#include "eklo_book/editor/dgr/mapping/dgr_mapping_sources.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_book/editor/dgr/mapping/dgr_working_sources.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>
#include <set>

namespace eklo::book::dgr {

using core::ValueError;

namespace {

// The suffix is added to the full file name: plan.json gives plan.json.sources.json.
QString sidecar(const QString &mapping_path, const char *suffix) { return mapping_path + QLatin1String(suffix); }

// The `hashes` and `source_folder` of a sidecar; a missing or damaged one adds nothing.
std::pair<QMap<QString, QString>, QString> read_sidecar(const QString &path) {
    QMap<QString, QString> hashes;
    const auto object = try_read_object(path);
    if (!object) return {hashes, QString()};
    const QJsonObject h = object->value(QLatin1String("hashes")).toObject();
    for (auto it = h.begin(); it != h.end(); ++it) {
        // Digests are brought to lower case here and when read from a manifest, so the two compare
        // regardless of how they were written.
        if (it.value().isString()) hashes.insert(it.key(), it.value().toString().toLower());
    }
    return {hashes, object->value(QLatin1String("source_folder")).toString()};
}

QMap<QString, QString> digest_table(const QString &mapping_path) {
    if (mapping_path.isEmpty()) return {};
    QMap<QString, QString> table = read_sidecar(sidecar(mapping_path, ".scores.json")).first;
    // Inserted second, so the digest in .sources.json wins where both sidecars know a name.
    const auto sources = read_sidecar(sidecar(mapping_path, ".sources.json")).first;
    for (auto it = sources.begin(); it != sources.end(); ++it) table.insert(it.key(), it.value());
    return table;
}

QString file_of(const QString &folder, const QString &name, const SourcePaths &source_paths) {
    if (source_paths && source_paths->contains(name)) return source_paths->value(name);
    return source_path(folder, name);
}

bool is_source_file(const QFileInfo &info) {
    const QString suffix = info.suffix().toLower();
    return info.isFile() && !info.isSymLink() && (suffix == QLatin1String("dgr") || suffix == QLatin1String("sgf"));
}

QString rename_in(const QString &name, const QMap<QString, QString> &renamed) { return renamed.value(name, name); }

} // namespace

// Lists the files that must have a source: the assigned ones and those with only a placed Variant
// 0. Files that are merely pending or excluded are not listed and need not exist.
QStringList mapped_names(const QJsonObject &mapping) {
    QStringList out;
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        if (!it.key().startsWith(QLatin1Char('_'))) out << it.key();
    }
    for (const QJsonValue &item : mapping.value(QLatin1String("_initial_positions")).toArray()) {
        const QString name = item.toObject().value(QLatin1String("source_file")).toString();
        if (!name.isEmpty() && !out.contains(name)) out << name;
    }
    return out;
}

void save_sources(const QString &path, const QString &folder, const QJsonObject &mapping,
                  const SourcePaths &source_paths) {
    QJsonObject hashes, paths;
    for (const QString &name : mapped_names(mapping)) {
        // With a path map there is no fallback to the folder; a name it lacks stops the save.
        if (source_paths && !source_paths->contains(name))
            throw ValueError(QStringLiteral("%1: source is not in the range's path map.").arg(name));
        const QString file = source_paths ? source_paths->value(name) : source_path(folder, name);
        // All digests are taken before the sidecar is written, so a file that fails here leaves
        // the earlier sidecar in place.
        hashes.insert(name, digest(file));
        paths.insert(name, resolved_path(file));
    }
    const OrderedMembers members{{QStringLiteral("hashes"), hashes},
                                 {QStringLiteral("source_folder"), resolved_path(folder)},
                                 {QStringLiteral("source_paths"), paths}};
    const QString target = sidecar(path, ".sources.json");
    // A damaged earlier sidecar is copied aside before it is replaced.
    if (QFileInfo::exists(target)) core::read_json_object_file(target);
    QString stem = target;
    // Cuts off ".json" to get the stem for the temporary name.
    stem.chop(5);
    write_replacing(target, unique_temp_path(stem), ordered_json(members, true) + '\n');
}

// Returns a copy of the mapping with the file names found now, or throws at the first name that
// cannot be settled. `taken` holds the file names already used, so that a search by content does
// not give one file to two entries.
QJsonObject resolve_mapping(const QJsonObject &data, const QString &folder, const QString &mapping_path,
                            const SourcePaths &source_paths) {
    const QMap<QString, QString> table = digest_table(mapping_path);
    std::set<QString> taken;
    QMap<QString, QString> renamed;
    std::optional<std::vector<std::pair<QString, QString>>> candidates; // file name, digest
    for (const QString &name : mapped_names(data)) {
        if (!is_bare_name(name)) throw ValueError(DIRECT_FILES_ONLY);
        const QString file = file_of(folder, name, source_paths);
        const bool exists = QFileInfo(file).isFile();
        // A file without a recorded digest is accepted by its name alone; with one, its content
        // has to match too.
        if (exists && (!table.contains(name) || digest(file) == table.value(name))) {
            taken.insert(QFileInfo(file).fileName());
            continue;
        }
        // With neither an accepted file nor a digest there is nothing to search by.
        if (!table.contains(name))
            throw ValueError(
                QStringLiteral("%1: source is missing. Open the original DGR folder or the mapping with its "
                               ".sources.json / .scores.json file.")
                    .arg(name));
        // Built only at the first name that fails, because it takes a digest of every source file,
        // and then reused for the rest.
        if (!candidates) {
            candidates.emplace();
            QStringList files;
            if (source_paths) {
                // With a path map the search stays within the files of the range.
                files = source_paths->values();
            } else {
                for (const QFileInfo &info :
                     QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
                    files << info.filePath();
            }
            for (const QString &f : files) {
                const QFileInfo info(f);
                if (!is_source_file(info)) continue;
                try {
                    candidates->push_back({info.fileName(), digest(f)});
                } catch (const core::Error &) {
                }
            }
            // Sorting makes the choice repeatable: among several files with the same content, the
            // first free one by name is taken.
            std::sort(candidates->begin(), candidates->end());
        }
        // If a.dgr was saved with a digest that b.dgr has now, a.dgr is renamed to b.dgr in the
        // result.
        const auto match = std::find_if(candidates->begin(), candidates->end(), [&](const auto &c) {
            return c.second == table.value(name) && !taken.count(c.first);
        });
        if (match == candidates->end())
            throw ValueError(QStringLiteral("%1: no DGR with the saved content was found in %2.").arg(name, folder));
        taken.insert(match->first);
        renamed.insert(name, match->first);
    }
    QJsonObject out;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QString &key = it.key();
        if (key == QLatin1String("_initial_positions") || key == QLatin1String("_pending_initial_positions")) {
            QJsonArray items;
            for (const QJsonValue &item : it.value().toArray()) {
                QJsonObject o = item.toObject();
                if (item.isObject() && o.contains(QLatin1String("source_file")))
                    o.insert(QStringLiteral("source_file"),
                             rename_in(o.value(QLatin1String("source_file")).toString(), renamed));
                // Items of an unexpected type are passed on unchanged, leaving it to the reader of
                // the mapping to reject them.
                items.append(item.isObject() ? QJsonValue(o) : item);
            }
            out.insert(key, items);
        } else if (key == QLatin1String("_excluded")) {
            QJsonArray names;
            for (const QJsonValue &n : it.value().toArray())
                names.append(n.isString() ? QJsonValue(rename_in(n.toString(), renamed)) : n);
            out.insert(key, names);
        } else if (key == QLatin1String("_pending_positions")) {
            QJsonObject pending;
            const QJsonObject o = it.value().toObject();
            for (auto p = o.begin(); p != o.end(); ++p) pending.insert(rename_in(p.key(), renamed), p.value());
            out.insert(key, pending);
        } else if (key.startsWith(QLatin1Char('_'))) {
            // Other metadata, such as `_chapter_starts`, is copied without renaming.
            out.insert(key, it.value());
        } else {
            out.insert(rename_in(key, renamed), it.value());
        }
    }
    return out;
}

// Returns the resolved mapping together with the folder that served it.
std::pair<QJsonObject, QString> locate_mapping_sources(const QJsonObject &data, const QString &folder,
                                                       const QString &mapping_path) {
    QString kept;
    try {
        return {resolve_mapping(data, folder, mapping_path), folder};
    } catch (const core::ValueError &e) {
        // Kept because the failure in the folder the caller named is the one reported if the
        // search finds nothing.
        kept = e.message();
    } catch (const core::OSError &e) {
        kept = e.message();
    }
    QMap<QString, QString> table;
    QStringList candidates;
    for (const char *suffix : {".scores.json", ".sources.json"}) {
        const auto [hashes, source_folder] = read_sidecar(sidecar(mapping_path, suffix));
        for (auto it = hashes.begin(); it != hashes.end(); ++it) table.insert(it.key(), it.value());
        if (!source_folder.isEmpty()) candidates << source_folder;
    }
    const QStringList names = mapped_names(data);
    // Every name needs a digest before other folders are tried, since resolve_mapping() would
    // accept an unrelated file of the same name without one.
    if (names.isEmpty() ||
        std::any_of(names.begin(), names.end(), [&](const QString &n) { return !table.contains(n); }))
        throw ValueError(kept);
    std::set<QString> required;
    for (const QString &n : names) required.insert(table.value(n));
    const QString mapping_folder = QFileInfo(mapping_path).absolutePath();
    candidates << mapping_folder;

    // The search starts at the nearest folder named "dgr", going up from the mapping's own folder:
    // for books/dgr/a/b it is books/dgr. Without such a folder it covers just the mapping's folder
    // and below.
    QString root = mapping_folder;
    for (QDir dir(mapping_folder);;) {
        if (dir.dirName().compare(QLatin1String("dgr"), Qt::CaseInsensitive) == 0) {
            root = dir.absolutePath();
            break;
        }
        if (!dir.cdUp()) break;
    }
    std::vector<std::pair<qint64, QString>> runs; // -modification time, working folder
    QStringList stack{root};
    // These folders are not entered; a working folder is reached through the manifest beside it.
    // Linked folders are skipped as well, which keeps the walk from going in circles.
    static const QStringList skip{"working", "reserve", "done", ".git"};
    while (!stack.isEmpty()) {
        const QString dir = stack.takeLast();
        const QString manifest = QDir(dir).filePath(QStringLiteral("manifest.json"));
        if (const auto m = try_read_object(manifest)) {
            std::set<QString> listed;
            const QJsonObject hashes = m->value(QLatin1String("hashes")).toObject();
            for (auto it = hashes.begin(); it != hashes.end(); ++it) listed.insert(it.value().toString().toLower());
            // A run qualifies only if its manifest lists every required digest. std::includes
            // needs sorted ranges, which the sets provide.
            if (std::includes(listed.begin(), listed.end(), required.begin(), required.end()))
                runs.push_back({-QFileInfo(manifest).lastModified().toMSecsSinceEpoch(),
                                QDir(dir).filePath(QStringLiteral("working"))});
        }
        for (const QFileInfo &sub : QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (sub.isSymLink() || skip.contains(sub.fileName().toLower())) continue;
            stack << sub.filePath();
        }
    }
    // The times are negated, so ascending order puts the newest run first; runs with equal times
    // stay in the order found.
    std::stable_sort(runs.begin(), runs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[time, work] : runs) candidates << work;

    // Resolved paths are compared, so a folder reached by two spellings is tried once, and the
    // folder that already failed is not tried again.
    std::set<QString> tried{resolved_path(folder)};
    // The order decides: folders named in the sidecars, then the mapping's own folder, then the
    // runs. The first that resolves completely is returned, and a failure just leads to the next.
    for (const QString &candidate : candidates) {
        if (!QFileInfo(candidate).isDir() || !tried.insert(resolved_path(candidate)).second) continue;
        try {
            return {resolve_mapping(data, candidate, mapping_path), candidate};
        } catch (const core::ValueError &) {
        } catch (const core::OSError &) {
        }
    }
    throw ValueError(kept + QStringLiteral("\nNo complete matching working copy was found near %1.").arg(mapping_path));
}

} // namespace eklo::book::dgr
