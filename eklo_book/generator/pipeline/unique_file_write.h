#pragma once
// A file rewritten in place through a temporary file of its own (a unique name beside the target,
// synced), renamed over the target only when complete: two writers of one folder never share a
// temporary file, and a failure leaves the old file.
#include <QByteArray>
#include <QString>

namespace eklo::book {

// OSError when the file cannot be written; missing parent folders are made.
void write_file_through_unique_temp(const QString &path, const QByteArray &data);

} // namespace eklo::book
