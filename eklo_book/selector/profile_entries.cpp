/*
 * Turns the stored database profiles into display rows: every object under "profiles" becomes an
 * entry with its name, active flag and raw data, and describe() fills in the kind and location
 * through profile_to_config().
 */
#include "eklo_book/selector/profile_entries.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_core/errors.h"

namespace eklo::book {

namespace {

// A profile that profile_to_config() rejects with a core::Error still gets a row, so one bad
// profile cannot hide the others; its location stays empty.
void describe(ProfileEntry &entry, const QJsonObject &profile) {
    try {
        const DatabaseConfig config = profile_to_config(profile);
        if (config.db_type == DatabaseType::SQLITE) {
            entry.kind = "SQLite";
            entry.location = config.sqlite_path;
        } else {
            entry.kind = "PostgreSQL";
            const QString user = config.pg_user.isEmpty() ? QString() : config.pg_user + "@";
            entry
                .location = QString("%1%2:%3/%4").arg(user, config.pg_host).arg(config.pg_port).arg(config.pg_database);
            // The schema is read from the raw profile, so the text shows it just when the profile
            // itself names one.
            const QString schema = profile.value("pg_schema").toString();
            if (!schema.isEmpty()) entry.location += ", schema " + schema;
        }
    } catch (const core::Error &) {
        entry.kind = profile.value("db_type").toVariant().toString();
    }
}

} // namespace

QList<ProfileEntry> profile_entries(const QJsonObject &profiles_file) {
    const QJsonObject profiles = profiles_file.value("profiles").toObject();
    const QString active = profiles_file.value("active_profile").toString();
    QList<ProfileEntry> entries;
    for (auto it = profiles.begin(); it != profiles.end(); ++it) {
        if (!it->isObject()) continue;
        ProfileEntry entry;
        entry.name = it.key();
        entry.active = it.key() == active;
        entry.data = it->toObject().toVariantMap();
        describe(entry, it->toObject());
        entries << entry;
    }
    return entries;
}

} // namespace eklo::book
