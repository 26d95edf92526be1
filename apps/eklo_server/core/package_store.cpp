/*
 * Finds book packages in one folder by file name and supplies their size and SHA-256. path_of does
 * the lookup for has_package and info; info keeps digests in digests_ by path and computes one
 * again when the size or modification time differs.
 */
#include "apps/eklo_server/core/package_store.h"

#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace eklo::server {

PackageStore::PackageStore(QString dir) : dir_(std::move(dir)) {}

QString PackageStore::file_name(qint64 book_id) { return QStringLiteral("Eklo_Book_%1.eklo-book").arg(book_id); }

std::optional<QString> PackageStore::path_of(qint64 book_id) const {
    // An empty path would make QDir stand for the current directory.
    if (dir_.isEmpty()) return std::nullopt;
    const QDir dir(dir_);
    // When both names exist, the Eklo_Book_ one wins.
    for (const QString &name : {file_name(book_id), QStringLiteral("%1.eklo-book").arg(book_id)}) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isFile()) return path;
    }
    return std::nullopt;
}

bool PackageStore::has_package(qint64 book_id) const { return path_of(book_id).has_value(); }

std::set<qint64> PackageStore::book_ids() const {
    std::set<qint64> out;
    if (dir_.isEmpty()) return out;
    // Ids have 1 to 15 digits without a leading zero, so toLongLong cannot overflow; a book
    // present under both names enters the set once.
    static const QRegularExpression pattern(QStringLiteral("^(?:Eklo_Book_)?([1-9][0-9]{0,14})\\.eklo-book$"));
    for (const QString &name : QDir(dir_).entryList({QStringLiteral("*.eklo-book")}, QDir::Files)) {
        const auto m = pattern.match(name);
        if (m.hasMatch()) out.insert(m.captured(1).toLongLong());
    }
    return out;
}

std::optional<PackageInfo> PackageStore::info(qint64 book_id) {
    const auto path = path_of(book_id);
    if (!path) return std::nullopt;
    const QFileInfo fi(*path);
    {
        // The lock covers only the lookup; hashing runs without it, so a large package holds up no
        // other caller. Two threads may hash the same file at once, and the later insert replaces
        // the earlier.
        std::lock_guard lock(mutex_);
        const auto it = digests_.constFind(*path);
        if (it != digests_.constEnd() && it->size == fi.size() && it->modified == fi.lastModified())
            return PackageInfo{book_id, *path, it->size, it->sha256};
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) throw core::OSError(QStringLiteral("Cannot read the package ") + *path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) throw core::OSError(QStringLiteral("Cannot read the package ") + *path);
    const QString digest = QString::fromLatin1(hash.result().toHex());
    std::lock_guard lock(mutex_);
    digests_.insert(*path, Cached{fi.size(), fi.lastModified(), digest});
    return PackageInfo{book_id, *path, fi.size(), digest};
}

} // namespace eklo::server
