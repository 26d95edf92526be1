#pragma once
// Download streams over the places the server keeps bytes: a file on disk and a blob of a SQLite
// file, each read in pieces.
#include "apps/eklo_server/core/api_types.h"

#include <QString>
#include <memory>

namespace eklo::server {

// The file as it is now (a later rename or replacement does not change what is sent); null when
// it cannot be opened.
std::shared_ptr<DownloadStream> open_file_stream(const QString &path);

// The blob in `column` of the row `rowid` of `table`, read through a read-only connection of its
// own; DatabaseError when the file, the row or the value cannot be opened. The value read is the
// one stored when the stream opened: its reads end in -1 once the row has changed.
std::shared_ptr<DownloadStream> open_sqlite_blob_stream(const QString &path, const QString &table,
                                                        const QString &column, qint64 rowid);

} // namespace eklo::server
