#include "eklo_reader/core/reader_state_dir.h"

#include "eklo_core/errors.h"

#include <QDir>

namespace eklo::reader {

QString reader_state_dir() {
    QString dir = qEnvironmentVariable(READER_STATE_DIR_ENV);
    if (dir.isEmpty()) dir = QDir(QDir::homePath()).filePath(".eklo_reader");
    dir = QDir(dir).absolutePath();
    if (!QDir().mkpath(dir)) throw core::OSError("Cannot create folder: " + dir);
    return dir;
}

} // namespace eklo::reader
