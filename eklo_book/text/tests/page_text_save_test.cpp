/*
 * Saves and reads page texts through the process-wide database manager, on SQLite files and
 * PostgreSQL schemas made for each test. A test builds its tables over a connection of its own and
 * commits them; `activate` then writes a profile for that database and resets the manager, so the
 * next save or fetch opens it. `check_saves` holds the expectations both back ends share, while
 * the other tests cover older table layouts, the per-book lock and the choice of text column. The
 * tests end with another reset, and those for PostgreSQL skip themselves when no server is there.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/page_text_save.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace eklo::book;
namespace fx = eklo::book::testing;

// With two different namespaces the advisory locks of the two writers would have different keys,
// and a save would no longer wait for a problem-book store of the same book.
static_assert(PAGE_WRITERS_LOCK_NAMESPACE == problem_book::PROBLEM_BOOK_LOCK_NAMESPACE,
              "page saves and problem-book stores serialise on one key");

namespace {

// Call it after the tables are committed and before the first save or fetch. The profile is
// written before the reset, so a manager made afterwards finds it.
void activate(const fx::TemporaryDataHome &home, const DatabaseConfig &config) {
    const QJsonObject file{{"active_profile", "t"},
                           {"profiles", QJsonObject{{"t", QJsonObject::fromVariantMap(config.to_dict())}}}};
    home.write_config_file("db_profiles.json", QJsonDocument(file).toJson());
    _reset_db_manager();
}

// Book 3 with page 1 holding an English and a Russian text.
void fill(const ConnectionPtr &c, const QString &schema) {
    BookshelfSchemaOptions options;
    // SQLite tests pass an empty name and PostgreSQL tests the name of their schema; the table
    // names below are built from the same value, so one set of inserts serves both.
    options.schema = schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *table) { return qualified_table(schema, QString::fromLatin1(table)); };
    c->execute(
        QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')").arg(t("books")));
    // The page's id 10 differs from its number 1, so code that mixed up the two would miss this
    // row.
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (10, 3, 1)").arg(t("book_pages")));
    c->execute(
        QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (10, 'en', 'One'), (10, 'ru', 'Один')")
            .arg(t("page_translations")));
    // The manager uses another connection, which sees these rows only once they are committed.
    c->commit();
}

// What a save must have done, whatever the back end.
void check_saves() {
    // Only the Russian text changes; its emphasis spans are merged.
    persist_all_translations(3, 1, {{"ru", "**а** **б**"}});
    // The English text was not passed to the save and must still be there: languages that are not
    // named keep their text.
    EXPECT_EQ(fetch_all_page_translations(3, 1), (QMap<QString, QString>{{"en", "One"}, {"ru", "**а б**"}}));
    // A page without a row gets one, with a translation per language.
    persist_all_translations(3, 7, {{"en", "Seven"}, {"uk", "Сім"}});
    EXPECT_EQ(fetch_all_page_translations(3, 7), (QMap<QString, QString>{{"en", "Seven"}, {"uk", "Сім"}}));
    // Asked after the last fetch, so a transaction left open by that read would fail here too.
    EXPECT_FALSE(get_db_manager().get_connection()->in_transaction()) << "committed";

    // Each row lacks one half of the key, the book or the page; either gap must be refused.
    const struct {
        std::optional<qint64> book;
        std::optional<int> page;
    } inactive[] = {{std::nullopt, 1}, {3, std::nullopt}};
    for (const auto &k : inactive) {
        try {
            persist_all_translations(k.book, k.page, {{"en", "x"}});
            ADD_FAILURE() << "saved without an active page";
        } catch (const eklo::core::ValueError &e) {
            EXPECT_STREQ(e.what(), "No active page to save");
        }
    }
}

} // namespace

TEST(PageTextSave, SavesOnSqlite) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    fill(c, QString());
    // Closed before the manager opens the file, so the checks work on what was really stored in
    // it.
    c->close();
    activate(home, DatabaseConfig::create_sqlite(path));
    check_saves();
    // Done while `home` still exists, so the manager is dropped before the directory it points
    // into.
    _reset_db_manager();
}

// Files of older layouts: the translation text column named page_text, or no translation table at
// all (the page's single text takes the English, else the Russian text).
TEST(PageTextSave, OlderSqliteFiles) {
    const struct {
        const char *name;
        const char *translations; // nullptr: no such table
        // `saved` goes into the save and `read` must come back from the fetch. Without a
        // translation table the page's one text is read as English, so {"ru": "Текст"} returns as
        // {"en": "Текст"}.
        QMap<QString, QString> saved;
        QMap<QString, QString> read;
    } cases[] = {
        {"page_text column",
         "CREATE TABLE page_translations (page_translation_id INTEGER PRIMARY KEY, page_id INTEGER, language TEXT, "
         "page_text TEXT)",
         {{"ru", "Текст"}},
         {{"ru", "Текст"}}},
        {"no table, English first", nullptr, {{"en", "Text"}, {"ru", "Текст"}}, {{"en", "Text"}}},
        {"no table, Russian", nullptr, {{"ru", "Текст"}}, {{"en", "Текст"}}},
    };
    for (const auto &k : cases) {
        fx::TemporaryDataHome home;
        const QString path = home.path("old.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        // There is no books table here, so a save must manage without one. In the first case
        // page_text exists in both tables, and the text must come back under "ru", from the
        // translation table.
        c->execute("CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INTEGER NOT NULL, page_number "
                   "INTEGER NOT NULL, page_text TEXT NOT NULL)");
        if (k.translations) c->execute(QString::fromLatin1(k.translations));
        c->commit();
        c->close();
        activate(home, DatabaseConfig::create_sqlite(path));
        persist_all_translations(3, 2, k.saved); // the page row needs its single text at once
        EXPECT_EQ(fetch_all_page_translations(3, 2), k.read) << k.name;
        _reset_db_manager();
    }
}

TEST(PageTextSave, SavesOnPostgresqlUnderTheLockAndMarksTheBook) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    ConnectionPtr c = schema.connect();
    fill(c, schema.schema());
    // Moved far into the past, as a timestamp set when the row was made a moment ago would also
    // pass the check below.
    c->execute(
        QStringLiteral("UPDATE %1 SET updated_at = '2000-01-01'").arg(qualified_table(schema.schema(), "books")));
    // An open update would keep the book's row locked, and the save's own change of that row would
    // wait for it.
    c->commit();
    activate(home, schema.config());
    check_saves();
    const auto updated = c->execute(QStringLiteral("SELECT updated_at > now() - interval '1 hour' FROM %1")
                                        .arg(qualified_table(schema.schema(), "books")))
                             .fetchone();
    EXPECT_TRUE(updated.value()[0].toBool()) << "the book is marked as changed";
    // Ends the transaction the select opened, which still holds a read lock on the table.
    c->rollback();
    c->close();
    _reset_db_manager();
}

// A problem-book rebuild holding the book's lock: the save waits for it, then commits its texts.
TEST(PageTextSave, WaitsForAProblemBookRebuildHoldingTheLock) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    {
        ConnectionPtr c = schema.connect();
        fill(c, schema.schema());
        c->close();
    }
    activate(home, schema.config());
    // The save may start only once the other thread has the lock; otherwise it could finish first
    // and never be seen waiting.
    std::promise<void> locked;
    // The thread alone touches this until the join, after which the test reads it, so a plain bool
    // is enough.
    bool saw_waiter = false;
    std::thread rebuild([&] {
        ConnectionPtr own = schema.connect();
        // The lock belongs to the transaction and lasts until the commit below, so nothing in the
        // loop may commit or roll back. The second key, 3, is the book.
        own->execute("SELECT pg_advisory_xact_lock(42817, 3)");
        locked.set_value();
        // Held until the save is seen waiting for the same key.
        for (int i = 0; i < 2000 && !saw_waiter; ++i) {
            // PostgreSQL lists a two-key advisory lock with the keys in classid and objid and with
            // objsubid 2. NOT granted leaves out this thread's own lock, and the view shows the
            // current locks even inside one long transaction.
            saw_waiter = own->execute("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted "
                                      "AND classid = 42817 AND objid = 3 AND objsubid = 2")
                             .fetchone()
                             .value()[0]
                             .toInt() > 0;
            // 2000 rounds of 5 ms give up after some ten seconds, so a save that takes no lock
            // fails the test instead of hanging it.
            if (!saw_waiter) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        own->execute(
            QStringLiteral("UPDATE %1 SET book_name = 'rebuilt'").arg(qualified_table(schema.schema(), "books")));
        own->commit();
        own->close();
    });
    locked.get_future().wait();
    persist_all_translations(3, 1, {{"en", "After the rebuild"}});
    rebuild.join();
    EXPECT_TRUE(saw_waiter) << "the save waited for the lock";
    EXPECT_EQ(fetch_all_page_translations(3, 1).value("en"), "After the rebuild");
    _reset_db_manager();
}

// The column probe reads the connection's own schema only: another bookshelf schema in the same
// database with the other column name does not decide it. A schema with neither column fails the
// whole save and leaves the page as it was.
TEST(PageTextSave, TextColumnOfTheCurrentSchemaOnly) {
    fx::PgTestSchema other;
    fx::PgTestSchema schema;
    if (!schema.ok() || !other.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    ConnectionPtr c = schema.connect();
    fill(c, schema.schema());
    ConnectionPtr o = other.connect();
    fill(o, other.schema());
    o->close();
    const QString translations = qualified_table(schema.schema(), "page_translations");
    c->execute(QStringLiteral("ALTER TABLE %1 RENAME COLUMN content TO page_text").arg(translations));
    // Until the commit the ALTER keeps the table locked, and the save below would wait for it.
    c->commit();
    activate(home, schema.config());
    EXPECT_EQ(page_translation_content_column(get_db_manager().get_connection()), "page_text");
    persist_all_translations(3, 1, {{"ru", "Новый"}});
    // Reads page_text by name instead of calling the fetch, so the check does not depend on the
    // column probe.
    EXPECT_EQ(c->execute(QStringLiteral("SELECT page_text FROM %1 WHERE language = 'ru'").arg(translations))
                  .fetchone()
                  .value()[0]
                  .toString(),
              "Новый");
    c->rollback();

    // The manager is not reset here, so a column name remembered from the save above would not
    // give the expected error.
    c->execute(QStringLiteral("ALTER TABLE %1 RENAME COLUMN page_text TO body").arg(translations));
    c->commit();
    try {
        persist_all_translations(3, 9, {{"ru", "x"}});
        ADD_FAILURE() << "saved without a text column";
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_STREQ(e.what(), "Failed to save translations: page_translations.content column not found");
    }
    EXPECT_FALSE(c->execute(QStringLiteral("SELECT 1 FROM %1 WHERE page_number = 9")
                                .arg(qualified_table(schema.schema(), "book_pages")))
                     .fetchone()
                     .has_value())
        << "the page row made for the save was rolled back";
    c->rollback();
    c->close();
    _reset_db_manager();
}
