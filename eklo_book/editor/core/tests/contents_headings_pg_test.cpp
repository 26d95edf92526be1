/*
 * Runs the insertion of contents headings on PostgreSQL, where its lock and its isolation can be
 * watched from outside. One connection seeds a book and does the run inside a Transaction, while a
 * second one looks on during the run and again after it. Without a test server the test is
 * skipped.
 */
#include "eklo_book/editor/core/contents_headings.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/text/page_text_save.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace ch = eklo::book::editor::contents_headings;
namespace fx = eklo::book::testing;

namespace {

// The run holds the book's page-writers lock (so a problem-book rebuild cannot store over it) and
// marks the book as changed; a second connection sees nothing before the commit.
TEST(ContentsHeadingsPg, WritesUnderTheBooksLockAndMarksTheBook) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    const QString s = schema.schema();
    const auto t = [&](const char *name) { return qualified_table(s, QString::fromLatin1(name)); };
    ConnectionPtr c = schema.connect();
    BookshelfSchemaOptions options;
    options.schema = s;
    create_bookshelf_schema(c, options);
    // The old updated_at makes the last check meaningful: a time within the past hour can then
    // come only from the run.
    c->execute(QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path, updated_at) VALUES (5, 'b', 'b.pdf', "
                              "'2000-01-01')")
                   .arg(t("books")));
    c->execute(QStringLiteral("INSERT INTO %1 (content_id, book_id, num_page, level) VALUES (1, 5, 4, 2)")
                   .arg(t("book_contents")));
    c->execute(QStringLiteral("INSERT INTO %1 (content_id, language, name) VALUES (1, 'en', 'Ko')")
                   .arg(t("content_translations")));
    // The seed must be committed before the run, or the second connection's empty reads below
    // would prove nothing.
    c->commit();

    ConnectionPtr other = schema.connect();
    {
        // No explicit commit follows. Leaving this block ends the Transaction, which commits, so
        // the checks inside it see the run still open.
        Transaction run(c);
        const ch::Result result = ch::insert_contents_headings(*c, s, 5, "en", "en");
        EXPECT_EQ(result.pages_changed, 1);
        // The lock is looked up by the backend pid of the running connection and keyed by book id
        // 5.
        EXPECT_TRUE(fx::holds_advisory_lock(*other, fx::backend_pid(*c), PAGE_WRITERS_LOCK_NAMESPACE, 5));
        EXPECT_EQ(other->execute(QStringLiteral("SELECT count(*) FROM %1").arg(t("page_translations")))
                      .fetchone()
                      .value()[0]
                      .toInt(),
                  0);
        other->rollback();
    }
    // The seed has no row for page 4, so a match in this join shows that the run created both the
    // page and its text. The entry's level 2 gives the two hash signs.
    EXPECT_EQ(other
                  ->execute(QStringLiteral("SELECT pt.content FROM %1 pt JOIN %2 p ON p.page_id = pt.page_id WHERE "
                                           "p.page_number = 4")
                                .arg(t("page_translations"), t("book_pages")))
                  .fetchone()
                  .value()[0]
                  .toString(),
              "## Ko\n");
    EXPECT_TRUE(other->execute(QStringLiteral("SELECT updated_at > now() - interval '1 hour' FROM %1").arg(t("books")))
                    .fetchone()
                    .value()[0]
                    .toBool());
    other->rollback();

    // A schema name that is no identifier never reaches a statement.
    EXPECT_THROW(ch::insert_contents_headings(*c, "books; DROP TABLE x", 5, "en", "en"), eklo::core::ValueError);
    c->rollback();
    other->close();
    c->close();
}

} // namespace
