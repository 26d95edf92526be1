#pragma once
// The bookshelf source of the active database profile (the book tools' "db_profiles.json").
#include "eklo_reader/data/database_manager.h"

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace eklo::reader {

// A DatabaseManager over the active profile, or null (logged) when there is no active profile, a
// SQLite profile names no existing file, or the type is neither "sqlite" nor "postgresql".
std::unique_ptr<DatabaseManager> create_database_manager_from_active_profile(const QString &language = "en");

// {"type", "profile_name", "path" (SQLite) or "connection" and "schema" (PostgreSQL)}, or nothing
// when there is no active profile or the file cannot be read.
std::optional<QVariantMap> get_active_database_info();

} // namespace eklo::reader
