/*
 * Runs the shared contents checks on a PostgreSQL schema and adds a race that needs several
 * sessions at once. In the race one connection holds an uncommitted title change, a thread calls
 * apply(), and a third connection watches the server until that thread is seen waiting for its
 * table lock. Only then is the title committed, so apply() has to notice it and refuse. Without a
 * test server both tests are skipped.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/book_toc_sync_repository.h"
#include "eklo_book/editor/translator/tests/book_toc_sync_checks.h"
#include "eklo_core/errors.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace fx = eklo::book::testing;

TEST(BookTocSyncRepositoryPg, SnapshotAndWriteOnPostgresql) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    // The repository finds its database through the active profile, so this has to come before the
    // checks.
    fx::activate_profile(home, schema.config());
    fx::check_book_toc_sync_repository([&] { return schema.connect(); }, schema.schema());
}

namespace {

// Whether a LOCK TABLE statement on the schema waits for a lock (checked every 10 ms, at most 10 s).
bool wait_for_blocked_lock(eklo::book::Connection &watch, const QString &schema) {
    for (int i = 0; i < 1000; ++i) {
        // The polling query begins with SELECT, so it does not count itself. strpos takes the
        // schema name literally, where LIKE would treat an underscore in it as a wildcard.
        auto row = watch
                       .execute("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                "AND query LIKE 'LOCK TABLE%' AND strpos(query, ?) > 0",
                                {schema + "."})
                       .fetchone();
        // PostgreSQL keeps its activity view fixed within a transaction once it has been read, so
        // without ending the transaction each round could see the first answer again.
        watch.rollback();
        if (row && (*row)[0].toInt() > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(BookTocSyncRepositoryPg, TheWriteWaitsForAnOpenRetitleAndThenSeesIt) {
    using namespace eklo::book;
    using namespace eklo::book::translator;
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    fx::activate_profile(home, schema.config());
    const QString p = schema.schema() + ".";
    {
        ConnectionPtr c = schema.connect();
        create_bookshelf_schema(c, {.schema = schema.schema()});
        for (const QString &sql :
             {QStringLiteral("INSERT INTO %1books (book_id, book_name, pdf_path) VALUES (4, 'T', 't.pdf')"),
              QStringLiteral("INSERT INTO %1book_pages (page_id, book_id, page_number) VALUES (41, 4, 1)"),
              QStringLiteral(
                  "INSERT INTO %1page_translations (page_id, language, content) VALUES (41, 'ru', '- Old pg5')"),
              QStringLiteral("INSERT INTO %1book_contents (content_id, book_id, num_page, level) VALUES (1, 4, 5, 1)"),
              QStringLiteral(
                  "INSERT INTO %1content_translations (content_id, language, name) VALUES (1, 'ru', 'New')")})
            c->execute(sql.arg(p));
        c->commit();
        c->close();
    }
    BookTocSyncRepository repo({4});
    const wud_text::ContentsSnapshot snapshot = repo.snapshot("ru", {1});
    const QList<wud_text::ContentsChange> changes = wud_text::contents_updates(snapshot.contents, snapshot.pages);
    // The page says Old and the entry says New, which gives one pending edit.
    ASSERT_EQ(changes.size(), 1);

    ConnectionPtr editor = schema.connect();
    // Left uncommitted on purpose: the open transaction holds a lock on the table, and the writer
    // has to queue behind it.
    editor->execute(QStringLiteral("UPDATE %1content_translations SET name = 'Newer' WHERE content_id = 1").arg(p));
    // Written by the thread and read only after join(), so it needs no lock.
    QString failure = "<no error>";
    std::thread writer([&] {
        // An exception leaving a thread function ends the process, so the refusal is caught here.
        try {
            repo.apply("ru", snapshot, changes);
        } catch (const eklo::core::Error &e) {
            failure = e.message();
        }
    });
    ConnectionPtr watch = schema.connect();
    // Kept in a variable and checked after join(): returning early would destroy a joinable thread
    // object, which calls std::terminate, and without the commit below the writer would stay
    // blocked.
    const bool blocked = wait_for_blocked_lock(*watch, schema.schema());
    editor->commit();
    writer.join();
    EXPECT_TRUE(blocked) << "the write takes its table locks before it reads";
    // Had apply() compared the titles before taking its locks, it would have seen New, matched the
    // snapshot and overwritten the page.
    EXPECT_EQ(failure, "TOC or page text changed since preview. Reopen the task; nothing was saved.");
    auto row = watch->execute(QStringLiteral("SELECT content FROM %1page_translations WHERE page_id = 41").arg(p))
                   .fetchone();
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[0].toString(), "- Old pg5");
    watch->close();
    editor->close();
}
