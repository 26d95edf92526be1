/*
 * Checks which PostgreSQL connection the knowledge database and the games database get from the
 * configuration files on disk. A test first sets up a TemporaryDataHome, writes the profile file
 * or the connection selector's file into it where the case needs one, and then loads the
 * configuration. The home has to stay alive until its files have been read for the last time. The
 * games choice falls back on the knowledge choice, so a change in the order of the latter also
 * moves the former.
 */
#include "eklo_knowledge/database.h"
#include "eklo_knowledge/tests/error_text.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/stored_files.h"

#include <gtest/gtest.h>

namespace eklo::knowledge {
namespace {

using book::DatabaseType;
using book::testing::TemporaryDataHome;

// The files are C strings so that nullptr, no file at all, stays apart from a file without a
// usable profile in it.
struct ChoiceCase {
    const char *what;
    const char *profiles; // the profile file, or nullptr for none
    const char *selector; // the connection selector's file, or nullptr for none
    const char *host;     // the host of the chosen configuration
};

// Profiles are told apart by their host.
const ChoiceCase CHOICE_CASES[] = {
    {"a SQLite active profile gives way to local_postgresql",
     R"({"active_profile": "shelf", "profiles": {
         "shelf": {"db_type": "sqlite", "sqlite_path": "/tmp/shelf.db"},
         "local_postgresql": {"db_type": "postgresql", "pg_host": "local", "pg_database": "x"}}})",
     nullptr, "local"},
    {"knowledge_postgresql comes before local_postgresql",
     R"({"active_profile": "shelf", "profiles": {
         "local_postgresql": {"db_type": "postgresql", "pg_host": "local"},
         "knowledge_postgresql": {"db_type": "postgresql", "pg_host": "knowledge"},
         "shelf": {"db_type": "sqlite", "sqlite_path": "/tmp/shelf.db"}}})",
     nullptr, "knowledge"},
    {"an active PostgreSQL profile wins even behind a tunnel",
     R"({"active_profile": "remote", "profiles": {
         "knowledge_postgresql": {"db_type": "postgresql", "pg_host": "knowledge"},
         "remote": {"db_type": "postgresql", "pg_host": "remote", "requires_ssh_tunnel": true}}})",
     nullptr, "remote"},
    {"a named profile that is not PostgreSQL is passed over",
     R"({"profiles": {
         "knowledge_postgresql": {"db_type": "sqlite", "pg_host": "wrong"},
         "local_postgresql": "not an object",
         "plain": {"db_type": "postgresql", "pg_host": "plain"}}})",
     nullptr, "plain"},
    {"tunnelled and non-editor profiles are no candidates; the file's order stands",
     R"({"profiles": {
         "tunnel": {"db_type": "postgresql", "pg_host": "tunnel", "requires_ssh_tunnel": true},
         "viewer": {"db_type": "postgresql", "pg_host": "viewer", "for_editor": false},
         "zeta": {"db_type": "postgresql", "pg_host": "zeta"},
         "alpha": {"db_type": "postgresql", "pg_host": "alpha"}}})",
     nullptr, "zeta"},
    {"a later candidate on eklo_db comes before an earlier one elsewhere",
     R"({"profiles": {
         "other": {"db_type": "postgresql", "pg_host": "other", "pg_database": "other_db"},
         "main": {"db_type": "postgresql", "pg_host": "main", "pg_database": "eklo_db"}}})",
     nullptr, "main"},
    {"on eklo_db, books_schema comes first",
     R"({"profiles": {
         "public": {"db_type": "postgresql", "pg_host": "public", "pg_database": "eklo_db", "pg_schema": "public"},
         "books": {"db_type": "postgresql", "pg_host": "books", "pg_database": "eklo_db",
                   "pg_schema": "books_schema"}}})",
     nullptr, "books"},
    {"without profiles, the selector's saved PostgreSQL configuration",
     R"({"profiles": {"shelf": {"db_type": "sqlite", "sqlite_path": "/tmp/shelf.db"}}})",
     R"({"db_type": "postgresql", "pg_host": "saved", "pg_database": "d", "pg_user": "u"})", "saved"},
    {"a saved SQLite configuration gives the local default", nullptr,
     R"({"db_type": "sqlite", "sqlite_path": "/tmp/shelf.db"})", "localhost"},
    {"a profile file that is no object has no profiles", R"(["local_postgresql"])", nullptr, "localhost"},
    {"profiles that are no object count as none", R"({"profiles": ["x"]})", nullptr, "localhost"},
};

