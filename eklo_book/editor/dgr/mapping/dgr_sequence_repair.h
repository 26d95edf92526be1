#pragma once
// File identity of DGR sources: the frame slot of a record, the content digest of a file, and the
// one accepted way from a bare file name to a file of a DGR folder.
#include <QString>
#include <optional>
#include <utility>

namespace eklo::book::dgr {

// (page, position); ordering slots is book order.
using Slot = std::pair<int, int>;

template <typename Record>
Slot slot(const Record &record) {
    return {record.page, record.position};
}

// Lowercase hex SHA-256 of the file's whole content; read errors raise OSError.
QString digest(const QString &path);

// folder/name for a direct, non-link file of `folder` (the file need not exist); anything else
// (a folder part, "..", an absolute name, a symbolic link, a name resolving elsewhere) raises
// ValueError "Repair only supports direct files in the selected DGR folder."
QString child(const QString &folder, const QString &name);

// True when `name` is a bare file name (no folder part, not "." or "..", not empty).
bool is_bare_name(const QString &name);

struct FileStatus {
    qint64 size = 0;
    qint64 mtime_ns = 0;
};
// Size and modification time in nanoseconds of a file (links followed), or nothing.
std::optional<FileStatus> file_status(const QString &path);

extern const char *const DIRECT_FILES_ONLY;

} // namespace eklo::book::dgr
