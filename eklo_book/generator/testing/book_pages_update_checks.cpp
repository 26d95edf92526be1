/*
 * Runs write_book_pages against a small shelf and compares both the counts it returns and the rows
 * it leaves behind. Shelf takes the backend from the access config, so the same three checks serve
 * SQLite and PostgreSQL. Each check calls fill() first, then writes, then reads back with texts(),
 * contents() or rows(). Filling, writing and reading each take their own connection and close it,
 * so a read sees only what was committed before it.
 */
#include "eklo_book/generator/testing/book_pages_update_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/generator/book_pages_update.h"

#include <gtest/gtest.h>

namespace eklo::book::generator::testing {

namespace {

using eklo::book::testing::ShelfAccess;

// Keeps a reference to the access object, which must therefore outlive the shelf. It has no state
// of its own, so its const methods still change the database.
struct Shelf {
    const ShelfAccess &access;
    // An access without a config counts as SQLite, which also keeps schema() from reading a config
    // that is not there.
    bool pg() const { return access.config && access.config->db_type == DatabaseType::POSTGRESQL; }
    QString schema() const { return pg() ? access.config->pg_schema : QString(); }
    // On PostgreSQL the name is qualified with the schema, so the statements do not depend on the
    // connection's search path; on SQLite the bare name is enough.
    QString t(const char *name) const {
        return pg() ? qualified_table(schema(), QString::fromLatin1(name)) : QString::fromLatin1(name);
    }
    // The ids differ from the numbers they go with: page id 60 is page 6, so mixing up page_id and
    // page_number would show. The contents entry 900 points to page 4, which has no row in
    // book_pages; the first write to page 4 therefore counts as a creation.
    void fill() const {
        ConnectionPtr c = access.connect();
        BookshelfSchemaOptions options;
        if (pg()) options.schema = schema();
        create_bookshelf_schema(c, options);
        c->execute(
            QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (5, 'b', 'b.pdf')").arg(t("books")));
        c->execute(QStringLiteral("INSERT INTO %1 (content_id, book_id, num_page, level) VALUES (900, 5, 4, 1)")
                       .arg(t("book_contents")));
        c->execute(QStringLiteral("INSERT INTO %1 (content_id, language, name) VALUES (900, 'ru', ?)")
                       .arg(t("content_translations")),
                   {QString::fromUtf8("Глава первая")});
        c->execute(QStringLiteral("INSERT INTO %1 (content_id, language, name) VALUES (900, 'en', 'Chapter one')")
                       .arg(t("content_translations")));
        c->execute(
            QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (60, 5, 6)").arg(t("book_pages")));
        c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (60, 'ru', 'old')")
                       .arg(t("page_translations")));
        // Without the commit the rows would be lost on close, and the connections opened later
        // would find empty tables.
        c->commit();
        c->close();
    }
    // Gives one string per row, cells joined by a bar, in the order the query returns them. A NULL
    // cell becomes an empty string, so it looks the same as empty text.
    QStringList rows(const QString &sql) const {
        ConnectionPtr c = access.connect();
        QStringList out;
        for (const auto &row : c->execute(sql).fetchall()) {
            QStringList cells;
            for (const QVariant &v : row.values()) cells << v.toString();
            out << cells.join(QLatin1Char('|'));
        }
        c->close();
        return out;
    }
    // Sorting by page and then language makes whole lists comparable: page 6 in English comes
    // before page 6 in Russian, and page 7 follows.
    QStringList texts() const {
        return rows(QStringLiteral("SELECT p.page_number, t.language, t.content FROM %1 t JOIN %2 p USING (page_id) "
                                   "WHERE p.book_id = 5 ORDER BY 1, 2")
                        .arg(t("page_translations"), t("book_pages")));
    }
    // The join gives a line per translation, not per entry: after fill() the single entry 900
    // appears twice, once as "en" and once as "ru".
    QStringList contents() const {
        return rows(QStringLiteral("SELECT c.num_page, c.level, t.language, t.name FROM %1 c JOIN %2 t USING "
                                   "(content_id) WHERE c.book_id = 5 ORDER BY 1, 2, 3, 4")
                        .arg(t("book_contents"), t("content_translations")));
    }
    // There is no commit here, so write_book_pages has to make its own before the close. The
    // replace flag defaults to true, yet with an empty entry list the stored contents stay, as the
    // first check finds.
    PagesWriteCounts write(const QList<PageEntry> &pages, const QString &language,
                           const QList<ContentsEntry> &entries = {}, bool replace = true) const {
        ConnectionPtr c = access.connect();
        const PagesWriteCounts counts = write_book_pages(c, schema(), 5, pages, language, entries, replace);
        c->close();
        return counts;
    }
};

} // namespace

// The counts read as updated texts, created texts and contents entries added. They go by blocks,
// not by distinct pages: the two blocks for page 7 give two updates though one text remains.
void check_pages_are_created_or_updated_and_counted(const ShelfAccess &access) {
    const Shelf shelf{access};
    shelf.fill();
    // Page 6 has a Russian text (updated), page 7 is new to the book, page 6 in English is a new text.
    EXPECT_EQ(shelf.write({{6, "six"}, {7, "seven"}}, "ru"), (PagesWriteCounts{1, 1, 0}));
    EXPECT_EQ(shelf.write({{6, "six en"}}, "en"), (PagesWriteCounts{0, 1, 0}));
    // The English write must leave the Russian text beside it alone, so "six" from the write
    // before is still there.
    EXPECT_EQ(shelf.texts(), QStringList({"6|en|six en", "6|ru|six", "7|ru|seven"}));
    // The later block of a page wins.
    EXPECT_EQ(shelf.write({{7, "first"}, {7, "second"}}, "ru"), (PagesWriteCounts{2, 0, 0}));
    EXPECT_EQ(shelf.texts().last(), "7|ru|second");
    // Entries without contents tables are no error: here they exist, and nothing asked creates none.
    EXPECT_EQ(shelf.contents().size(), 2);
}

void check_contents_are_replaced_or_skipped_by_folded_title(const ShelfAccess &access) {
    const Shelf shelf{access};
    shelf.fill();
    // Differs from the stored title by case alone. SQLite's built-in folding covers ASCII letters
    // only, so a comparison left to it would take this for a new title.
    const QString upper = QString::fromUtf8("ГЛАВА ПЕРВАЯ");
    const QString other = QString::fromUtf8("Глава вторая");
    // Without replacing: a title differing only in (Cyrillic) case from one on the page is skipped.
    EXPECT_EQ(shelf.write({{4, "x"}}, "ru", {{4, 1, upper, "ru"}, {4, 2, other, "ru"}}, false),
              (PagesWriteCounts{0, 1, 1}));
    // Two entries were offered and one was counted. The stored spelling of the first title stays,
    // and the new entry sorts last because its level is 2.
    EXPECT_EQ(shelf.contents(),
              QStringList({"4|1|en|Chapter one", "4|1|ru|" + QString::fromUtf8("Глава первая"), "4|2|ru|" + other}));
    // Replacing: every entry of the book in every language goes first.
    EXPECT_EQ(shelf.write({{4, "x"}}, "ru", {{4, 1, upper, "ru"}}, true), (PagesWriteCounts{1, 0, 1}));
    // The English name is gone although the write was Russian, and the upper-case title is
    // accepted now because the entry it would have matched was deleted before it.
    EXPECT_EQ(shelf.contents(), QStringList({"4|1|ru|" + upper}));
    // contents() joins both tables, so a translation whose entry had been deleted would not appear
    // there. Counting the translations table directly finds such leftovers.
    EXPECT_EQ(shelf.rows(QStringLiteral("SELECT count(*) FROM %1").arg(shelf.t("content_translations"))),
              QStringList{"1"});
}

void check_a_failure_rolls_back_the_whole_write(const ShelfAccess &access) {
    const Shelf shelf{access};
    shelf.fill();
    {
        // A contents name "boom" is refused: the failure comes after the pages were written and the
        // book's contents deleted.
        ConnectionPtr c = access.connect();
        // PostgreSQL needs a separate function for the trigger to call, and its RETURN NEW lets
        // the other names through.
        if (shelf.pg()) {
            const QString fn = qualified_table(shelf.schema(), QStringLiteral("refuse_boom"));
            c->execute(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $f$ BEGIN IF NEW.name = 'boom' THEN "
                                      "RAISE EXCEPTION 'boom refused'; END IF; RETURN NEW; END $f$ LANGUAGE plpgsql")
                           .arg(fn));
            c->execute(QStringLiteral("CREATE TRIGGER no_boom BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION %2()")
                           .arg(shelf.t("content_translations"), fn));
        } else {
            // In SQLite, ABORT undoes the failing statement alone and leaves the transaction open,
            // so the rows written earlier disappear only if the whole write is given up.
            c->execute("CREATE TRIGGER no_boom BEFORE INSERT ON content_translations WHEN NEW.name = 'boom' "
                       "BEGIN SELECT RAISE(ABORT, 'boom refused'); END");
        }
        // The write under test runs on another connection and would not meet an uncommitted
        // trigger.
        c->commit();
        c->close();
    }
    const QStringList texts = shelf.texts(), contents = shelf.contents();
    // "fine" stands before "boom", so by the time of the refusal page 6 has been updated, page 8
    // created and one new entry accepted. All of it has to go.
    EXPECT_THROW(shelf.write({{6, "new"}, {8, "eight"}}, "ru", {{6, 1, "fine", "ru"}, {6, 2, "boom", "ru"}}, true),
                 std::exception);
    EXPECT_EQ(shelf.texts(), texts) << "no page of the batch changed";
    EXPECT_EQ(shelf.contents(), contents) << "the deleted contents are back";
}

} // namespace eklo::book::generator::testing
