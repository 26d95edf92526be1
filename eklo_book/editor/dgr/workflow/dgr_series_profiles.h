#pragma once
// The profiles of the older structured-series DGR import and their saved record, brought up to
// date for the workflow window that takes them over.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace eklo::book::editor::dgr_workflows {

// Label -> code, the first being the default.
const QList<std::pair<QString, QString>> &SERIES_PROFILES();
// Earlier label -> current label.
const QList<std::pair<QString, QString>> &LEGACY_PROFILE_NAMES();
inline const QString SERIES_SETTINGS_PREFIX = QStringLiteral("structured_dgr_profiles_");

// The workflow settings migration, then earlier labels renamed in `profile` and under `profiles`
// (an entry already under the current label wins); a missing `profile` becomes the first label.
QJsonObject migrate_profile_settings(const QJsonObject &saved);

} // namespace eklo::book::editor::dgr_workflows
