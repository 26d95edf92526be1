/*
 * Runs the books repository and the translation store against PostgreSQL, with a test schema for
 * each test. Beyond the shared repository checks, the tests pin down how transactions behave:
 * plain reads leave none open, a transaction or batch of the caller's stays open, a failed
 * repository write rolls back everything pending, and a failed translation save undoes just
 * itself. A second connection is used where a test has to show what another session sees or
 * whether it is held up by locks.
 */
#include "eklo_book/data/books_repository.h"
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/data/diagram_translations_db.h"
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/data/tests/repository_checks.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::testing;
namespace core = eklo::core;

namespace {

TEST(PostgresRepository, CurrentLayoutInItsOwnSchema) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    const auto ids = make_current_bookshelf(c, {pg.schema(), TableSpelling::LowerCase, true});
    EXPECT_EQ(detect_bookshelf_layout(c, pg.schema()), BookshelfLayout::Current);
    EXPECT_EQ(detect_bookshelf_layout(c, "public"), BookshelfLayout::None);
    EXPECT_EQ(page_text_column(c, pg.schema()), QString("content"));
    c->commit();

    const QString schema = pg.schema();
    // Builds a repository for whatever connection it is given, with the schema name captured by
    // value. Some of the checks below receive it together with the second connection, which sees
    // the first one's work only after a commit.
    const RepositoryFactory factory = [schema](const ConnectionPtr &conn) {
        return std::make_unique<PostgreSQLBooksRepository>(conn, schema);
    };
    // Statements name the schema, so they work with any search path.
    c->run("SET search_path TO public");
    // PostgreSQL undoes a SET when its transaction rolls back, so this commit keeps the path in
    // force through later rollbacks.
    c->commit();
    auto other = pg.connect();
    PostgreSQLBooksRepository repo(c, schema);
    EXPECT_EQ(repo.schema, schema);
    check_books_catalogue(repo, ids);
    // The scan counts are left out when the schema has no table of scans, instead of being given
    // as 0.
    EXPECT_FALSE(repo.get_all_books()[0].contains("scanned_pages"));
    check_diagram_round_trip(repo, ids);
    check_pages_and_links(repo, ids);
    check_link_update(repo, ids, other, factory);
    check_batch_mode(repo, ids, other, factory);
    check_new_book(repo, other, factory);

    // A schema named in capitals is the same schema: the server folds unquoted names.
    const QString capitals = schema.toUpper();
    EXPECT_EQ(PostgreSQLBooksRepository(c, capitals).get_page_diagram_links(ids.page1).size(), 2);
    EXPECT_FALSE(c->in_transaction());
    EXPECT_EQ(page_text_column(c, capitals), QString("content"));
    c->commit();

    // Schema names become part of the statement text, so the constructor refuses one that is not a
    // plain identifier.
    EXPECT_THROW(PostgreSQLBooksRepository(c, "books; DROP SCHEMA x"), core::ValueError);
    EXPECT_EQ(PostgreSQLBooksRepository(c).schema, QString("books_schema"));
}

TEST(PostgresRepository, FailedStatementRollsBackBeforeTheErrorIsRaised) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    const auto ids = make_current_bookshelf(c, {pg.schema(), TableSpelling::LowerCase, true});
    PostgreSQLBooksRepository repo(c, pg.schema());
    // With commits switched off, the rename below stays pending in the open transaction.
    repo.set_commit_writes(false);
    Diagram d = *repo.get_diagram_by_id(ids.diagram9);
    d.diagram_name = "pending";
    repo.update_diagram(d);
    Diagram bad = d;
    // Without its id the record is added as a new diagram, and the unknown book then breaks the
    // foreign key.
    bad.dia_id.reset();
    bad.book_id = 424242; // no such book: foreign key
    EXPECT_THROW(repo.add_diagram(bad), core::IntegrityError);
    EXPECT_FALSE(c->in_transaction());
    // The rollback takes the pending rename with it, so the stored name is back. A caller that
    // batches writes has to repeat the whole batch after a failure, not just the statement that
    // failed.
    EXPECT_EQ(repo.get_diagram_by_id(ids.diagram9)->diagram_name, QString("Problem 2"));
}

