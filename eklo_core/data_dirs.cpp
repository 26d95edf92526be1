/*
 * Finds the per-user folder of an application, creating it on demand, and the files in it.
 * user_data_file builds on user_data_dir, so asking for a path already touches the disk.
 */
#include "eklo_core/data_dirs.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace eklo::core {

QString user_data_dir(const QString &app_name) {
    QString base = qEnvironmentVariable(DATA_HOME_ENV);
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
    const QString dir = QDir(base).filePath(app_name);
    // mkpath also succeeds when the folder already exists, so repeated calls are fine.
    if (!QDir().mkpath(dir)) throw OSError("Cannot create folder: " + dir);
    return dir;
}

QString user_data_file(const QString &app_name, const QString &file_name, const QString &legacy_folder) {
    const QString path = QDir(user_data_dir(app_name)).filePath(file_name);
    // An existing file wins, so an old copy never overwrites newer settings.
    if (QFileInfo::exists(path)) return path;
    const QString legacy = QDir(legacy_folder.isEmpty() ? QDir::currentPath() : legacy_folder).filePath(file_name);
    // The paths differ unless the legacy folder is the data folder itself, where there is nothing
    // to copy.
    if (QFileInfo(legacy).isFile() && QFileInfo(legacy).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
        QFile::copy(legacy, path);
    return path;
}

QString book_editor_config_file() {
    return user_data_file(QStringLiteral("eklo_book"), QStringLiteral("book_editor_config.json"));
}

} // namespace eklo::core
