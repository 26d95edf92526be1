/*
 * Checks how a database configuration is read, chosen and saved, and which SQLite file a bookshelf
 * path resolves to. The cases write profile or connection files as raw JSON into a temporary data
 * home, then ask the library what it makes of them. Steps within a case build on each other: a
 * saved configuration, active profile or environment variable left by one decides what the next
 * one sees.
 */
#include "eklo_book/db/bookshelf_path.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/db/database_selector.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::book::testing::TemporaryDataHome;
namespace core = eklo::core;

namespace {

TEST(DatabaseConfig, FromDictDefaultsAndBadValues) {
    const DatabaseConfig empty = DatabaseConfig::from_dict({});
    EXPECT_EQ(empty.db_type, DatabaseType::SQLITE);
    EXPECT_EQ(empty.pg_port, 5432);
    EXPECT_EQ(empty.pg_schema, QString("books_schema"));
    EXPECT_EQ(empty.pool_minconn, 1);
    EXPECT_EQ(empty.pool_maxconn, 10);

    const DatabaseConfig pg = DatabaseConfig::from_dict(
        {{"db_type", "PostgreSQL"}, {"pg_host", "db"}, {"pg_port", "6543"}, {"pg_schema", "shelf"}});
    EXPECT_EQ(pg.db_type, DatabaseType::POSTGRESQL);
    EXPECT_EQ(pg.pg_port, 6543);
    EXPECT_EQ(pg.pg_schema, QString("shelf"));
    // The round trip holds to_dict and from_dict to the same keys: port 6543 lost on the way would
    // come back as the default 5432.
    EXPECT_EQ(DatabaseConfig::from_dict(pg.to_dict()), pg);

    // A value that is present but unusable raises, whereas a missing key takes its default.
    EXPECT_THROW(DatabaseConfig::from_dict({{"db_type", "mysql"}}), core::ValueError);
    EXPECT_THROW(DatabaseConfig::from_dict({{"pg_port", "five"}}), core::ValueError);

    const auto made = DatabaseConfig::create_postgresql("h", "d", "u", "p");
    EXPECT_EQ(made.db_type, DatabaseType::POSTGRESQL);
    EXPECT_EQ(made.pg_port, 5432);
    EXPECT_EQ(made.pg_schema, QString("books_schema"));
    // The password is "p", so "p@" would show up if the description spelled the login as
    // user:password@host.
    EXPECT_FALSE(made.describe().contains("p@"));
    EXPECT_EQ(database_type_value(DatabaseType::POSTGRESQL), QString("postgresql"));
}

class ProfilesTest : public ::testing::Test {
protected:
    void write_profiles_text(const QByteArray &text) { home.write_config_file(PROFILES_FILE_NAME, text); }
    TemporaryDataHome home;
};

TEST_F(ProfilesTest, ActiveConfigFallsBackToTheSelectorsConfiguration) {
    // Without any file: the local PostgreSQL default (the driver is part of the build).
    qputenv("PGPASSWORD", "local-secret");
    DatabaseConfig c = get_active_config();
    EXPECT_EQ(c.db_type, DatabaseType::POSTGRESQL);
    EXPECT_EQ(c.pg_host, QString("localhost"));
    EXPECT_EQ(c.pg_database, QString("eklo_db"));
    EXPECT_EQ(c.pg_user, QString("postgres"));
    EXPECT_EQ(c.pg_schema, QString("books_schema"));
    EXPECT_EQ(c.pg_password, QString("local-secret"));
    qunsetenv("PGPASSWORD");

    // The selector's saved configuration replaces the default.
    DatabaseSelector::save_config(DatabaseConfig::create_sqlite("/data/shelf.sqlite"));
    EXPECT_EQ(get_active_config().sqlite_path, QString("/data/shelf.sqlite"));

    struct Case {
        const char *text;
        const char *expected_path;
    };
    // Only the first text has an active profile that exists. A name not among the profiles, no
    // active name and no profiles at all each fall back to the selector's /data/shelf.sqlite,
    // which is why it is saved before the loop.
    const Case cases[] = {
        {R"({"profiles": {"a": {"db_type": "sqlite", "sqlite_path": "/p/a.sqlite"}}, "active_profile": "a"})",
         "/p/a.sqlite"},
        {R"({"profiles": {"a": {"db_type": "sqlite", "sqlite_path": "/p/a.sqlite"}}, "active_profile": "b"})",
         "/data/shelf.sqlite"},
        {R"({"profiles": {"a": {"db_type": "sqlite", "sqlite_path": "/p/a.sqlite"}}})", "/data/shelf.sqlite"},
        {R"({"active_profile": "a"})", "/data/shelf.sqlite"},
    };
    for (const auto &k : cases) {
        write_profiles_text(k.text);
        EXPECT_EQ(get_active_config().sqlite_path, QString(k.expected_path)) << k.text;
    }
}

// A profile with no db_type comes out as PostgreSQL here, although from_dict turns an empty map
// into SQLite.
TEST_F(ProfilesTest, PostgresProfileWithoutTypeAndMalformedFiles) {
    write_profiles_text(R"({"profiles": {"local_postgresql": {"pg_host": "db", "pg_port": 5433,
        "pg_database": "eklo", "pg_user": "u", "pg_password": "p"}}, "active_profile": "local_postgresql"})");
    const DatabaseConfig c = get_active_config();
    EXPECT_EQ(c.db_type, DatabaseType::POSTGRESQL);
    EXPECT_EQ(c.pg_port, 5433);
    EXPECT_EQ(c.pg_schema, QString("books_schema")); // where every tool of the database keeps its books

    // Broken JSON and valid JSON that is not an object both raise; they do not fall back to the
    // selector's configuration.
    write_profiles_text("{ not json");
    EXPECT_THROW(get_active_config(), core::ValueError);
    write_profiles_text("[1, 2]");
    EXPECT_THROW(get_active_config(), core::ValueError);
}