// The cases rank the sources: an active PostgreSQL profile, knowledge_postgresql,
// local_postgresql, another PostgreSQL profile for the editor without a tunnel, the selector's
// saved PostgreSQL configuration, the local default. Among the other profiles the file's order
// decides, except that eklo_db comes first and books_schema leads on it: "main" on eklo_db wins
// although "other" stands before it.
TEST(KnowledgeDatabaseChoice, FirstMatchWinsWithoutWritingTheProfiles) {
    for (const ChoiceCase &c : CHOICE_CASES) {
        SCOPED_TRACE(c.what);
        // Each round gets a fresh home, so a file written for one case is not found by the next.
        TemporaryDataHome home;
        if (c.profiles) home.write_config_file(book::PROFILES_FILE_NAME, c.profiles);
        if (c.selector) home.write_config_file(book::CONNECTION_CONFIG_FILE_NAME, c.selector);
        const book::DatabaseConfig config = load_knowledge_database_config();
        // The host alone would not prove the type, since a SQLite profile can carry a pg_host too,
        // as "wrong" in the fourth case does.
        EXPECT_EQ(config.db_type, DatabaseType::POSTGRESQL);
        EXPECT_EQ(config.pg_host, c.host);
        if (c.profiles) {
            // Compares the bytes, so even a rewrite with the same profiles in another layout would
            // show.
            EXPECT_EQ(core::read_file_bytes(book::profiles_file_path()), QByteArray(c.profiles));
        }
    }
}

TEST(KnowledgeDatabaseChoice, LocalDefaultTakesThePasswordFromTheEnvironment) {
    TemporaryDataHome home;
    const QByteArray old = qgetenv(book::DEFAULT_PG_PASSWORD_ENV);
    // The variable has to be set before the load, which takes the password from it.
    qputenv(book::DEFAULT_PG_PASSWORD_ENV, "secret");
    const book::DatabaseConfig config = load_knowledge_database_config();
    qputenv(book::DEFAULT_PG_PASSWORD_ENV, old);
    // No file is written in this test, so the whole local default is compared, port and schema
    // included.
    EXPECT_EQ(config, book::DatabaseConfig::create_postgresql("localhost", "eklo_db", "postgres", "secret", 5432,
                                                              "books_schema"));
}

TEST(KnowledgeDatabaseChoice, ProfileFileThatIsNotJsonFails) {
    TemporaryDataHome home;
    home.write_config_file(book::PROFILES_FILE_NAME, "{\"profiles\": ");
    // JSON that is cut off throws, unlike well-formed JSON of the wrong shape, which counts as no
    // profiles in the cases above.
    EXPECT_TRUE(testing::error_text([] { load_knowledge_database_config(); }).startsWith("ValueError: "));
}

TEST(GamesDatabaseChoice, OwnProfileElseEkloGamesOnTheKnowledgeServer) {
    {
        TemporaryDataHome home;
        home.write_config_file(book::PROFILES_FILE_NAME, R"({"profiles": {
            "knowledge_postgresql": {"db_type": "postgresql", "pg_host": "knowledge"},
            "local_postgresql_games": {"db_type": "postgresql", "pg_host": "games", "pg_database": "g"}}})");
        // The games profile is found by its name and supplies its own host and database, although
        // a knowledge profile stands beside it.
        const book::DatabaseConfig games = load_games_database_config();
        EXPECT_EQ(games.pg_host, "games");
        EXPECT_EQ(games.pg_database, "g");
    }
    {
        TemporaryDataHome home;
        home.write_config_file(book::PROFILES_FILE_NAME, R"({"profiles": {
            "knowledge_postgresql": {"db_type": "postgresql", "pg_host": "knowledge", "pg_port": 6543,
                                     "pg_user": "kuser", "pg_password": "kpass", "pg_database": "k"},
            "local_postgresql_games": {"db_type": "sqlite", "sqlite_path": "/tmp/g.db"}}})");
        // The games profile is SQLite here and is passed over. Host, port, user and password then
        // come from the knowledge profile, while database and schema become eklo_games and public;
        // the name "k" is not taken over.
        EXPECT_EQ(load_games_database_config(),
                  book::DatabaseConfig::create_postgresql("knowledge", "eklo_games", "kuser", "kpass", 6543, "public"));
    }
    {
        TemporaryDataHome home;
        home.write_config_file(book::PROFILES_FILE_NAME, R"({"profiles": {
            "knowledge_postgresql": {"db_type": "postgresql", "pg_host": "", "pg_database": "k"}}})");
        const book::DatabaseConfig games = load_games_database_config();
        EXPECT_EQ(games.pg_host, "localhost");
        // The profile names no user, so the default one stands in.
        EXPECT_EQ(games.pg_user, "postgres");
    }
}

} // namespace
} // namespace eklo::knowledge
