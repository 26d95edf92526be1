/*
 * Reads and writes whole files for tests; a write that fails is recorded without stopping the
 * test, so the caller goes on.
 */
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace eklo::testing {

void write_file(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QFile buffers what it is given, so the flush is what brings out a late error such as a full
    // disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        ADD_FAILURE() << "Cannot write " << path.toStdString() << ": " << file.errorString().toStdString();
}

QByteArray read_file(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace eklo::testing
