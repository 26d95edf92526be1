/*
 * Checks contents headings from the smallest part upwards: the key by which titles are matched,
 * the rewriting of one page's text, the choice of language, and the run over a whole book in
 * SQLite. The database tests build their book with shelf() and read pages back with text_of().
 * They wrap the run in a Transaction, which keeps the work when its scope ends normally and undoes
 * it when an exception leaves the scope.
 */
#include "eklo_book/editor/core/contents_headings.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace ch = eklo::book::editor::contents_headings;
namespace fx = eklo::book::testing;

namespace {

// Two titles count as the same heading when their keys are equal. Markup signs, a dot leader with
// its page number, extra blanks and letter case do not reach the key. Case is folded rather than
// just lowered, hence "strasse" for "Straße".
TEST(ContentsHeadings, HeadingKeys) {
    const struct {
        const char *value, *key;
    } cases[] = {
        {"  ## Ko fights  ", "ko fights"},          {"- **Ladders**", "ladders"},
        {"* _Life_ and `death`", "life and death"}, {"Stones and liberties ........ 12", "stones and liberties"},
        {"Ladders \u2026\u2026 8", "ladders"},      {"Ladders · · 8", "ladders · · 8"}, // blanks between: no dot leader
        {"Straße  im\tKo", "strasse im ko"},        {"ЛЕСТНИЦЫ", "лестницы"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ch::normalize_heading_for_match(QString::fromUtf8(c.value)), QString::fromUtf8(c.key)) << c.value;
}

// A line whose key equals a heading's is taken out of its place and written again at the top: with
// the heading "Ko" at level 2, "Ko ........ 6" below "Intro" becomes "## Ko" above it, counted as
// restyled. In these cases a blank line separates the headings from the text just where a heading
// was added.
TEST(ContentsHeadings, HeadingsBecomeTheFirstLinesOfThePage) {
    const struct {
        const char *text;
        // Level, then title. Levels are held within 1..6, so 0 and -3 give one hash sign and 9
        // gives six. A blank title is dropped.
        QList<ch::Heading> headings;
        const char *expected;
        // Headings sharing a key count once: "Ko", "KO" and "**ko**" give one unchanged heading,
        // not three.
        int added, restyled, unchanged;
    } cases[] = {
        {"", {{1, "Ko"}, {2, "Ladders"}}, "# Ko\n## Ladders\n", 2, 0, 0},
        {"Text\n", {{1, "Ko"}}, "# Ko\n\nText\n", 1, 0, 0},
        {"Intro\nKo ........ 6\nText", {{2, "Ko"}}, "## Ko\nIntro\nText\n", 0, 1, 0},
        {"**ko**\nText\n", {{1, "Ko"}}, "# Ko\nText\n", 0, 1, 0},
        {"# Ko\nText\n", {{1, "Ko"}, {1, "KO"}, {1, "**ko**"}}, "# Ko\nText\n", 0, 0, 1},
        // Correct but standing below the page's text: moved up and counted restyled.
        {"Text\n# B\n", {{1, "A"}, {1, "B"}}, "# A\n# B\n\nText\n", 1, 1, 0},
        {"# Ko\r\nText", {{1, "Ko"}}, "# Ko\r\nText\n", 0, 0, 1}, // CR stays inside the line
        {"Text", {{0, "A"}, {-3, "B"}, {9, "C"}}, "# A\n# B\n###### C\n\nText\n", 3, 0, 0},
        {"Text\n\n\n", {{1, " "}}, "Text\n", 0, 0, 0},
    };
    for (const auto &c : cases) {
        const auto placed = ch::apply_headings_to_markup_text(QString::fromUtf8(c.text), c.headings);
        EXPECT_EQ(placed, (ch::PlacedHeadings{QString::fromUtf8(c.expected), c.added, c.restyled, c.unchanged}))
            << c.text;
    }
}

// A preferred language is trimmed and lowered, and wins if it has records. Otherwise the existing
// records decide, here uk with 7 against 3; with no records the preference "de" stands.
TEST(ContentsHeadings, DefaultLanguagesAndCounts) {
    const ch::LanguageCounts counts = {{"uk", 7}, {"en", 3}};
    EXPECT_EQ(ch::pick_default_language(counts, " EN "), "en");
    EXPECT_EQ(ch::pick_default_language(counts, "ru"), "uk");
    EXPECT_EQ(ch::pick_default_language({}, ""), "ru");
    EXPECT_EQ(ch::pick_default_language({}, "de"), "de");
    EXPECT_EQ(ch::format_language_counts(counts), "en:3, uk:7");
    EXPECT_EQ(ch::format_language_counts({}), "no existing records");
}

// Book 5: contents entries on pages 2 (two, one repeated in other case), 3 and one without page;
// page 2 exists with a Russian text, page 3 does not.
ConnectionPtr shelf(const QString &path) {
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    create_bookshelf_schema(c, {});
    c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (5, 'b', 'b.pdf')");
    // Entries 4 and 6 must stay out of the result: one has NULL for its page, the other a text
    // that SQLite stores although it is no number.
    c->execute("INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (1, 5, 2, 1), (2, 5, 2, 2), "
               "(3, 5, 3, 0), (4, 5, NULL, 1), (5, 5, 2, 3), (6, 5, 'x', 1)");
    // The double blank in entry 1 must shrink to one in the written heading. Entry 5 has the same
    // key as entry 2 but a deeper level, so it shows that the first of the two wins.
    c->execute(QString::fromUtf8("INSERT INTO content_translations (content_id, language, name) VALUES (1, 'ru', "
                                 "'Глава  1'), (2, 'ru', 'Лестницы'), (3, 'ru', 'Ко'), (4, 'ru', 'Без страницы'), "
                                 "(5, 'ru', '**ЛЕСТНИЦЫ**'), (6, 'ru', 'Не число'), (1, 'en', 'Chapter 1')"));
    c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (20, 5, 2)");
    c->execute(QString::fromUtf8("INSERT INTO page_translations (page_id, language, content) VALUES (20, 'ru', "
                                 "'Текст\nЛестницы ....... 2\n')"));
    c->commit();
    return c;
}

// Reads the Russian text of a page of book 5. The marker for a missing row keeps "no such text"
// apart from a text that is empty.
QString text_of(Connection &c, int page) {
    const auto row = c.execute(QString::fromUtf8("SELECT pt.content FROM page_translations pt JOIN book_pages p ON "
                                                 "p.page_id = pt.page_id WHERE p.book_id = 5 AND p.page_number = ? AND "
                                                 "pt.language = 'ru'"),
                               {page})
                         .fetchone();
    return row ? (*row)[0].toString() : QStringLiteral("<none>");
}

TEST(ContentsHeadings, WritesEachPagesHeadingsInOneTransaction) {
    fx::TemporaryDataHome home;
    ConnectionPtr c = shelf(home.path("shelf.sqlite"));
    ch::Result result;
    {
        Transaction t(c);
        result = ch::insert_contents_headings(*c, {}, 5, "ru", "ru");
    }
    EXPECT_EQ(result.language, "ru -> ru");
    // Page 2 gains "Глава 1" and has its "Лестницы" line moved up; page 3 is created for "Ко",
    // whose level 0 becomes 1. That makes two pages, two added and one restyled.
    EXPECT_EQ(result.pages_changed, 2);
    EXPECT_EQ(result.headings_added, 2);
    EXPECT_EQ(result.headings_restyled, 1);
    EXPECT_EQ(result.headings_unchanged, 0);
    EXPECT_EQ(text_of(*c, 2), QString::fromUtf8("# Глава 1\n## Лестницы\n\nТекст\n"));
    EXPECT_EQ(text_of(*c, 3), QString::fromUtf8("# Ко\n"));
    // Again: every heading is in place and nothing is written.
    {
        Transaction t(c);
        result = ch::insert_contents_headings(*c, {}, 5, "ru", "ru");
    }
    EXPECT_EQ(result.pages_changed, 0);
    EXPECT_EQ(result.headings_unchanged, 3);
    c->close();
}

TEST(ContentsHeadings, AFailureWritesNothing) {
    fx::TemporaryDataHome home;
    ConnectionPtr c = shelf(home.path("shelf.sqlite"));
    c->execute("ALTER TABLE page_translations RENAME COLUMN content TO body");
    // Committed beforehand, so that the rollback after the failure concerns the run alone and not
    // this renaming.
    c->commit();
    try {
        Transaction t(c);
        ch::insert_contents_headings(*c, {}, 5, "ru", "ru");
        ADD_FAILURE();
    } catch (const eklo::core::DatabaseError &e) {
        EXPECT_EQ(e.message(), "Cannot find content column in page_translations");
    }
    // One row means that page 3, which a successful run creates, was not left behind.
    EXPECT_EQ(c->execute("SELECT COUNT(*) FROM book_pages").fetchone().value()[0].toInt(), 1);
    c->close();

    // A failure after page 2 was rewritten and page 3's row made: the whole run is undone.
    fx::TemporaryDataHome again;
    ConnectionPtr d = shelf(again.path("shelf.sqlite"));
    // The trigger fires on inserts only. Page 2 already has a text to update, so the refusal comes
    // with the new text for page 3.
    d->execute("CREATE TRIGGER refuse BEFORE INSERT ON page_translations BEGIN SELECT RAISE(ABORT, 'refused'); END");
    d->commit();
    EXPECT_THROW(
        {
            Transaction t(d);
            ch::insert_contents_headings(*d, {}, 5, "ru", "ru");
        },
        eklo::core::DatabaseError);
    EXPECT_EQ(d->execute("SELECT COUNT(*) FROM book_pages").fetchone().value()[0].toInt(), 1);
    EXPECT_EQ(text_of(*d, 2), QString::fromUtf8("Текст\nЛестницы ....... 2\n"));
    d->close();
}

} // namespace
