#pragma once
// Files that hold secrets (sign-in tokens, password digests): readable and writable by their
// owner only, from the first byte on.
#include <QByteArray>
#include <QString>

namespace eklo::core {

// Writes `data` to `path` through a temporary file, both readable and writable by the owner only;
// missing parent folders are created. OSError when it cannot be written.
void write_private_file(const QString &path, const QByteArray &data);

} // namespace eklo::core
