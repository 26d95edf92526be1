#pragma once
// A file rewritten in place through a temporary file of its own (a unique name beside the target,
// synced), renamed over the target only when complete: two writers of one folder never share a
// temporary file, and a failure leaves the old file.
#include <QByteArray>
#include <QString>

namespace eklo::book {

// OSError when the file cannot be written; missing parent folders are made. Without `sync_folder`
// the rename is left for one sync_folder() call after a batch of files in one folder.
void write_file_through_unique_temp(const QString &path, const QByteArray &data, bool sync_folder = true);
// Syncs the folder's entries, so that the renames into it survive a power loss.
void sync_folder(const QString &folder);

} // namespace eklo::book
