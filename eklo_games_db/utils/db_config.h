#pragma once
// The games-base connection settings of the games windows and their readers: "pg_config.json" in
// the games database's per-user folder (a program folder may be read-only).
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace eklo::games {

struct DbConfig {
    QVariantMap params;                  // host, port, database, user, password
    std::optional<QJsonObject> settings; // the whole file, when there is one
    QString path;                        // the settings file
};

// "pg_config.json" in the per-user folder "eklo_games_db".
QString db_config_path();

// Without the file: host "localhost", port 5432, database "eklo_games", user "postgres" and an empty
// password (none is built in). With "profiles", the one named by "active_profile" (default "local")
// gives host, port, database and user (defaults as above) and password (default empty); without
// that profile, a "postgresql" object is the parameters, else the whole file is. A broken file
// raises ValueError.
DbConfig load_db_config();

} // namespace eklo::games
