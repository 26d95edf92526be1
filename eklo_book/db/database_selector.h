#pragma once
// Database profiles ("db_profiles.json": "profiles" from name to profile, "active_profile") and
// the connection selector's saved configuration ("db_connection_config.json"), both in the book
// tools' per-user data folder. Files are written atomically and keep the keys this code does not
// know; they hold passwords, so they are readable by their owner only.
#include "eklo_book/db/database_config.h"

#include <QJsonObject>
#include <QString>

namespace eklo::book {

inline constexpr const char *PROFILES_FILE_NAME = "db_profiles.json";
inline constexpr const char *CONNECTION_CONFIG_FILE_NAME = "db_connection_config.json";
inline constexpr const char *BOOKS_DATA_APP = "eklo_book";
// The password of the default local server when no configuration was saved.
inline constexpr const char *DEFAULT_PG_PASSWORD_ENV = "PGPASSWORD";

// The folder of both files (and of the default bookshelf file).
QString book_config_dir();
QString profiles_file_path();

// The profile file's object; empty when the file is missing. ValueError when it cannot be read or
// is not a JSON object.
QJsonObject read_profiles();
// Writes the object (as given: callers change a read object, so unknown keys survive).
void write_profiles(const QJsonObject &profiles);
// Makes `name` the active profile; KeyError when there is no such profile.
void set_active_profile(const QString &name);
// The profile "Bookshelf file" becomes the SQLite bookshelf at `path` and the active profile; the
// other profiles stay.
inline constexpr const char *BOOKSHELF_FILE_PROFILE = "Bookshelf file";
void activate_bookshelf_file(const QString &path);
// Refuses, naming the file, one that is not a SQLite bookshelf (with its books and pages tables):
// FileNotFoundError when missing, ValueError otherwise. Nothing in the file is changed.
void check_bookshelf_file(const QString &path);
// A profile object as a configuration. A profile without "db_type" that names a PostgreSQL
// server ("pg_host" or "pg_database") is a PostgreSQL profile.
DatabaseConfig profile_to_config(const QJsonObject &profile);

class DatabaseSelector {
public:
    static QString config_path();
    // The saved configuration; without the file a local PostgreSQL server (host "localhost", port
    // 5432, database "eklo_db", user "postgres", schema "books_schema", password from
    // PGPASSWORD), or the default bookshelf file when the PostgreSQL driver is missing.
    // ValueError for an unreadable file.
    static DatabaseConfig load_config();
    // Saves the configuration, keeping other keys of the file.
    static void save_config(const DatabaseConfig &config);
};

// The active profile's configuration; DatabaseSelector::load_config() when the file, its
// "active_profile" or that profile is missing. The file is read at every call.
DatabaseConfig get_active_config();

// Whether the user set a database up at all: an active profile that exists, or a saved connection
// configuration. Without either, get_active_config() is only the built-in local default.
bool database_set_up();
// What to tell a user who has none, for a feature that needs a PostgreSQL profile.
QString no_database_profile_text(const QString &feature);

} // namespace eklo::book
