#pragma once
// Reading and writing the ZIP container of book packages. Entry names are outside input: only flat
// names of letters, digits, ".", "_" and "-" are read, and each is extracted to a file the reader
// names itself, so no entry can reach outside the extraction folder.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace eklo::reader {

inline constexpr qint64 MAX_PACKAGE_ENTRY_SIZE = qint64(4) << 30;

// The entries of an archive, read without extracting any, and the bytes of one of them.
struct PackageIndex {
    QStringList names; // in archive order
    std::optional<QByteArray> inline_entry;
};

// ValueError for a file that is not a ZIP archive, an unsafe or repeated entry name, or an
// `inline_name` entry over `max_inline_bytes`.
PackageIndex read_package_index(const QString &archive_path, const QString &inline_name, qint64 max_inline_bytes);

// Extracts the entries named in `caps` (name to the most bytes it may hold) into `folder`, each to
// a file the reader names itself, and gives entry name to file. Other entries are skipped
// unread. ValueError for a file that is not a ZIP archive, an entry over its cap, or the entries
// together over `max_total` bytes; both are checked while writing.
QHash<QString, QString> extract_package_entries(const QString &archive_path, const QString &folder,
                                                const QHash<QString, qint64> &caps, qint64 max_total);

// Writes a ZIP archive of (entry name, file) pairs.
void write_package_archive(const QString &archive_path, const QList<std::pair<QString, QString>> &entries);

bool is_safe_entry_name(const QString &name);

} // namespace eklo::reader
