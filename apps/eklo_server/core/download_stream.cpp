/*
 * Sends stored bytes in pieces from one of two sources: a regular file read through a descriptor,
 * or a SQLite blob read incrementally. An open function acquires the source and hands it to a
 * stream object, which owns it and closes it when the last shared_ptr goes. The length is fixed at
 * opening and each read moves a position forward, so a stream is read once, front to back. A read
 * gives the byte count, 0 at the end or -1 on failure.
 */
#include "apps/eklo_server/core/download_stream.h"

#include "eklo_core/errors.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eklo::server {

namespace {

class FileStream : public DownloadStream {
public:
    FileStream(int fd, qint64 size) : fd_(fd), size_(size) {}
    ~FileStream() override { ::close(fd_); }
    FileStream(const FileStream &) = delete;
    FileStream &operator=(const FileStream &) = delete;

    qint64 size() const override { return size_; }
    // A signal can interrupt the call before any byte is read, so EINTR is retried instead of
    // ending the download as an error.
    qint64 read(char *buffer, qint64 max) override {
        while (true) {
            const ssize_t n = ::read(fd_, buffer, size_t(max));
            if (n >= 0) return n;
            if (errno != EINTR) return -1;
        }
    }

private:
    int fd_;
    qint64 size_;
};

class SqliteBlobStream : public DownloadStream {
public:
    SqliteBlobStream(sqlite3 *db, sqlite3_blob *blob) : db_(db), blob_(blob), size_(sqlite3_blob_bytes(blob)) {}
    // The blob handle goes first: sqlite3_close refuses a connection that still has an open blob
    // and would leave it open.
    ~SqliteBlobStream() override {
        sqlite3_blob_close(blob_);
        sqlite3_close(db_);
    }
    SqliteBlobStream(const SqliteBlobStream &) = delete;
    SqliteBlobStream &operator=(const SqliteBlobStream &) = delete;

    qint64 size() const override { return size_; }
    qint64 read(char *buffer, qint64 max) override {
        // sqlite3_blob_read fails when asked to read past the end, so the request is cut to what
        // is left: with 100 bytes in all and 90 read, a max of 64 becomes 10.
        const int n = int(std::min<qint64>(max, size_ - offset_));
        if (n <= 0) return 0;
        if (sqlite3_blob_read(blob_, buffer, n, int(offset_)) != SQLITE_OK) return -1;
        offset_ += n;
        return n;
    }

private:
    sqlite3 *db_;
    sqlite3_blob *blob_;
    qint64 size_;
    qint64 offset_ = 0;
};

} // namespace

std::shared_ptr<DownloadStream> open_file_stream(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<FileStream>(fd, qint64(info.st_size));
}

std::shared_ptr<DownloadStream> open_sqlite_blob_stream(const QString &path, const QString &table,
                                                        const QString &column, qint64 rowid) {
    sqlite3 *db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // The message is taken before the close, since it belongs to the connection. A failed open can
    // still leave a handle to close, and closing null does nothing.
    const auto failure = [&](const QString &what) {
        const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return core::DatabaseError(what + QStringLiteral(": ") + detail);
    };
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
        throw failure(QStringLiteral("Cannot open ") + path);
    // One stream reads each page once, in order: a page cache or lookaside would only hold memory
    // for every reader at once.
    sqlite3_db_config(db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 0, 0);
    sqlite3_busy_timeout(db, 5000);
    // A negative cache_size counts KiB instead of pages, so this caps the cache near 64 KiB.
    sqlite3_exec(db, "PRAGMA cache_size = -64", nullptr, nullptr, nullptr);
    sqlite3_blob *blob = nullptr;
    const QByteArray t = table.toUtf8();
    const QByteArray c = column.toUtf8();
    if (sqlite3_blob_open(db, "main", t.constData(), c.constData(), rowid, 0, &blob) != SQLITE_OK)
        throw failure(QStringLiteral("Cannot read %1.%2 of row %3").arg(table, column).arg(rowid));
    return std::make_shared<SqliteBlobStream>(db, blob);
}

} // namespace eklo::server
