#include "eklo_reader/data/active_profile.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.profiles");
    return logger;
}

struct ActiveProfile {
    QString name;
    QVariantMap profile;
};

// The active profile; nothing when the file is missing, unreadable or names no active entry.
std::optional<ActiveProfile> read_active_profile() {
    QFile file(db_profiles_path());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        log().warning("Cannot read " + file.fileName() + ": " + error.errorString());
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    const QString active = root.value("active_profile").toString();
    const QJsonValue entry = root.value("profiles").toObject().value(active);
    if (active.isEmpty() || !entry.isObject()) return std::nullopt;
    return ActiveProfile{active, entry.toObject().toVariantMap()};
}

QString profile_type(const QVariantMap &p) { return p.value("db_type", "sqlite").toString().trimmed().toLower(); }

} // namespace

QString db_profiles_path() {
    const QString env = qEnvironmentVariable(DB_PROFILES_ENV);
    if (!env.isEmpty()) return env;
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(dir).filePath("db_profiles.json");
}

std::unique_ptr<DatabaseManager> create_database_manager_from_active_profile(const QString &language) {
    const auto active = read_active_profile();
    if (!active) {
        log().info("No active database profile");
        return nullptr;
    }
    const QVariantMap &p = active->profile;
    const QString type = profile_type(p);
    try {
        if (type == "sqlite") {
            const QString path = p.value("sqlite_path").toString();
            if (path.isEmpty() || !QFileInfo::exists(path)) {
                log().warning("Profile " + active->name + ": the SQLite file is missing: " + path);
                return nullptr;
            }
            return std::make_unique<DatabaseManager>(path, DatabaseType::SQLITE, language);
        }
        if (type == "postgresql") {
            const QVariantMap settings{{"host", p.value("pg_host")},
                                       {"port", p.value("pg_port", 5432)},
                                       {"database", p.value("pg_database")},
                                       {"user", p.value("pg_user")},
                                       {"password", p.value("pg_password")},
                                       {"schema", p.value("pg_schema")}};
            return std::make_unique<DatabaseManager>(settings, DatabaseType::POSTGRESQL, language);
        }
    } catch (const core::Error &e) {
        log().error("Profile " + active->name + " cannot be opened: " + e.message());
        return nullptr;
    }
    log().warning("Profile " + active->name + " has an unknown database type: " + type);
    return nullptr;
}

std::optional<QVariantMap> get_active_database_info() {
    const auto active = read_active_profile();
    if (!active) return std::nullopt;
    const QVariantMap &p = active->profile;
    QVariantMap info{{"type", profile_type(p)},
                     {"profile_name", active->name.isEmpty() ? QString("Unknown") : active->name}};
    if (info.value("type") == "sqlite") {
        if (!p.value("sqlite_path").toString().isEmpty()) info.insert("path", p.value("sqlite_path"));
    } else if (info.value("type") == "postgresql") {
        info.insert("connection", QStringLiteral("%1:%2/%3")
                                      .arg(p.value("pg_host").toString())
                                      .arg(p.value("pg_port", 5432).toInt())
                                      .arg(p.value("pg_database").toString()));
        const QString schema = p.value("pg_schema").toString();
        info.insert("schema", schema.isEmpty() ? QString("public") : schema);
    }
    return info;
}

} // namespace eklo::reader
