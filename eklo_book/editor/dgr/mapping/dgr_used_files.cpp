/*
 * Moves the used files of a run into Done/<run name> and brings them back, with done.json in the
 * run folder as the record of both. archive_used checks everything, writes the journal as
 * "prepared", moves the files and then marks it "moved"; restore_used reverses this and marks it
 * "restored". Both rely on original_paths, which finds each recorded file in one of the two
 * folders and verifies its digest.
 */
#include "eklo_book/editor/dgr/mapping/dgr_used_files.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <algorithm>

namespace eklo::book::dgr {

using core::ValueError;

namespace {

// `folder` is the original DGR folder, and `hashes` maps each recorded file name to its digest.
// `state` is "prepared", "moved" or "restored".
struct Journal {
    QString folder;
    QMap<QString, QString> hashes;
    QString state;
};

QString journal_path(const QString &run) { return QDir(run).filePath(QStringLiteral("done.json")); }

// No journal is a normal result, meaning that nothing was recorded for the run; a journal that is
// not a JSON object is an error.
std::optional<Journal> read_journal(const QString &run) {
    const QString path = journal_path(run);
    if (!QFileInfo::exists(path)) return std::nullopt;
    const QJsonValue value = read_json(path, QStringLiteral("Done journal"));
    if (!value.isObject()) throw ValueError(QStringLiteral("Done journal is not valid JSON: %1").arg(path));
    const QJsonObject o = value.toObject();
    Journal j;
    j.folder = o.value(QLatin1String("folder")).toString();
    j.state = o.value(QLatin1String("state")).toString();
    const QJsonObject hashes = o.value(QLatin1String("hashes")).toObject();
    for (auto it = hashes.begin(); it != hashes.end(); ++it) j.hashes.insert(it.key(), it.value().toString());
    return j;
}

void write_journal(const QString &run, const Journal &j) {
    QJsonObject hashes;
    for (auto it = j.hashes.begin(); it != j.hashes.end(); ++it) hashes.insert(it.key(), it.value());
    const OrderedMembers members{
        {QStringLiteral("folder"), j.folder}, {QStringLiteral("hashes"), hashes}, {QStringLiteral("state"), j.state}};
    write_replacing(journal_path(run), QDir(run).filePath(QStringLiteral("done.tmp")),
                    ordered_json(members, true) + '\n');
}

// The Done folder of the run, after the location checks.
QString checked_done(const QString &run, const QString &journal_folder) {
    const QString d = resolved_path(journal_folder);
    // The run must lie directly in the review folder of the folder named by the journal, so a
    // journal that belongs to another folder cannot direct moves there.
    if (resolved_path(QFileInfo(resolved_path(run)).absolutePath()) !=
        resolved_path(QDir(d).filePath(QStringLiteral("_sequence_review"))))
        throw ValueError("Unexpected Done journal location.");
    const QString done_root = QDir(d).filePath(QStringLiteral("Done"));
    if (QFileInfo(done_root).isSymLink()) throw ValueError("Done must be inside the original DGR folder.");
    const QString done = QDir(done_root).filePath(QFileInfo(run).fileName());
    // A folder that does not exist yet is accepted, since archive_used creates it. An existing one
    // must resolve to its own path, so no link leads elsewhere.
    if (QFileInfo::exists(done) && resolved_path(done) != QDir::cleanPath(done))
        throw ValueError("Done must be inside the original DGR folder.");
    return done;
}

void move_file(const QString &from, const QString &to) {
    if (QFileInfo::exists(to)) throw core::FileExistsError(QStringLiteral("File already exists: %1").arg(to));
    if (!QFile::rename(from, to)) throw core::OSError(QStringLiteral("Cannot move %1 to %2").arg(from, to));
}

} // namespace

std::optional<QMap<QString, QString>> original_paths(const QString &run, const QMap<QString, QString> &hashes) {
    const auto journal = read_journal(run);
    if (!journal) return std::nullopt;
    const QString done = checked_done(run, journal->folder);
    const QString d = resolved_path(journal->folder);
    QMap<QString, QString> out;
    for (auto it = journal->hashes.begin(); it != journal->hashes.end(); ++it) {
        const QString &name = it.key();
        // The journal and the caller's manifest must agree on the digest before any path is handed
        // out.
        if (hashes.value(name) != it.value()) throw ValueError("Done journal does not match the source manifest.");
        const QString in_d = child(d, name);
        const QString in_done = child(done, name);
        const bool a = QFileInfo(in_d).isFile(), b = QFileInfo(in_done).isFile();
        // Equal flags mean that the file is in neither folder or in both. Exactly one place is
        // required, whichever it is, so a half-finished move can still be resolved.
        if (a == b)
            throw ValueError(
                QStringLiteral("Cannot restore Done file: missing file or filename conflict: %1").arg(name));
        const QString path = a ? in_d : in_done;
        if (digest(path) != it.value()) throw ValueError(QStringLiteral("Done/original file changed: %1").arg(name));
        out.insert(name, path);
    }
    return out;
}

int archive_used(const UsedRun &run) {
    const auto previous = read_journal(run.run);
    // Called for its checks alone: it throws if a file recorded earlier is lost, duplicated or
    // changed.
    if (previous) original_paths(run.run, run.hashes);
    QMap<QString, QString> retained;
    // Only a finished move counts as done. Files from a "prepared" or "restored" journal are
    // considered again as candidates.
    if (previous && previous->state == QLatin1String("moved")) retained = previous->hashes;
    const std::set<Slot> frames(run.frames.begin(), run.frames.end());
    QStringList candidates;
    for (const auto &[key, at] : run.confirmed) {
        if (frames.count(at) && !run.reused.count(key) && !retained.contains(key)) candidates << key;
    }
    if (candidates.isEmpty()) return 0;
    Journal next{QFileInfo(run.folder).absoluteFilePath(), retained, QStringLiteral("prepared")};
    // The new journal covers old and new files together: with a retained and b as candidate, it
    // lists both.
    for (const QString &key : candidates) next.hashes.insert(key, run.hashes.value(key));
    const QString done = checked_done(run.run, next.folder);
    // All candidates are checked before the first move, so a changed file or a taken name stops
    // the call with nothing moved.
    for (const QString &name : candidates) {
        const QString path = child(run.folder, name);
        if (!QFileInfo(path).isFile() || digest(path) != run.hashes.value(name))
            throw ValueError(QStringLiteral("Original DGR changed before moving to Done: %1").arg(name));
        if (QFileInfo::exists(child(done, name)) || QFileInfo(child(done, name)).isSymLink())
            throw ValueError(QStringLiteral("Done file already exists: %1").arg(name));
    }
    QStringList moved;
    try {
        if (!QDir().mkpath(done)) throw core::OSError(QStringLiteral("Cannot create %1").arg(done));
        // Written before the first move, so an interrupted run leaves a record of every file that
        // may have moved.
        write_journal(run.run, next);
        for (const QString &name : candidates) {
            move_file(child(run.folder, name), child(done, name));
            moved << name;
        }
        next.state = QStringLiteral("moved");
        write_journal(run.run, next);
    } catch (...) {
        // Files go back first, then the journal: the previous one if there was one, otherwise the
        // new one marked "restored".
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            QFile::rename(child(done, *it), child(run.folder, *it));
        // A core::Error while writing the journal is swallowed so that the original failure is the
        // one rethrown.
        try {
            if (previous) {
                write_journal(run.run, *previous);
            } else {
                next.state = QStringLiteral("restored");
                write_journal(run.run, next);
            }
        } catch (const core::Error &) {
        }
        throw;
    }
    // Counts the files moved by this call, not those retained from earlier ones.
    return int(moved.size());
}

void restore_used(const QString &run) {
    const auto journal = read_journal(run);
    if (!journal) return;
    // The journal's own hashes are passed in, so the manifest comparison has no effect here, while
    // the location and digest checks still apply.
    const auto paths = original_paths(run, journal->hashes);
    const QString done = checked_done(run, journal->folder);
    const QString d = resolved_path(journal->folder);
    QStringList moved;
    try {
        for (auto it = paths->begin(); it != paths->end(); ++it) {
            // Files already in the original folder are skipped, so a repeated call moves nothing.
            if (it.value() != child(done, it.key())) continue;
            move_file(it.value(), child(d, it.key()));
            moved << it.key();
        }
        Journal restored = *journal;
        restored.state = QStringLiteral("restored");
        write_journal(run, restored);
    } catch (...) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) QFile::rename(child(d, *it), child(done, *it));
        throw;
    }
}

} // namespace eklo::book::dgr
