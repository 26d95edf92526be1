/*
 * Covers the contents repository on SQLite: the shared checks on a fresh file, the refusal to work
 * after the active profile moves to another file, and the JSON backup of a planned change. The
 * first two write a temporary database and activate a profile for it, since the repository takes
 * no path or connection. The backup test needs no database and calls the writer directly with
 * hand-made values.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/book_toc_sync_repository.h"
#include "eklo_book/editor/translator/tests/book_toc_sync_checks.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;
using namespace eklo::book::wud_text;
namespace fx = eklo::book::testing;

TEST(BookTocSyncRepository, SnapshotAndWriteOnSqlite) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    // Creates the file up front, because the connections opened by the checks do not ask for
    // creation.
    Connection::open_sqlite(path, {.create = true})->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    fx::check_book_toc_sync_repository([&] { return Connection::open_sqlite(path); }, QString());
}

TEST(BookTocSyncRepository, RefusesAnotherActiveDatabase) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    create_bookshelf_schema(c, {});
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    // Built while the first file is active; that is the database it expects from then on.
    BookTocSyncRepository repo({4});
    const QString second = home.path("second.sqlite");
    // The copy has the same tables, so a schema difference cannot explain the refusal. Neither
    // file holds book 4, so the expected message also shows that the database is checked before
    // the pages are looked up.
    QFile::copy(path, second);
    fx::activate_profile(home, DatabaseConfig::create_sqlite(second));
    try {
        repo.snapshot(QStringLiteral("ru"), {2});
        FAIL();
    } catch (const eklo::core::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The active database changed. Reopen Translator."));
    }
}

TEST(BookTocSyncRepository, BackupHoldsSnapshotAndChangesInOrder) {
    QTemporaryDir dir;
    // The test does not create this subfolder, so the backup writer has to.
    const QString folder = dir.filePath("tmp");
    ContentsSnapshot snapshot;
    snapshot.contents << ContentsEntry{51, 5, 1, QStringLiteral("Начало")};
    snapshot.pages << ContentsPage{402, 2, QStringLiteral("- Старое pg5\n")};
    const QList<ContentsChange> changes{{402, 2, QStringLiteral("- Старое pg5\n"), QStringLiteral("- Начало pg5\n")}};
    const QString first = write_contents_backup(folder, 4, "ru", "abc", snapshot, changes);
    const QString second = write_contents_backup(folder, 4, "ru", "abc", snapshot, changes);
    EXPECT_NE(first, second) << "every write keeps its own backup";
    EXPECT_TRUE(
        QRegularExpression("^book4_contents_backup_[0-9a-f]{32}\\.json$").match(QFileInfo(first).fileName()).hasMatch())
        << first.toStdString();
    // Read after the second write, so it also shows that the first backup was left as it was.
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as exact text because the key order counts: QJsonObject would sort the keys and put
    // `database` before `language`. Cyrillic stays readable, line breaks inside strings are
    // escaped, and the file ends with a newline.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).toStdString(), R"({
  "book_id": 4,
  "language": "ru",
  "database": "abc",
  "snapshot": {
    "contents": [
      {
        "id": 51,
        "page": 5,
        "level": 1,
        "name": "Начало"
      }
    ],
    "pages": [
      {
        "id": 402,
        "page": 2,
        "text": "- Старое pg5\n"
      }
    ]
  },
  "changes": [
    {
      "id": 402,
      "page": 2,
      "before": "- Старое pg5\n",
      "after": "- Начало pg5\n"
    }
  ]
}
)");
}
