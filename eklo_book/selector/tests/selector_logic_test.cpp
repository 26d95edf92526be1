/*
 * Tests the choosers' logic without opening a window: how a profile file becomes display entries,
 * which files are offered as databases, and which of them open_books_database() accepts. The
 * profile test works on JSON held in memory. The database tests build real files in a temporary
 * folder owned by the fixture, so each test starts with an empty one.
 */
#include "eklo_book/db/connection.h"
#include "eklo_book/selector/database_files.h"
#include "eklo_book/selector/profile_entries.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace core = eklo::core;

namespace {

TEST(ProfileEntries, NameKindAndLocationWithoutPasswords) {
    // "shared" has no "db_type" and must still come out as PostgreSQL, "odd" names an unknown
    // kind, and "broken" is a number instead of an object, so three of the four are listed.
    const QJsonObject file = QJsonDocument::fromJson(R"({
        "active_profile": "shared",
        "profiles": {
            "shared": {"pg_host": "db.example", "pg_port": 5433, "pg_database": "books", "pg_user": "ann",
                       "pg_password": "secret", "pg_schema": "books_schema", "for_editor": true},
            "local": {"db_type": "sqlite", "sqlite_path": "/data/Eklo_Bookshelf.sqlite"},
            "odd": {"db_type": "oracle"},
            "broken": 5
        },
        "extra": 1})")
                                 .object();
    const QList<ProfileEntry> entries = profile_entries(file);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].name, QString("local"));
    EXPECT_EQ(entries[0].kind, QString("SQLite"));
    EXPECT_EQ(entries[0].location, QString("/data/Eklo_Bookshelf.sqlite"));
    EXPECT_FALSE(entries[0].active);
    EXPECT_EQ(entries[1].name, QString("odd"));
    EXPECT_EQ(entries[1].kind, QString("oracle"));
    EXPECT_EQ(entries[2].name, QString("shared"));
    EXPECT_EQ(entries[2].kind, QString("PostgreSQL"));
    EXPECT_EQ(entries[2].location, QString("ann@db.example:5433/books, schema books_schema"));
    EXPECT_TRUE(entries[2].active);
    EXPECT_TRUE(entries[2].data.value("for_editor").toBool());
    for (const ProfileEntry &e : entries) EXPECT_FALSE(e.location.contains("secret"));
    EXPECT_TRUE(profile_entries(QJsonObject()).isEmpty());
}

class DatabaseFilesTest : public ::testing::Test {
protected:
    // The file is empty, which is enough for tests that go by folder and name.
    QString touch(const QString &folder, const QString &name) const {
        QDir().mkpath(dir.filePath(folder));
        const QString path = QDir(dir.filePath(folder)).filePath(name);
        core::write_file_atomic(path, "");
        return path;
    }
    QString shelf(const QString &name, const QString &table) const {
        const QString path = dir.filePath(name);
        auto c = Connection::open_sqlite(path, {5.0, false, true});
        c->run("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY)");
        // Committed before close() so that the table is in the file when a test opens it again.
        c->commit();
        c->close();
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(DatabaseFilesTest, CandidatesByFolderAndNameCurrentFirstAtMostTen) {
    // The upper-case "a.DB" must be accepted and sorted before "b.sqlite", while the text file and
    // the "-wal" file made below must not be listed.
    const QString b = touch("one", "b.sqlite"), a = touch("one", "a.DB"), c = touch("one", "c.sqlite3");
    touch("one", "notes.txt");
    touch("one", "x.sqlite-wal");
    const QString z = touch("two", "z.db");
    const QString current = touch("elsewhere", "current.sqlite");
    // Folder "one" is given twice, yet its files may appear once.
    const QStringList folders = {dir.filePath("one"), dir.filePath("two"), dir.filePath("one")};
    EXPECT_EQ(candidate_database_files({}, folders), (QStringList{a, b, c, z}));
    EXPECT_EQ(candidate_database_files(current, folders), (QStringList{current, a, b, c, z}));
    // A current file that is also found in a folder moves to the front and is not repeated; one
    // that does not exist is dropped.
    EXPECT_EQ(candidate_database_files(b, folders), (QStringList{b, a, c, z}));
    EXPECT_EQ(candidate_database_files(dir.filePath("gone.sqlite"), folders), (QStringList{a, b, c, z}));
    for (int i = 0; i < 12; ++i) touch("many", QString("f%1.db").arg(i, 2, 10, QChar('0')));
    // The limit of ten counts the current file: current plus f00 to f08 makes ten, so f09 to f11
    // fall away. The zero padding keeps name order equal to number order.
    const QStringList many = candidate_database_files(current, {dir.filePath("many")});
    EXPECT_EQ(many.size(), 10);
    EXPECT_EQ(many.first(), current);
    EXPECT_TRUE(many.last().endsWith("f08.db"));
    // The working folder, its parent and the parent of the program's folder.
    QStringList expected_folders = {QDir::current().absolutePath()};
    // Two of these can be the same folder, for instance when the program lies directly below the
    // working folder; it is then expected once.
    for (const QString &f : {QFileInfo(QDir::current().absolutePath()).dir().absolutePath(),
                             QFileInfo(QCoreApplication::applicationDirPath()).dir().absolutePath()})
        if (!expected_folders.contains(f)) expected_folders << f;
    EXPECT_EQ(database_search_folders(), expected_folders);
}

TEST_F(DatabaseFilesTest, OnlyFilesWithABooksTableAreOpened) {
    for (const char *table : {"Books", "Go_Books", "books"}) {
        const QString path = shelf(QString(table) + ".sqlite", table);
        auto c = open_books_database(path);
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->closed());
        c->close();
    }
    const QString other = shelf("other.sqlite", "Players");
    const QString garbage = dir.filePath("garbage.db");
    core::write_file_atomic(garbage, QByteArray(4096, 'x'));
    // Gives the error's kind and text as one string, or "opened"; an exception of another type
    // would fail the test.
    auto message = [](const QString &path) {
        try {
            open_books_database(path);
        } catch (const core::Error &e) {
            return QString(e.kind()) + ": " + e.message();
        }
        return QString("opened");
    };
    EXPECT_EQ(message(""), QString("ValueError: Choose a database file."));
    EXPECT_EQ(message(dir.filePath("none.sqlite")),
              "FileNotFoundError: Database file not found: " + dir.filePath("none.sqlite"));
    EXPECT_EQ(message(other), "ValueError: No Books table in " + other);
    // The wording for a file that is no database is left open; it just has to be refused.
    EXPECT_NE(message(garbage), QString("opened"));
    EXPECT_EQ(message(dir.path()), "FileNotFoundError: Database file not found: " + dir.path());
}

} // namespace
