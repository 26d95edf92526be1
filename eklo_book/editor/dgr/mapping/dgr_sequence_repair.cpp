/*
 * Turns a bare name into a path inside one folder and identifies the file there by content hash or
 * by size and time, with no state shared between the functions.
 */
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"

#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace eklo::book::dgr {

const char *const DIRECT_FILES_ONLY = "Repair only supports direct files in the selected DGR folder.";

QString digest(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path)) throw core::FileNotFoundError(QStringLiteral("No such file: %1").arg(path));
        throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData returns false when reading fails midway, so a partial hash is never returned.
    if (!hash.addData(&file)) throw core::OSError(QStringLiteral("Cannot read %1").arg(path));
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<FileStatus> file_status(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    // Seconds and nanoseconds join in one integer: 2 s and 5 ns give 2000000005.
    return FileStatus{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool is_bare_name(const QString &name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))) return false;
    return true;
}

QString child(const QString &folder, const QString &name) {
    if (!is_bare_name(name)) throw core::ValueError(DIRECT_FILES_ONLY);
    const QString path = QDir(folder).filePath(name);
    const QFileInfo info(path);
    // Tested before the path is resolved, since canonicalFilePath follows links and would hide
    // them.
    if (info.isSymLink()) throw core::ValueError(DIRECT_FILES_ONLY);
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString root_abs = root.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : root;
    // Only an existing file has a canonical path; a missing one is placed under the resolved root
    // by name. Both sides of the comparison below are thus resolved, even when the folder itself
    // is reached through a link.
    const QString resolved = info.exists() ? info.canonicalFilePath()
                                           : QDir::cleanPath(QDir(root_abs).absoluteFilePath(name));
    if (QFileInfo(resolved).absolutePath() != root_abs) throw core::ValueError(DIRECT_FILES_ONLY);
    return path;
}

} // namespace eklo::book::dgr
