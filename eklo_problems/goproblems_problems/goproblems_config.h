#pragma once
// The GoProblems mirror's settings: the site's addresses and list-download files, and the
// connection parameters of the local PostgreSQL database the site importer fills. The package's
// own folder may be read-only, so the settings file and the download record live in the per-user
// folder "goproblems_problems". The settings file holds a password: it is read, never logged.
#include <QString>
#include <QVariantMap>

namespace eklo::problems::goproblems {

inline const QString BASE_URL = QStringLiteral("https://www.goproblems.com");
inline const QString API_PROBLEMS_ENDPOINT = BASE_URL + QStringLiteral("/api/problems/");
inline constexpr int PAGE_SIZE_DEFAULT = 10;

// The folder "web" of the per-user folder: the list download's data.
QString web_data_path();
// "loaded_pages.json" in web_data_path(): the list pages already downloaded.
QString loaded_pages_json();
// "db_config.json" in the per-user folder.
QString db_config_path();

// host "localhost", port 5432, database "eklo_games", user "postgres" and an empty password (none
// is built in: libpq's PGPASSWORD and ~/.pgpass apply).
QVariantMap default_db_config();

// The file's "postgresql" object when it has one, else the whole object; the defaults without the
// file. ValueError "Invalid GoProblems database settings {path}: {reason}" for a file that is not a
// JSON object, a "postgresql" member that is not an object, or a parameter of the wrong type
// (texts for host, database, user and password; a whole number, or its digits, for the port).
QVariantMap get_db_config(const QString &path = db_config_path());

} // namespace eklo::problems::goproblems
