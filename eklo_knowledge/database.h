#pragma once
// Which PostgreSQL databases the corpus uses. The corpus always lives in PostgreSQL, even when the
// book tools work on a SQLite bookshelf; the choice reads the suite's database profiles and never
// writes them or changes the active profile.
#include "eklo_book/db/database_config.h"

namespace eklo::knowledge {

inline constexpr const char *KNOWLEDGE_PROFILE = "knowledge_postgresql";
inline constexpr const char *LOCAL_POSTGRESQL_PROFILE = "local_postgresql";
inline constexpr const char *GAMES_PROFILE = "local_postgresql_games";

// First match: the active profile when it is PostgreSQL (its failures ignored); the profile
// "knowledge_postgresql", else "local_postgresql"; the first PostgreSQL profile meant for the editor
// without a tunnel (those on "eklo_db" first, then those with schema "books_schema", else in file
// order); the connection selector's saved PostgreSQL configuration; a local default whose password
// comes from PGPASSWORD. ValueError when the profile file is not valid JSON.
book::DatabaseConfig load_knowledge_database_config();

// The profile "local_postgresql_games", else "eklo_games" (schema "public") on the knowledge
// database's server.
book::DatabaseConfig load_games_database_config();

} // namespace eklo::knowledge
