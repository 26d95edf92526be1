#pragma once
// Reading and writing the ZIP container of book packages. Entry names are outside input: only flat
// names of letters, digits, ".", "_" and "-" are read, and each is extracted to a file the reader
// names itself, so no entry can reach outside the extraction folder.
#include <QHash>
#include <QList>
#include <QString>
#include <utility>

namespace eklo::reader {

inline constexpr qint64 MAX_PACKAGE_ENTRY_SIZE = qint64(4) << 30;

// Entry name to extracted file in `folder`. ValueError for a file that is not a ZIP archive, an
// unsafe or repeated entry name, or an entry over MAX_PACKAGE_ENTRY_SIZE.
QHash<QString, QString> extract_package_entries(const QString &archive_path, const QString &folder);

// Writes a ZIP archive of (entry name, file) pairs.
void write_package_archive(const QString &archive_path, const QList<std::pair<QString, QString>> &entries);

bool is_safe_entry_name(const QString &name);

} // namespace eklo::reader
