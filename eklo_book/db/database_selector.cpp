/*
 * Decides which database the tools use and stores that choice in two JSON files.
 * get_active_config() takes the active entry of the profiles file first, then the connection file
 * through load_config(), and last a built-in default. Each change reads the whole file, alters
 * some keys and writes it back, so the other keys survive and a damaged file raises before it is
 * overwritten. A bookshelf file chosen by path becomes an ordinary profile under a fixed name.
 */
#include "eklo_book/db/database_selector.h"

#include "eklo_book/db/bookshelf_path.h"
#include "eklo_book/db/connection.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSqlDatabase>

namespace eklo::book {

namespace {

// A JSON object file: empty when missing, ValueError when damaged.
QJsonObject read_object_file(const QString &path) {
    if (!QFileInfo::exists(path)) return {};
    QByteArray bytes;
    try {
        bytes = core::read_file_bytes(path);
    } catch (const core::Error &e) {
        // Read failures become ValueError too, so that callers meet one kind of error for an
        // unreadable and a malformed file.
        throw core::ValueError("Cannot read " + path + ": " + e.message());
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw core::ValueError("Cannot read " + path + ": " + error.errorString());
    // Valid JSON may still be an array: "[]" parses without error and is refused here.
    if (!doc.isObject()) throw core::ValueError("Cannot read " + path + ": not a JSON object");
    return doc.object();
}

void write_private_json(const QString &path, const QJsonObject &object) {
    core::write_json_file(path, object);
    // The stored settings include pg_password, which is why reading and writing are narrowed to
    // the owner.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

QString book_config_dir() { return core::user_data_dir(QString::fromLatin1(BOOKS_DATA_APP)); }

QString profiles_file_path() { return QDir(book_config_dir()).filePath(QString::fromLatin1(PROFILES_FILE_NAME)); }

QJsonObject read_profiles() { return read_object_file(profiles_file_path()); }

void write_profiles(const QJsonObject &profiles) { write_private_json(profiles_file_path(), profiles); }

void set_active_profile(const QString &name) {
    QJsonObject file = read_profiles();
    // A file without "profiles" yields an empty object here, so every name raises KeyError then,
    // and nothing is written.
    if (!file.value("profiles").toObject().contains(name)) throw core::KeyError(name);
    file.insert("active_profile", name);
    write_profiles(file);
}

void check_bookshelf_file(const QString &path) {
    if (!QFileInfo(path).isFile()) throw core::FileNotFoundError("Bookshelf not found: " + path);
    QStringList tables;
    try {
        // Opened read-only because a check must not change the file.
        const ConnectionPtr c = Connection::open_sqlite(path, {.readonly = true});
        // SQLite can open a file that is no database and fail only at the first read, so the query
        // belongs inside the try as well. The loop names a member of the temporary result
        // directly, which keeps that result alive until the loop ends.
        for (const auto &row :
             c->run("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('books', 'book_pages')").rows)
            tables << row.value(0).toString();
        c->close();
    } catch (const core::Error &e) {
        throw core::ValueError(QStringLiteral("%1 is not a bookshelf: %2").arg(path, e.message()));
    }
    // Only table names are compared, not their columns. A file with "books" alone is reported as
    // lacking "book_pages"; one with neither is reported for "books".
    for (const char *required : {"books", "book_pages"})
        if (!tables.contains(QLatin1String(required)))
            throw core::ValueError(
                QStringLiteral("%1 is not a bookshelf: it has no table \"%2\"").arg(path, QLatin1String(required)));
}

// The path is stored unexamined; check_bookshelf_file() is the function that tests it.
void activate_bookshelf_file(const QString &path) {
    QJsonObject file = read_profiles();
    QJsonObject entries = file.value("profiles").toObject();
    const QString name = QString::fromLatin1(BOOKSHELF_FILE_PROFILE);
    // The name is fixed, so activating a second file replaces the entry of the first instead of
    // adding another.
    entries.insert(name, QJsonObject::fromVariantMap(DatabaseConfig::create_sqlite(path).to_dict()));
    // toObject() gave a copy, so the changed entries have to be put back into the file object.
    file.insert("profiles", entries);
    file.insert("active_profile", name);
    write_profiles(file);
}

DatabaseConfig profile_to_config(const QJsonObject &profile) {
    QVariantMap map = profile.toVariantMap();
    // A profile with only {"pg_host": "db1"} is taken as PostgreSQL, where from_dict() alone would
    // default to SQLite. A db_type that is present wins, whatever other keys stand beside it.
    if (!map.contains("db_type") && (map.contains("pg_host") || map.contains("pg_database")))
        map.insert("db_type", "postgresql");
    return DatabaseConfig::from_dict(map);
}

QString DatabaseSelector::config_path() {
    return QDir(book_config_dir()).filePath(QString::fromLatin1(CONNECTION_CONFIG_FILE_NAME));
}

DatabaseConfig DatabaseSelector::load_config() {
    const QString path = config_path();
    // An existing but damaged file raises instead of falling through to the defaults below.
    if (QFileInfo::exists(path)) return DatabaseConfig::from_dict(read_object_file(path).toVariantMap());
    if (!QSqlDatabase::isDriverAvailable("QPSQL")) return DatabaseConfig::create_sqlite(default_bookshelf_path());
    // With the variable unset the password is empty, and ConnectionManager::connect() refuses such
    // a configuration with ValueError.
    return DatabaseConfig::create_postgresql("localhost", "eklo_db", "postgres",
                                             qEnvironmentVariable(DEFAULT_PG_PASSWORD_ENV), DEFAULT_PG_PORT,
                                             "books_schema");
}

void DatabaseSelector::save_config(const DatabaseConfig &config) {
    const QString path = config_path();
    QJsonObject file = read_object_file(path);
    const QVariantMap values = config.to_dict();
    // Merging key by key leaves entries that to_dict() does not produce as they were in the file.
    for (auto it = values.begin(); it != values.end(); ++it) file.insert(it.key(), QJsonValue::fromVariant(it.value()));
    write_private_json(path, file);
}

DatabaseConfig get_active_config() {
    const QJsonObject file = read_profiles();
    const QString active = file.value("active_profile").toString();
    const QJsonValue profile = file.value("profiles").toObject().value(active);
    // An active name without a matching entry falls back just like no active name at all; an entry
    // that exists but holds bad values raises from profile_to_config().
    if (active.isEmpty() || !profile.isObject()) return DatabaseSelector::load_config();
    return profile_to_config(profile.toObject());
}

// Looks in the same order as get_active_config() but does not count the built-in default. The
// contents are not validated, so true does not mean that the settings load or connect.
bool database_set_up() {
    const QJsonObject file = read_profiles();
    const QString active = file.value("active_profile").toString();
    if (!active.isEmpty() && file.value("profiles").toObject().value(active).isObject()) return true;
    return QFileInfo::exists(DatabaseSelector::config_path());
}

QString no_database_profile_text(const QString &feature) {
    // Both values go into one arg() call, so a "%2" inside the feature text is not taken for the
    // path's marker.
    return QStringLiteral("No database profile is set up, so %1 has no PostgreSQL server to use.\n\n"
                          "Add a PostgreSQL profile to %2 and make it the active one, for example:\n"
                          "{\"active_profile\": \"local\", \"profiles\": {\"local\": {\"db_type\": "
                          "\"postgresql\", \"pg_host\": \"127.0.0.1\", \"pg_port\": 5432, \"pg_database\": "
                          "\"eklo_db\", \"pg_user\": \"postgres\", \"pg_password\": \"...\"}}}")
        .arg(feature, profiles_file_path());
}

} // namespace eklo::book
