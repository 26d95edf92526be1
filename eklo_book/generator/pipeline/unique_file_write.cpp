/*
 * Stores bytes under a path in three stages: fill and sync a temporary file in the target folder,
 * give it ordinary read permissions, then rename it over the path. An error thrown before the
 * rename leaves auto-removal on, so the partial file goes when its object is destroyed.
 */
#include "eklo_book/generator/pipeline/unique_file_write.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

namespace eklo::book {

void write_file_through_unique_temp(const QString &path, const QByteArray &data, bool sync_folder_after) {
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw core::OSError(QStringLiteral("Cannot create folder: ") + target.absolutePath());
    QTemporaryFile temp(target.absoluteFilePath() + QStringLiteral(".XXXXXX.tmp"));
    temp.setAutoRemove(true);
    if (!temp.open())
        throw core::OSError(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + temp.errorString());
    // write() may only fill Qt's buffer, so flush() has to hand the bytes to the system before
    // fsync() can force them to disk. A short write counts as a failure too.
    if (temp.write(data) != data.size() || !temp.flush() || ::fsync(temp.handle()) != 0)
        throw core::OSError(QStringLiteral("Cannot write ") + temp.fileName() + QStringLiteral(": ") +
                            temp.errorString());
    // A temporary file is made for its owner alone; the stored file is readable as any other.
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    temp.close();
    if (sync_folder_after) core::commit_temp_file(temp.fileName(), path);
    else core::replace_file(temp.fileName(), path);
    temp.setAutoRemove(false); // renamed: nothing is left to remove
}

void sync_folder(const QString &folder) {
    const QByteArray name = QFile::encodeName(QFileInfo(folder).absoluteFilePath());
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: a folder that cannot be opened is passed over without an error.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace eklo::book
