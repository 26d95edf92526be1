/*
 * Writes the content to a temporary file beside the target, syncs it to disk and only then passes
 * it to commit_temp_file, so a failed write or sync leaves the target untouched and removes the
 * temporary.
 */
#include "eklo_core/private_file.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eklo::core {

void write_private_file(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray temp = QFile::encodeName(path + ".tmp");
    ::unlink(temp.constData()); // a stale temporary may carry wider rights
    // With O_EXCL the open fails if the name exists again after the unlink, so neither a link nor
    // a file with other rights is written through.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) throw OSError("Cannot write " + path);
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.constData());
            throw OSError("Cannot write " + path);
        }
        done += n;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) {
        ::unlink(temp.constData());
        throw OSError("Cannot write " + path);
    }
    commit_temp_file(QFile::decodeName(temp), path);
}

} // namespace eklo::core
