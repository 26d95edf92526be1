#include "eklo_study/utils/study_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace eklo::study {

QString study_home() {
    const QString configured = qEnvironmentVariable(STUDY_HOME_ENV);
    if (!configured.isEmpty()) return QDir::cleanPath(configured);
    return QDir(QDir::homePath()).filePath(QStringLiteral(".eklo"));
}

QString study_home_file(const QString &name) { return QDir(study_home()).filePath(name); }

QString installed_resource_folder() {
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QString study_data_file(const QString &name, const QString &resource_folder) {
    if (!resource_folder.isEmpty()) {
        // What the installation ships is read where it is installed, so a newer installation's
        // file reaches every user.
        const QString shipped = QDir(resource_folder).filePath(QStringLiteral(".eklo/") + name);
        if (QFileInfo(shipped).isFile()) return shipped;
    }
    QDir().mkpath(study_home());
    return study_home_file(name);
}

} // namespace eklo::study
