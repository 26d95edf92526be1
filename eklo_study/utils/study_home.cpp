#include "eklo_study/utils/study_home.h"

#include <QDir>

namespace eklo::study {

QString study_home() {
    const QString configured = qEnvironmentVariable(STUDY_HOME_ENV);
    if (!configured.isEmpty()) return QDir::cleanPath(configured);
    return QDir(QDir::homePath()).filePath(QStringLiteral(".eklo"));
}

QString study_home_file(const QString &name) { return QDir(study_home()).filePath(name); }

} // namespace eklo::study
