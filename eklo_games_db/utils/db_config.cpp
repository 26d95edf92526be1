/*
 * Finds the games database's connection settings in a per-user JSON file and turns them into one
 * parameter map. Built-in defaults serve when the file is missing, while an unreadable or
 * malformed file raises an error instead of falling back to them. An active profile is tried
 * first, then a "postgresql" object, then the file's top level.
 */
#include "eklo_games_db/utils/db_config.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace eklo::games {

namespace {

QVariantMap defaults() {
    return {{"host", "localhost"}, {"port", 5432}, {"database", "eklo_games"}, {"user", "postgres"}, {"password", ""}};
}

} // namespace

QString db_config_path() {
    return QDir(core::user_data_dir(QStringLiteral("eklo_games_db"))).filePath(QStringLiteral("pg_config.json"));
}

DbConfig load_db_config() {
    DbConfig out{defaults(), std::nullopt, db_config_path()};
    QFile file(out.path);
    if (!file.exists()) return out;
    if (!file.open(QIODevice::ReadOnly)) {
        throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(out.path, file.errorString()));
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Valid JSON whose top level is not an object, such as a list, is refused as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        throw core::ValueError(
            QStringLiteral("Invalid games database settings %1: %2").arg(out.path, error.errorString()));
    }
    const QJsonObject settings = doc.object();
    // Kept whole whichever branch supplies the parameters.
    out.settings = settings;
    if (settings.value(QStringLiteral("profiles")).isObject()) {
        const QString active = settings.value(QStringLiteral("active_profile")).toString(QStringLiteral("local"));
        const QJsonValue profile = settings.value(QStringLiteral("profiles")).toObject().value(active);
        if (profile.isObject()) {
            const QVariantMap p = profile.toObject().toVariantMap();
            QVariantMap params = defaults();
            // Only these five keys are taken. A profile with just a host keeps port 5432 and the
            // other defaults.
            for (const char *key : {"host", "port", "database", "user", "password"}) {
                if (p.contains(QLatin1String(key))) params.insert(QLatin1String(key), p.value(QLatin1String(key)));
            }
            out.params = params;
            return out;
        }
    }
    // Here the parameters are taken as written: keys left out are not filled from the defaults.
    if (settings.value(QStringLiteral("postgresql")).isObject()) {
        out.params = settings.value(QStringLiteral("postgresql")).toObject().toVariantMap();
    } else {
        out.params = settings.toVariantMap();
    }
    return out;
}

} // namespace eklo::games
