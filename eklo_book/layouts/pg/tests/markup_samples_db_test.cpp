/*
 * Checks, on a real bookshelf schema in PostgreSQL, that page samples for markup are read
 * correctly and that bad schema names are refused. The fixture fills a schema with two books
 * through one connection, commits, and the tests read the first book back through that same
 * connection. Expected values are whole samples, compared field by field through equality, so page
 * size, text length and boxes are checked together.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/layouts/pg/markup_samples.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using eklo::book::ConnectionPtr;

namespace {

class MarkupSamples : public ::testing::Test {
protected:
    eklo::book::testing::PgTestSchema pg;
    ConnectionPtr conn;
    qint64 book = 0;

    void SetUp() override {
        ASSERT_TRUE(pg.ok());
        eklo::book::BookshelfSchemaOptions o;
        o.schema = pg.schema();
        o.library_catalogue = false;
        eklo::book::create_bookshelf_schema(pg.connect(), o);
        conn = pg.connect();
        // The second book exists only to own page 4, which must not show up when the first book is
        // read.
        book = insert("INSERT INTO {s}.books (primary_language) VALUES ('en') RETURNING book_id");
        const qint64 other = insert("INSERT INTO {s}.books (primary_language) VALUES ('en') RETURNING book_id");
        // Page 2: two texts and three boxes (slot 2, slot null, and an empty one); page 1: a text only;
        // page 3: nothing; page 4 belongs to another book.
        const qint64 p2 = page(book, 2);
        // These texts have 12 and 14 characters. The Ukrainian one takes more bytes in UTF-8, so
        // the expected 14 also shows that characters are counted.
        text(p2, "en", "twelve chars");
        text(p2, "uk", "чотирнадцять!!");
        link(p2, 2, {300, 100, 500, 300});
        link(p2, QVariant(), {100, 100, 200, 250});
        link(p2, 1, {50, 50, 50, 90}); // no width
        link(p2, 3, {QVariant(), 1, 2, 3});
        text(page(book, 1), "en", "abc");
        page(book, 3);
        link(page(other, 4), 1, {1, 1, 9, 9});
        conn->commit();
    }
    // The statement must have a RETURNING clause: the id is taken from the first column of the
    // first row.
    qint64 insert(const char *sql, const QVariantList &params = {}) {
        return conn->run(QString::fromLatin1(sql).replace("{s}", pg.schema()), params)
            .rows.first()
            .value(0)
            .toLongLong();
    }
    qint64 page(qint64 book_id, int number) {
        return insert("INSERT INTO {s}.book_pages (book_id, page_number) VALUES (?, ?) RETURNING page_id",
                      {book_id, number});
    }
    // Returns page_id only because insert() needs a row to read; the value is dropped.
    void text(qint64 page_id, const char *language, const QString &content) {
        insert("INSERT INTO {s}.page_translations (page_id, language, content) VALUES (?, ?, ?) RETURNING page_id",
               {page_id, language, content});
    }
    // The casts give a type to the untyped nulls that some tests pass for a slot or a coordinate.
    void link(qint64 page_id, const QVariant &slot, const QVariantList &box) {
        insert("INSERT INTO {s}.page_diagram_links (page_id, position_on_page, x0, y0, x1, y1) "
               "VALUES (?, ?::integer, ?::integer, ?::integer, ?::integer, ?::integer) RETURNING link_id",
               {page_id, slot, box[0], box[1], box[2], box[3]});
    }
};

} // namespace

TEST_F(MarkupSamples, PagesInOrderWithTheirLongestTextAndCompleteBoxes) {
    // Page 2 gets a size of its own; the other pages get values that are not positive, which must
    // give way to the default 595 by 842.
    const auto samples = load_postgres_markup_samples(conn, pg.schema(), book, [](int number) {
        return number == 2 ? std::pair{600.0, 900.0} : std::pair{0.0, -1.0};
    });
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0], (PageMarkupSample{1, 595, 842, 3, {}}));
    // Slots in order, null counted as 0; the box without width and the incomplete one are left out.
    EXPECT_EQ(samples[1], (PageMarkupSample{2, 600, 900, 14, {{100, 100, 200, 250}, {300, 100, 500, 300}}}));
    EXPECT_EQ(samples[2], (PageMarkupSample{3, 595, 842, 0, {}}));
    // With no size callback, page 2 has the default width too.
    EXPECT_EQ(load_postgres_markup_samples(conn, pg.schema(), book)[1].width, 595);
    EXPECT_TRUE(load_postgres_markup_samples(conn, pg.schema(), book + 100).empty());
}

TEST_F(MarkupSamples, AMalformedSchemaIsRefusedBeforeAnyStatement) {
    for (const QString &schema : {QStringLiteral("books-schema"), QStringLiteral("1books"), QStringLiteral("a;DROP")})
        EXPECT_THROW(
            {
                try {
                    // The message is checked here and the error thrown on, so that EXPECT_THROW
                    // can still check its type.
                    load_postgres_markup_samples(conn, schema, book);
                } catch (const eklo::core::ValueError &e) {
                    EXPECT_EQ(e.message(), QStringLiteral("Invalid PostgreSQL schema: '%1'").arg(schema));
                    throw;
                }
            },
            eklo::core::ValueError);
    // This name is well formed, so it passes the name check and fails only in the database. It
    // comes last because a failed statement aborts an open PostgreSQL transaction.
    EXPECT_ANY_THROW(load_postgres_markup_samples(conn, "no_such_schema", book)); // the database's own failure
}