TEST_F(ProfilesTest, WritesKeepUnknownKeysAndStayPrivate) {
    write_profiles_text(R"({"profiles": {"a": {"db_type": "sqlite", "sqlite_path": "/a", "for_editor": true},
        "b": {"pg_host": "h", "requires_ssh_tunnel": true}}, "active_profile": "a", "note": "kept"})");
    // Switching the profile may change active_profile alone: the top-level note and the extra keys
    // inside both profiles have to survive the rewrite.
    set_active_profile("b");
    const QJsonObject file = read_profiles();
    EXPECT_EQ(file.value("active_profile").toString(), QString("b"));
    EXPECT_EQ(file.value("note").toString(), QString("kept"));
    EXPECT_TRUE(file.value("profiles").toObject().value("a").toObject().value("for_editor").toBool());
    EXPECT_TRUE(file.value("profiles").toObject().value("b").toObject().value("requires_ssh_tunnel").toBool());
    EXPECT_THROW(set_active_profile("missing"), core::KeyError);
    // Profiles can hold passwords, so neither group nor others may have the read bit; the mask
    // drops the other bits before the comparison.
    EXPECT_EQ(QFile::permissions(profiles_file_path()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    // The window entry is no part of a DatabaseConfig, so finding its 3 afterwards shows that
    // save_config merges into the existing file instead of replacing it.
    home.write_config_file(CONNECTION_CONFIG_FILE_NAME, R"({"db_type": "sqlite", "window": {"w": 3}})");
    DatabaseSelector::save_config(DatabaseConfig::create_postgresql("h", "d", "u", "p"));
    const QJsonObject saved = QJsonDocument::fromJson(core::read_file_bytes(DatabaseSelector::config_path())).object();
    EXPECT_EQ(saved.value("window").toObject().value("w").toInt(), 3);
    EXPECT_EQ(DatabaseSelector::load_config().pg_host, QString("h"));
}

// The order is: an explicit path, then EKLO_BOOK_DB_PATH, then the active profile's file if it
// exists, then the default path.
TEST_F(ProfilesTest, BookshelfPathPrecedence) {
    const QString profile_file = home.path("profile.sqlite");
    // An empty file will do: resolving the path needs the file to exist but does not require a
    // bookshelf inside.
    core::write_file_atomic(profile_file, "");
    write_profiles_text(QString(R"({"profiles": {"s": {"db_type": "sqlite", "sqlite_path": "%1"},
        "gone": {"db_type": "sqlite", "sqlite_path": "/no/such.sqlite"}}, "active_profile": "s"})")
                            .arg(profile_file)
                            .toUtf8());
    EXPECT_EQ(get_bookshelf_db_path("/x/../y/shelf.sqlite"), QString("/y/shelf.sqlite"));
    EXPECT_EQ(get_bookshelf_db_path("~/shelf.sqlite"), QDir::homePath() + "/shelf.sqlite");
    EXPECT_TRUE(QDir::isAbsolutePath(get_bookshelf_db_path("relative.sqlite")));
    EXPECT_EQ(get_bookshelf_db_path(), profile_file);
    qputenv("EKLO_BOOK_DB_PATH", "/env/shelf.sqlite");
    EXPECT_EQ(get_bookshelf_db_path(), QString("/env/shelf.sqlite"));
    // Left set, the variable would win over the profile again and hide the fallback tested next.
    qunsetenv("EKLO_BOOK_DB_PATH");
    set_active_profile("gone");
    EXPECT_EQ(get_bookshelf_db_path(), default_bookshelf_path());
    EXPECT_TRUE(default_bookshelf_path().endsWith("/eklo_book/Eklo_Bookshelf.sqlite"));
    // get_active_config raises on a file like this; the path lookup settles for the default
    // instead.
    write_profiles_text("{ broken");
    EXPECT_EQ(get_bookshelf_db_path(), default_bookshelf_path());
}

