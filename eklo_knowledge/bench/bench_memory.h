#pragma once
// The memory a piece of work needs, read from /proc/self/status around it.
#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <malloc.h>

namespace eklo::knowledge::bench {

// A size field of /proc/self/status, in KiB.
inline qint64 status_kib(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Freed heap memory given back, and the resident set's high-water mark brought down to the size
// that is left, so the next peak is the work's own.
inline void reset_peak() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) qWarning("cannot reset the peak resident size");
}

} // namespace eklo::knowledge::bench
