#pragma once
// Files a test sets up and reads back.
#include <QByteArray>
#include <QString>

namespace eklo::testing {

// Writes the bytes to the file (its folder made first); a test failure naming the file when it
// cannot be written whole.
void write_file(const QString &path, const QByteArray &bytes);

// The file's bytes; empty when it cannot be read.
QByteArray read_file(const QString &path);

} // namespace eklo::testing