TEST_F(ProfilesTest, ConnectBookshelfDbOpensTheResolvedFile) {
    const QString file = home.path("shelf.sqlite");
    EXPECT_THROW(connect_bookshelf_db(file), core::FileNotFoundError);
    {
        // With these arguments the path refused just above is created. The block drops this handle
        // before the read-only connection opens.
        auto w = connect_bookshelf_db(file, false, 1.0, true);
        w->run("CREATE TABLE books (book_id INTEGER PRIMARY KEY)");
        w->commit();
    }
    qputenv("EKLO_BOOK_DB_PATH", file.toUtf8());
    auto ro = connect_bookshelf_db({}, true);
    // A count of 0 instead of a missing-table error shows that the empty path led through the
    // variable to the file made above.
    EXPECT_EQ(ro->run("SELECT count(*) FROM books").rows[0][0].toInt(), 0);
    EXPECT_THROW(ro->run("INSERT INTO books DEFAULT VALUES"), core::OperationalError);
    qunsetenv("EKLO_BOOK_DB_PATH");
}

} // namespace

// A file named as the bookshelf to work on is one, or it is refused naming the file: random
// bytes, an empty file, a SQLite database of something else.
TEST_F(ProfilesTest, OnlyABookshelfFileIsTakenAsOne) {
    QByteArray noise(4096, '\0');
    quint32 seed = 5;
    // Each byte is the top 8 bits of a 32-bit sequence that wraps on overflow, so every run writes
    // the same noise: seed 5 becomes 1222621274, whose top byte is 72.
    for (char &c : noise) c = char((seed = seed * 1103515245u + 12345u) >> 24);
    const QString random = home.path("random.sqlite");
    eklo::core::write_file_atomic(random, noise);
    const QString empty = home.path("empty.sqlite");
    eklo::core::write_file_atomic(empty, {});
    const QString other = home.path("other.sqlite");
    const QString shelf = home.path("shelf.sqlite");
    // Both are valid SQLite databases; their tables alone tell them apart, so other has to be
    // refused for its content, not its format.
    for (const QString &path : {other, shelf}) {
        auto c = Connection::open_sqlite(path, {.create = true});
        c->run(path == shelf ? "CREATE TABLE books (book_id INTEGER PRIMARY KEY)" : "CREATE TABLE notes (x)");
        if (path == shelf) c->run("CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY)");
        c->commit();
        c->close();
    }
    EXPECT_NO_THROW(check_bookshelf_file(shelf));
    for (const QString &path : {random, empty, other}) {
        try {
            check_bookshelf_file(path);
            ADD_FAILURE() << path.toStdString() << " was taken";
        } catch (const eklo::core::ValueError &e) {
            EXPECT_TRUE(e.message().startsWith(path + " is not a bookshelf")) << e.message().toStdString();
        }
    }
    EXPECT_EQ(eklo::core::read_file_bytes(empty), QByteArray()); // looked at, not made a database
    EXPECT_THROW(check_bookshelf_file(home.path("missing.sqlite")), eklo::core::FileNotFoundError);
}
