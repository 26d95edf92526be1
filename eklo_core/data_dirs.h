#pragma once
// Per-user data folders: "$EKLO_DATA_HOME/<app>" when that variable is set (tests point it at a
// temporary folder), otherwise the XDG data location (~/.local/share/<app>). The folder is created.
#include <QString>

namespace eklo::core {

inline constexpr const char *DATA_HOME_ENV = "EKLO_DATA_HOME";

QString user_data_dir(const QString &app_name);

// The path of `file_name` in the per-user folder of `app_name`. While that file is missing, one of
// the same name in `legacy_folder` (the working folder when empty), where older versions kept it,
// is copied there first; the old file stays where it was.
QString user_data_file(const QString &app_name, const QString &file_name, const QString &legacy_folder = {});

// The book editor's settings file, "book_editor_config.json" in the per-user folder "eklo_book".
QString book_editor_config_file();

} // namespace eklo::core
