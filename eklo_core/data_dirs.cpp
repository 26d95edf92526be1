#include "eklo_core/data_dirs.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QStandardPaths>

namespace eklo::core {

QString user_data_dir(const QString &app_name) {
    QString base = qEnvironmentVariable(DATA_HOME_ENV);
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
    const QString dir = QDir(base).filePath(app_name);
    if (!QDir().mkpath(dir)) throw OSError("Cannot create folder: " + dir);
    return dir;
}

} // namespace eklo::core
