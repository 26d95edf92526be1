#pragma once
// The database profiles of "db_profiles.json" as the profile chooser lists them.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace eklo::book {

struct ProfileEntry {
    QString name;
    QString kind;     // "SQLite", "PostgreSQL", or the profile's own "db_type" when it names no known kind
    QString location; // the SQLite file, or "user@host:port/database" and the schema; never the password
    bool active = false;
    QVariantMap data; // the profile as stored
};

// The profiles of a profile file's object, in name order; entries that are not objects are left out.
QList<ProfileEntry> profile_entries(const QJsonObject &profiles_file);

} // namespace eklo::book
