#pragma once
// Per-user data folders: "$EKLO_DATA_HOME/<app>" when that variable is set (tests point it at a
// temporary folder), otherwise the XDG data location (~/.local/share/<app>). The folder is created.
#include <QString>

namespace eklo::core {

inline constexpr const char *DATA_HOME_ENV = "EKLO_DATA_HOME";

QString user_data_dir(const QString &app_name);

} // namespace eklo::core
