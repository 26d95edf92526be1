/*
 * Keeps a JSON registry inside a workflow folder that ties selected DGR files to a group and a
 * number. Reading skips entries that are malformed or whose file is gone. A damaged registry
 * counts as empty for listing and grouping, but stops an addition. Adding a file parses the
 * source, settles on a name, copies the bytes if needed and rewrites the registry last, so a
 * failure there can still undo the copy.
 */
#include "eklo_book/editor/dgr/mapping/dgr_external_files.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_problems/ingest/dgr/dgr_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace eklo::book::dgr {

namespace {

QString registry_path(const QString &folder) { return QDir(folder).filePath(QLatin1String(REGISTRY)); }

std::vector<SelectedFile> read_members(const QString &folder) {
    std::vector<SelectedFile> out;
    const QString path = registry_path(folder);
    if (!QFileInfo::exists(path)) return out;
    QJsonValue value;
    // Rethrown as ValueError because that is the type records catches.
    try {
        value = read_json(path, QStringLiteral("DGR file registry"));
    } catch (const core::Error &e) {
        // The damaged file stays as it is; add_file refuses to write over it.
        throw core::ValueError(e.message());
    }
    if (!value.isObject()) throw core::ValueError(QStringLiteral("DGR file registry is not valid JSON: %1").arg(path));
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString &name = it.key();
        // Each entry is judged on its own, so a bad one does not hide the rest.
        if (!is_bare_name(name) || !it.value().isObject()) continue;
        const QFileInfo info(QDir(folder).filePath(name));
        // isFile follows links, so a link to a regular file needs the separate test to be refused.
        if (!info.isFile() || info.isSymLink()) continue;
        const QJsonObject o = it.value().toObject();
        const auto group = whole_number(o.value(QLatin1String("group")));
        const auto number = whole_number(o.value(QLatin1String("number")));
        if (!group || !number) continue;
        out.push_back({name, *group, *number, o.value(QLatin1String("original")).toString()});
    }
    return out;
}

} // namespace

std::vector<SelectedFile> records(const QString &folder) {
    try {
        return read_members(folder);
    } catch (const core::ValueError &e) {
        core::get_logger(QStringLiteral("eklo.book.dgr"))
            .warning(QStringLiteral("Ignoring the DGR file registry: %1").arg(e.message()));
        return {};
    }
}

// A registered file is taken out of every group before it is added, so it ends up in one group,
// once. If a.dgr is registered as group 2, number 5 and was found in group 1 as number 3, it
// leaves group 1 and is appended to group 2 as number 5. The lists are not sorted again
// afterwards.
SourceGroups include_selected(const QString &folder, SourceGroups &groups) {
    for (const SelectedFile &file : records(folder)) {
        const QString path = QDir(folder).filePath(file.name);
        for (auto &members : groups) {
            members.removeIf(
                [&](const std::pair<qint64, QString> &m) { return QFileInfo(m.second).fileName() == file.name; });
        }
        groups[file.group].append({file.number, path});
    }
    // Removing members can leave empty lists in the caller's groups; they stay there and are left
    // out of the result.
    SourceGroups out;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        if (!it.value().isEmpty()) out.insert(it.key(), it.value());
    }
    return out;
}

QString add_file(const QString &folder_in, const QString &source_in, qint64 group, qint64 number,
                 const QStringList &occupied) {
    const QString folder = QFileInfo(folder_in).absoluteFilePath();
    const QFileInfo source_info(source_in);
    // The canonical path is empty for a file that does not exist, hence the fallback. Resolving
    // links here lets taken recognise the source by comparing paths.
    const QString source = source_info.canonicalFilePath().isEmpty() ? source_info.absoluteFilePath()
                                                                     : source_info.canonicalFilePath();
    // The parsed result is dropped; the call stands here so that an exception from it ends the
    // addition before the folder is touched.
    problems::dgr::read(source);
    if (!QFileInfo(folder).isDir()) throw core::ValueError("The workflow DGR folder no longer exists.");
    // Read first, so a damaged registry stops the call before anything is copied.
    const std::vector<SelectedFile> members = read_members(folder);
    // Members that do not resolve (their file is gone) are ignored, but kept in the file.
    QJsonObject unresolved;
    if (const auto raw = try_read_object(registry_path(folder))) unresolved = *raw;
    // What remains are the entries read_members skipped, malformed ones included, and they are
    // written back below.
    for (const SelectedFile &m : members) unresolved.remove(m.name);

    const QString stem = source_info.completeBaseName();
    const QString suffix = source_info.suffix().isEmpty() ? QString() : QLatin1Char('.') + source_info.suffix();
    QString name = source_info.fileName();
    // A dangling link counts as taken although exists() is false for it. A file that is the source
    // itself does not, unless the caller lists its name as occupied, so a file already in the
    // folder can be registered without a copy.
    const auto taken = [&](const QString &candidate) {
        const QString path = child(folder, candidate);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return false;
        return QFileInfo(path).canonicalFilePath() != source || occupied.contains(candidate);
    };
    // If game.dgr is taken, game__selected_2.dgr is tried next, then game__selected_3.dgr.
    for (int n = 2; taken(name); ++n) name = QStringLiteral("%1__selected_%2%3").arg(stem).arg(n).arg(suffix);
    const QString target = child(folder, name);
    bool copied = false;
    // A target that exists at this point is the source itself, so there is nothing to copy.
    if (!QFileInfo::exists(target)) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) throw core::OSError(QStringLiteral("Cannot read %1").arg(source));
        const QByteArray bytes = in.readAll();
        QFile out(target);
        // NewOnly makes the open fail if the name has been created since the check, instead of
        // overwriting that file.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw core::FileExistsError(QStringLiteral("Cannot create %1").arg(target));
        // Set only once the file has been created here, so the cleanup below cannot delete one
        // that was there before.
        copied = true;
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            out.close();
            QFile::remove(target);
            throw core::OSError(QStringLiteral("Cannot write %1").arg(target));
        }
    }
    try {
        OrderedMembers text;
        for (const SelectedFile &m : members) {
            // The old entry under this name is dropped here and among the unresolved ones, so the
            // new one appended last is its sole record.
            if (m.name == name) continue;
            text.emplace_back(m.name, QJsonObject{{QStringLiteral("group"), m.group},
                                                  {QStringLiteral("number"), m.number},
                                                  {QStringLiteral("original"), m.original}});
        }
        for (auto it = unresolved.begin(); it != unresolved.end(); ++it) {
            if (it.key() != name) text.emplace_back(it.key(), it.value());
        }
        text.emplace_back(name, QJsonObject{{QStringLiteral("group"), group},
                                            {QStringLiteral("number"), number},
                                            {QStringLiteral("original"), source}});
        const QString path = registry_path(folder);
        write_replacing(path, path + QStringLiteral(".tmp"), ordered_json(text, true) + '\n');
    } catch (...) {
        if (copied) QFile::remove(target);
        throw;
    }
    return target;
}

} // namespace eklo::book::dgr
