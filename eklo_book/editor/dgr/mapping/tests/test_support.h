#pragma once
// Small helpers of the DGR mapping tests: files written in one go, and the message of a refusal.
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace eklo::book::dgr::testing {

inline void write(const QString &path, const QByteArray &bytes) { core::write_file_atomic(path, bytes); }

// The message of the suite error `f` raises, or an empty text when it raises none.
inline QString error_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const core::Error &e) {
        return e.message();
    }
    return QString();
}

} // namespace eklo::book::dgr::testing