TEST(PostgresRepository, ReadsLeaveNoTransactionToHoldUpSchemaChanges) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    const auto ids = make_current_bookshelf(c, {pg.schema(), TableSpelling::LowerCase, false});
    create_diagram_translations_store(c, pg.schema());
    PostgreSQLBooksRepository repo(c, pg.schema());
    DiagramTranslationsDB store(c, pg.schema());
    EXPECT_EQ(repo.get_all_books().size(), 2);
    EXPECT_TRUE(repo.get_book_by_id(ids.book_en));
    EXPECT_EQ(repo.get_pages_by_book(ids.book_en).size(), 3);
    EXPECT_EQ(repo.get_page_diagram_links(ids.page1).size(), 2);
    EXPECT_TRUE(repo.get_diagram_by_id(ids.diagram9));
    EXPECT_TRUE(store.available());
    EXPECT_TRUE(store.get_all_translations(ids.diagram9).isEmpty());
    EXPECT_FALSE(c->in_transaction());

    // Another session changes the tables the reads touched, without waiting for this one.
    auto other = pg.connect();
    // ALTER TABLE ADD COLUMN needs an exclusive lock, which conflicts even with the lock a SELECT
    // holds until its transaction ends. The timeout turns a wait behind a transaction left open
    // into an error after two seconds instead of a hang.
    other->run("SET lock_timeout = '2s'");
    for (const char *t :
         {"books", "book_translations", "book_pages", "page_diagram_links", "book_diagrams", "diagram_translations"})
        EXPECT_NO_THROW(other->run("ALTER TABLE " + pg.schema() + "." + t + " ADD COLUMN probe INTEGER")) << t;
    other->commit();

    // A transaction the caller opened, or a batch of the caller's, stays open.
    c->run("SELECT 1");
    // The SELECT above opened the transaction on the caller's behalf, so neither of these reads
    // may end it.
    repo.get_all_books();
    store.get_all_translations(ids.diagram9);
    EXPECT_TRUE(c->in_transaction());
    c->rollback();
    // In batch mode a read can come between pending writes, so it must not end the transaction.
    // Here the read itself opens one and leaves it open.
    repo.set_commit_writes(false);
    repo.get_pages_by_book(ids.book_en);
    EXPECT_TRUE(c->in_transaction());
    c->rollback();
}

TEST(PostgresRepository, CatalogueCountsScans) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    const auto ids = make_current_bookshelf(c, {pg.schema(), TableSpelling::LowerCase, true});
    c->run("CREATE TABLE " + pg.schema() +
           ".book_page_diagram_scans (book_id INTEGER, page_number INTEGER, frame_count INTEGER)");
    // Page 2 has a scan row without a frame count. It still counts as a scanned page, and its null
    // adds nothing: 3 pages and 3 + 4 = 7 frames.
    c->run("INSERT INTO " + pg.schema() + ".book_page_diagram_scans VALUES (?, 1, 3), (?, 2, NULL), (?, 3, 4)",
           {ids.book_en, ids.book_en, ids.book_en});
    c->commit();
    const auto books = PostgreSQLBooksRepository(c, pg.schema()).get_all_books();
    EXPECT_EQ(books[0].value("scanned_pages").toInt(), 3);
    EXPECT_EQ(books[0].value("scanned_frames").toInt(), 7);
    // The table of scans exists here, so a book without any scans gets zeros and not missing keys.
    EXPECT_EQ(books[1].value("scanned_pages").toInt(), 0);
    EXPECT_EQ(books[1].value("scanned_frames").toInt(), 0);
}

TEST(PostgresRepository, TranslationStoreWithSavepoint) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    {
        DiagramTranslationsDB missing(c, pg.schema());
        EXPECT_FALSE(missing.available());
    }
    create_diagram_translations_store(c, pg.schema());
    DiagramTranslationsDB store(c, pg.schema());
    ASSERT_TRUE(store.available());
    c->run("CREATE TABLE " + pg.schema() + ".marker (v INTEGER)");
    c->run("INSERT INTO " + pg.schema() + ".marker VALUES (1)"); // the caller's own work
    const qint64 id = store.save_translation(9, "uk", "(;C[uk])", "h");
    EXPECT_EQ(store.save_translation(9, "uk", "(;C[uk2])", "h2"), id);
    // After an error PostgreSQL refuses further statements in a transaction until it is rolled
    // back, at least to a savepoint. The store therefore needs a savepoint around its write; a
    // full rollback would also take the caller's uncommitted marker row.
    EXPECT_THROW(store.save_translation(9, QString(), "x", "h"), core::IntegrityError); // NULL language
    // The failure undid only itself: the transaction goes on.
    EXPECT_TRUE(c->in_transaction());
    // This save shows that the transaction is still usable after the failure.
    store.save_translation(9, "en", "(;C[en])", "h3");
    c->commit();
    const auto all = store.get_all_translations(9);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].value("language").toString(), QString("en"));
    EXPECT_EQ(all[1].value("sgf_translated").toString(), QString("(;C[uk2])"));
    // The marker row was inserted before the failed save and committed after it, so finding it
    // proves that the caller's own work was kept.
    EXPECT_EQ(c->run("SELECT count(*) FROM " + pg.schema() + ".marker").rows[0][0].toInt(), 1);
}

} // namespace
