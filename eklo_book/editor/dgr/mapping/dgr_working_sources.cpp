/*
 * Offers the files a run has set aside as sources of its working folder, after checking them
 * against the run's manifest. source_path looks in the folder itself first and falls back on
 * reserve_sources, which lists nothing unless is_working_folder accepts the folder. One missing or
 * changed reserve file throws, and so fails the whole listing and not just that file.
 */
#include "eklo_book/editor/dgr/mapping/dgr_working_sources.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace eklo::book::dgr {

bool is_working_folder(const QString &folder) {
    const QFileInfo info(folder);
    return info.fileName() == QLatin1String("working") &&
           QFileInfo(QDir(info.absolutePath()).filePath(QStringLiteral("manifest.json"))).isFile();
}

QStringList reserve_sources(const QString &folder) {
    if (!is_working_folder(folder)) return {};
    const QString run = QFileInfo(folder).absolutePath();
    const QJsonValue manifest = read_json(QDir(run).filePath(QStringLiteral("manifest.json")),
                                          QStringLiteral("Run manifest"));
    if (!manifest.isObject()) throw core::ValueError(QStringLiteral("Run manifest is not valid JSON: %1").arg(run));
    const QString reserve = QDir(run).filePath(QStringLiteral("reserve"));
    // A linked folder could lead outside the run, so it is refused before an entry is read.
    if (QFileInfo(reserve).isSymLink()) throw core::ValueError("Reserve folder must not be a symbolic link.");
    const QJsonObject hashes = manifest.toObject().value(QLatin1String("hashes")).toObject();
    QStringList out;
    for (const QJsonValue &item : manifest.toObject().value(QLatin1String("excluded")).toArray()) {
        const QJsonObject entry = item.toObject();
        const QString filename = entry.value(QLatin1String("filename")).toString();
        const QString path = child(reserve, filename);
        if (!QFileInfo(path).isFile())
            throw core::ValueError(QStringLiteral("Reserve DGR is missing: %1").arg(filename));
        // Hashes are filed under the entry's original name, not its name in the reserve. An entry
        // without a recorded hash is refused as changed.
        const QString expected = hashes.value(entry.value(QLatin1String("original")).toString()).toString();
        if (expected.isEmpty() || digest(path) != expected)
            throw core::ValueError(QStringLiteral("Reserve DGR changed: %1").arg(filename));
        // A file that is back in the working folder is still verified, but not offered a second
        // time.
        if (!QFileInfo::exists(QDir(folder).filePath(filename))) out << path;
    }
    return out;
}

QString source_path(const QString &folder, const QString &name) {
    const QString path = child(folder, name);
    if (QFileInfo(path).isFile()) return path;
    for (const QString &reserve : reserve_sources(folder)) {
        if (QFileInfo(reserve).fileName() == name) return reserve;
    }
    return path;
}

} // namespace eklo::book::dgr
