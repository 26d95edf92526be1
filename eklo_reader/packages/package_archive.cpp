/*
 * Reads and writes the flat ZIP container through libarchive. Both readers open the file with
 * open_archive and step through it with next_entry, which checks a file entry's name before the
 * caller sees it. read_package_index walks the archive and keeps only the names and one entry in
 * memory; extract_package_entries makes its own pass and streams the wanted entries to disk. Bad
 * input ends in a ValueError and a failed write in an OSError, with the archive handles freed by
 * their unique_ptr either way.
 */
#include "eklo_reader/packages/package_archive.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace eklo::reader {

namespace {

struct ReadDeleter {
    void operator()(archive *a) const { archive_read_free(a); }
};
// archive_write_free also closes an archive that is still open, but a deleter cannot report an
// error from that, so the writer closes explicitly on its normal path.
struct WriteDeleter {
    void operator()(archive *a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};

// Refusals of an archive being read get their opening words here; the tests check that prefix.
QString invalid(const QString &reason) { return "Not a valid book package: " + reason; }

} // namespace

// A slash or backslash matches nowhere in the pattern, and the first character cannot be a dot, so
// ".hidden" is refused. "a..b" passes the pattern and is caught by the second test.
bool is_safe_entry_name(const QString &name) {
    static const QRegularExpression pattern("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}$");
    return pattern.match(name).hasMatch() && !name.contains("..");
}

namespace {

using ReadArchive = std::unique_ptr<archive, ReadDeleter>;

ReadArchive open_archive(const QString &archive_path) {
    ReadArchive a(archive_read_new());
    // ZIP is the one format enabled, so a tar file is refused too. That may show only when the
    // first header is read, which is why next_entry gives the same message while index is 0.
    archive_read_support_format_zip(a.get());
    const QByteArray path = QFile::encodeName(archive_path);
    if (archive_read_open_filename(a.get(), path.constData(), 65536) != ARCHIVE_OK)
        throw core::ValueError(invalid(QFileInfo(archive_path).fileName() + " is not a ZIP archive"));
    return a;
}

// The next regular entry's name (checked), or nothing at the end of the archive.
std::optional<QString> next_entry(archive *a, const QString &archive_path, int &index, archive_entry *&entry) {
    while (true) {
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF) return std::nullopt;
        // A warning still leaves a usable header, so it is accepted.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            throw core::ValueError(invalid(
                index == 0 ? QFileInfo(archive_path).fileName() + " is not a ZIP archive"
                           : QString("the archive is damaged (%1)").arg(QString::fromUtf8(archive_error_string(a)))));
        // Directories are counted as well, before any check, so a count of 0 at the end means the
        // archive held no entry at all.
        ++index;
        const char *raw = archive_entry_pathname_utf8(entry);
        // The raw name is the fallback when it cannot be given as UTF-8. No name at all becomes an
        // empty one, which the name check refuses.
        if (!raw) raw = archive_entry_pathname(entry);
        const QString name = QString::fromUtf8(raw ? raw : "");
        // Directories are passed over before the name check: "images/" alone does no harm, but a
        // file "images/a.png" is refused for its slash.
        if (archive_entry_filetype(entry) == AE_IFDIR) continue;
        // Symbolic links and other special entries are refused whatever their name.
        if (archive_entry_filetype(entry) != AE_IFREG || !is_safe_entry_name(name))
            throw core::ValueError(invalid("unsafe entry name " + name));
        return name;
    }
}

} // namespace

PackageIndex read_package_index(const QString &archive_path, const QString &inline_name, qint64 max_inline_bytes) {
    ReadArchive a = open_archive(archive_path);
    PackageIndex index;
    archive_entry *entry = nullptr;
    int count = 0;
    while (const auto name = next_entry(a.get(), archive_path, count, entry)) {
        if (index.names.contains(*name)) throw core::ValueError(invalid("the entry " + *name + " occurs twice"));
        index.names << *name;
        if (*name != inline_name) {
            if (archive_read_data_skip(a.get()) != ARCHIVE_OK)
                throw core::ValueError(invalid("the entry " + *name + " cannot be read (" +
                                               QString::fromUtf8(archive_error_string(a.get())) + ")"));
            continue;
        }
        // A ZIP entry may come without a size in its header, so this is only an early exit; the
        // loop below counts the bytes really read.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > max_inline_bytes)
            throw core::ValueError(invalid("the entry " + *name + " is too large"));
        QByteArray bytes;
        char buffer[65536];
        while (true) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0)
                throw core::ValueError(invalid("the entry " + *name + " cannot be read (" +
                                               QString::fromUtf8(archive_error_string(a.get())) + ")"));
            // Checked before appending, so the buffer never grows past max_inline_bytes.
            if (bytes.size() + n > max_inline_bytes)
                throw core::ValueError(invalid("the entry " + *name + " is too large"));
            bytes.append(buffer, n);
        }
        // Set for an empty entry too, so a caller can tell an empty entry from one that is absent.
        index.inline_entry = bytes;
    }
    if (count == 0) throw core::ValueError(invalid(QFileInfo(archive_path).fileName() + " is not a ZIP archive"));
    return index;
}

