#include "eklo_study/utils/study_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    QDir().mkpath(study_home());
    const QString file = study_home_file(name);
    if (QFileInfo::exists(file) || resource_folder.isEmpty()) return file;
    const QString shipped = QDir(resource_folder).filePath(QStringLiteral(".eklo/") + name);
    // A failed copy leaves the study folder without the file: it is then made empty, as on a
    // machine without shipped data.
    if (QFileInfo(shipped).isFile() && QFile::copy(shipped, file))
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return file;
}

} // namespace eklo::study
