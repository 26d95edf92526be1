/*
 * Finds the settings file's path and reads and writes the file as a JSON object of two texts.
 * Reading turns a core::Error into empty settings, while writing lets errors through to the
 * caller.
 */
#include "eklo_problems/dgr_viewer/dgr_viewer_settings.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QJsonObject>

namespace eklo::problems::dgr_viewer {

QString dgr_viewer_settings_path() {
    return QDir(core::user_data_dir(QStringLiteral("eklo_problems"))).filePath(QLatin1String(SETTINGS_FILE_NAME));
}

DgrViewerSettings read_dgr_viewer_settings(const QString &path) {
    QJsonObject stored;
    try {
        stored = core::read_json_object_file(path);
    } catch (const core::Error &) {
        return {};
    }
    // A missing key or a value of another type becomes an empty string on its own, so a good
    // folder survives a bad geometry.
    return {stored.value(QLatin1String("folder")).toString(), stored.value(QLatin1String("geometry")).toString()};
}

void write_dgr_viewer_settings(const QString &path, const DgrViewerSettings &settings) {
    core::write_json_file(path, QJsonObject{{QStringLiteral("folder"), settings.folder},
                                            {QStringLiteral("geometry"), settings.geometry}});
}

} // namespace eklo::problems::dgr_viewer