// Nothing is removed here on a throw: files already written stay in the folder, which the caller
// owns.
QHash<QString, QString> extract_package_entries(const QString &archive_path, const QString &folder,
                                                const QHash<QString, qint64> &caps, qint64 max_total) {
    ReadArchive a = open_archive(archive_path);
    QHash<QString, QString> files;
    archive_entry *entry = nullptr;
    int index = 0;
    qint64 total = 0;
    const auto too_large = [](const QString &name) {
        return core::ValueError(invalid("the entry " + name + " is too large"));
    };
    const auto over_total = [max_total] {
        return core::ValueError(invalid(QStringLiteral("the package holds more than %1 bytes").arg(max_total)));
    };
    while (const auto name = next_entry(a.get(), archive_path, index, entry)) {
        if (files.contains(*name)) throw core::ValueError(invalid("the entry " + *name + " occurs twice"));
        if (!caps.contains(*name)) {
            archive_read_data_skip(a.get());
            continue;
        }
        // The caller's cap can only lower the fixed limit: a cap of 5 GiB still stops at 4 GiB.
        const qint64 cap = std::min(caps.value(*name), MAX_PACKAGE_ENTRY_SIZE);
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > cap) throw too_large(*name);
        // Subtracting avoids an overflow that adding a huge declared size could cause. With
        // max_total 1000 and 700 bytes written, a declared 400 is over the 300 left.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > max_total - total) throw over_total();
        // The number counts all headers from 1, so it is unique but may have gaps: with the
        // manifest first, the second entry becomes entry_2.bin.
        const QString out_path = QDir(folder).filePath(QStringLiteral("entry_%1.bin").arg(index));
        QFile out(out_path);
        if (!out.open(QIODevice::WriteOnly)) throw core::OSError("Cannot write " + out_path);
        qint64 written = 0;
        char buffer[65536];
        while (true) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0)
                throw core::ValueError(invalid("the entry " + *name + " cannot be read (" +
                                               QString::fromUtf8(archive_error_string(a.get())) + ")"));
            written += n;
            total += n;
            // Both limits are tested before the write, so no byte beyond them reaches the disk,
            // whatever size the header declared.
            if (written > cap) throw too_large(*name);
            if (total > max_total) throw over_total();
            if (out.write(buffer, n) != n) throw core::OSError("Cannot write " + out_path);
        }
        out.close();
        files.insert(*name, out_path);
    }
    if (index == 0) throw core::ValueError(invalid(QFileInfo(archive_path).fileName() + " is not a ZIP archive"));
    return files;
}

void write_package_archive(const QString &archive_path, const QList<std::pair<QString, QString>> &entries) {
    std::unique_ptr<archive, WriteDeleter> a(archive_write_new());
    archive_write_set_format_zip(a.get());
    const QByteArray path = QFile::encodeName(archive_path);
    if (archive_write_open_filename(a.get(), path.constData()) != ARCHIVE_OK)
        throw core::OSError("Cannot write " + archive_path + ": " + QString::fromUtf8(archive_error_string(a.get())));
    for (const auto &[name, file_path] : entries) {
        // The same rule as for reading, so a name that the readers would refuse is not written.
        if (!is_safe_entry_name(name)) throw core::ValueError("Unsafe entry name " + name);
        QFile in(file_path);
        if (!in.open(QIODevice::ReadOnly)) throw core::OSError("Cannot read " + file_path);
        std::unique_ptr<archive_entry, EntryDeleter> e(archive_entry_new());
        const QByteArray entry_name = name.toUtf8();
        archive_entry_set_pathname(e.get(), entry_name.constData());
        // The header goes out before the data, so the size has to be known here.
        archive_entry_set_size(e.get(), in.size());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK)
            throw core::OSError("Cannot write " + archive_path + ": " +
                                QString::fromUtf8(archive_error_string(a.get())));
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(65536);
            if (archive_write_data(a.get(), chunk.constData(), static_cast<size_t>(chunk.size())) != chunk.size())
                throw core::OSError("Cannot write " + archive_path + ": " +
                                    QString::fromUtf8(archive_error_string(a.get())));
        }
    }
    // Closing writes the ZIP's central directory, without which the file is incomplete; a disk
    // that fills up at this point is reported only through this result.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        throw core::OSError("Cannot write " + archive_path + ": " + QString::fromUtf8(archive_error_string(a.get())));
}

} // namespace eklo::reader
