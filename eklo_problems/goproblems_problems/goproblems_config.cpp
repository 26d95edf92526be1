/*
 * Builds the paths of the per-user GoProblems files and reads the database settings from one of
 * them. The user folder is asked for at each call, so no path is kept from an earlier environment.
 * get_db_config falls back to the defaults only when the file is absent: one that exists but
 * cannot be opened is an OSError, and one with wrong content a ValueError through invalid().
 */
#include "eklo_problems/goproblems_problems/goproblems_config.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::problems::goproblems {

namespace {

QString folder() { return core::user_data_dir(QStringLiteral("goproblems_problems")); }

[[noreturn]] void invalid(const QString &path, const QString &reason) {
    throw core::ValueError(QStringLiteral("Invalid GoProblems database settings %1: %2").arg(path, reason));
}

} // namespace

QString web_data_path() { return QDir(folder()).filePath(QStringLiteral("web")); }

QString loaded_pages_json() { return QDir(web_data_path()).filePath(QStringLiteral("loaded_pages.json")); }

QString db_config_path() { return QDir(folder()).filePath(QStringLiteral("db_config.json")); }

QVariantMap default_db_config() {
    return {{QStringLiteral("host"), QStringLiteral("localhost")},
            {QStringLiteral("port"), 5432},
            {QStringLiteral("database"), QStringLiteral("eklo_games")},
            {QStringLiteral("user"), QStringLiteral("postgres")},
            {QStringLiteral("password"), QString()}};
}

QVariantMap get_db_config(const QString &path) {
    QFile file(path);
    if (!file.exists()) return default_db_config();
    if (!file.open(QIODevice::ReadOnly))
        throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) invalid(path, error.errorString());
    if (!document.isObject()) invalid(path, QStringLiteral("the settings are not a JSON object"));
    QJsonObject settings = document.object();
    // The nested object replaces the whole map, so members beside "postgresql" are ignored from
    // here on.
    if (settings.contains(QStringLiteral("postgresql"))) {
        const QJsonValue inner = settings.value(QStringLiteral("postgresql"));
        if (!inner.isObject()) invalid(path, QStringLiteral("\"postgresql\" is not an object"));
        settings = inner.toObject();
    }
    // Missing and null parameters pass. They are not filled in from default_db_config(), so a file
    // with only a host gives a map with only a host.
    for (const char *key : {"host", "database", "user", "password"}) {
        const QJsonValue v = settings.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull() && !v.isString())
            invalid(path, QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    }
    const QJsonValue port = settings.value(QStringLiteral("port"));
    if (!port.isUndefined() && !port.isNull()) {
        bool whole = false;
        // toInteger() gives 0 for a number with a fraction: 54.5 is compared with 0 and refused,
        // 5432.0 passes.
        if (port.isDouble()) whole = port.toDouble() == double(port.toInteger()) && port.toInteger() > 0;
        else if (port.isString()) port.toString().trimmed().toInt(&whole);
        if (!whole) invalid(path, QStringLiteral("\"port\" is not a whole number"));
    }
    // Values keep their JSON type: a port written as "5433" is returned as text, not as a number.
    return settings.toVariantMap();
}

} // namespace eklo::problems::goproblems
