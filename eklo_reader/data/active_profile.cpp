/*
 * Turns the active entry of the stored database profiles into an open bookshelf source, or into a
 * short description of it. Both public functions read the profiles afresh through
 * read_active_profile(), so a changed profile takes effect at the next call. Both use
 * profile_type() to decide between SQLite and PostgreSQL. Problems that raise a core::Error are
 * logged and become an empty result.
 */
#include "eklo_reader/data/active_profile.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QFileInfo>
#include <QJsonObject>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.profiles");
    return logger;
}

struct ActiveProfile {
    QString name;
    QJsonObject profile;
};

// The active profile; nothing when the file is missing, unreadable or names no active entry.
std::optional<ActiveProfile> read_active_profile() {
    QJsonObject root;
    try {
        root = book::read_profiles();
    } catch (const core::Error &e) {
        log().warning("Cannot read the database profiles: " + e.message());
        return std::nullopt;
    }
    // Qt's JSON lookups return an undefined value for a missing key, so absent sections end up as
    // an empty name or a non-object entry and are caught by the check below.
    const QString active = root.value("active_profile").toString();
    const QJsonValue entry = root.value("profiles").toObject().value(active);
    if (active.isEmpty() || !entry.isObject()) return std::nullopt;
    return ActiveProfile{active, entry.toObject()};
}

QString profile_type(const QJsonObject &p) {
    // An explicit type wins, trimmed and in lower case, so " SQLite " counts as "sqlite". Without
    // one, a profile with a pg_host or pg_database key is PostgreSQL and any other is SQLite.
    if (p.contains("db_type")) return p.value("db_type").toString().trimmed().toLower();
    return p.contains("pg_host") || p.contains("pg_database") ? "postgresql" : "sqlite";
}

} // namespace

std::unique_ptr<DatabaseManager> create_database_manager_from_active_profile(const QString &language) {
    const auto active = read_active_profile();
    if (!active) {
        log().info("No active database profile");
        return nullptr;
    }
    const QString type = profile_type(active->profile);
    // Checked before the conversion, so an unknown type is reported under the profile's name.
    if (type != "sqlite" && type != "postgresql") {
        log().warning("Profile " + active->name + " has an unknown database type: " + type);
        return nullptr;
    }
    // The block also covers the DatabaseManager constructor, which connects and throws when a
    // required table is missing.
    try {
        const book::DatabaseConfig config = book::profile_to_config(active->profile);
        if (config.db_type == book::DatabaseType::SQLITE) {
            // Tested here, ahead of the constructor's own check, so that a moved or deleted file
            // is logged as a warning with its profile name.
            if (config.sqlite_path.isEmpty() || !QFileInfo::exists(config.sqlite_path)) {
                log().warning("Profile " + active->name + ": the SQLite file is missing: " + config.sqlite_path);
                return nullptr;
            }
            return std::make_unique<DatabaseManager>(config.sqlite_path, DatabaseType::SQLITE, language);
        }
        // The keys must match the ones the DatabaseManager constructor and its pg_config() look
        // up.
        const QVariantMap settings{{"host", config.pg_host},         {"port", config.pg_port},
                                   {"database", config.pg_database}, {"user", config.pg_user},
                                   {"password", config.pg_password}, {"schema", config.pg_schema}};
        return std::make_unique<DatabaseManager>(settings, DatabaseType::POSTGRESQL, language);
    } catch (const core::Error &e) {
        log().error("Profile " + active->name + " cannot be opened: " + e.message());
        return nullptr;
    }
}

// Reads the profile alone and opens no connection, so a result doesn't mean that the database can
// be reached. User name and password are left out.
std::optional<QVariantMap> get_active_database_info() {
    const auto active = read_active_profile();
    if (!active) return std::nullopt;
    const QJsonObject &p = active->profile;
    QVariantMap info{{"type", profile_type(p)},
                     {"profile_name", active->name.isEmpty() ? QString("Unknown") : active->name}};
    if (info.value("type") == "sqlite") {
        // The key is left out when the profile has no path, so callers must test for it.
        if (!p.value("sqlite_path").toString().isEmpty()) info.insert("path", p.value("sqlite_path").toString());
    } else if (info.value("type") == "postgresql") {
        // With host "db", no port and database "shelf" this gives "db:5432/shelf"; a port that is
        // missing, zero or not a number becomes 5432.
        info.insert("connection",
                    QStringLiteral("%1:%2/%3")
                        .arg(p.value("pg_host").toString())
                        .arg(p.value("pg_port").toVariant().toInt() ? p.value("pg_port").toVariant().toInt() : 5432)
                        .arg(p.value("pg_database").toString()));
        const QString schema = p.value("pg_schema").toString();
        info.insert("schema", schema.isEmpty() ? QString("public") : schema);
    }
    // For a type that is neither of the two, the map holds just the type and the profile name.
    return info;
}

} // namespace eklo::reader
