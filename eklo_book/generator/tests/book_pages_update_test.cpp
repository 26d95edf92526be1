// The markup of the update-book-pages dialog (markers, order, tags, headings) and its write on
// SQLite, in both bookshelf layouts.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/generator/book_pages_update.h"
#include "eklo_book/generator/testing/book_pages_update_checks.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

} // namespace

TEST(PageMarkup, MarkersStartPagesAnywhereAndTextBeforeTheFirstIsDropped) {
    struct Case {
        const char *markup;
        QList<PageEntry> pages;
    };
    // A marker is @, optional spaces and at most four digits: "@12345" is page 1234 with the text
    // "5". The same page may come twice in a row and stays two blocks, as in "@3 a @3 b", and a
    // marker with nothing after it gives an empty text. Block texts are trimmed at both ends.
    const std::vector<Case> cases = {
        {"intro @ 7 seven @7 again", {{7, "seven"}, {7, "again"}}},
        {"see @3 then\n @5\n five \n", {{3, "then"}, {5, "five"}}},
        {"@12345", {{1234, "5"}}},
        {"@3 a @3 b @5 c", {{3, "a"}, {3, "b"}, {5, "c"}}},
        {"@4", {{4, ""}}},
    };
    for (const Case &c : cases) EXPECT_EQ(split_page_blocks(QString::fromUtf8(c.markup)), c.pages) << c.markup;
}

TEST(PageMarkup, MissingMarkersAndFallingPageNumbersAreRefused) {
    struct Case {
        const char *markup;
        QString title, message;
    };
    // Only a falling number is refused, since equal neighbours pass in the test above. Blocks are
    // counted from 1 in the message: in "@5 x @3 y" the second block, page 3, follows page 5.
    const std::vector<Case> cases = {
        {"no markers here", "Parse error", u("Не найдены маркеры страниц вида @NN.")},
        {"@5 x @3 y", "Page order error",
         u("Номера страниц должны возрастать.\n\nОшибка в блоке #2: @ 3 идет после @ 5.")},
    };
    for (const Case &c : cases) {
        try {
            split_page_blocks(QString::fromUtf8(c.markup));
            // Reached only when nothing was thrown; an exception of another type passes the catch
            // below and fails the test.
            ADD_FAILURE() << c.markup;
        } catch (const PagesMarkupError &e) {
            EXPECT_EQ(e.title, c.title);
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(PageMarkup, TagsBecomeNumberedDiagramTokensAndHeadingsStay) {
    struct Case {
        QString text, normalised;
    };
    // One counter runs through the whole text. A colon inside braces becomes a space, so "2: в"
    // ends up with two spaces, and an @ is dropped because it delimits the token. Two hashes at
    // the line start make a heading and stay; a single one makes a tag.
    const std::vector<Case> cases = {
        {u("#Диа.1 и #{Диа. 2: вариант}"), u("@DIAGRAM1:Диа.1@ и @DIAGRAM2:Диа. 2  вариант@")},
        {u("## Глава 1\n#Глава"), u("## Глава 1\n@DIAGRAM1:Глава@")},
        {u("#{a@b} #x#y"), u("@DIAGRAM1:ab@ @DIAGRAM2:x@@DIAGRAM3:y@")},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(normalise_page_text(c.text), c.normalised) << c.text.toStdString();
}

TEST(PageMarkup, HeadingsGiveContentsEntriesOncePerFoldedTitle) {
    // Titles are compared within a page without regard to case or repeated spaces: "## ГЛАВА 1"
    // adds nothing to page 3, while page 4 gets its own entry. The level is the number of hashes,
    // and the bare "#   " yields no entry.
    const QList<PageEntry> pages = {
        {3, u("## Глава  1\ntext\n#Глава\n#   \n### Раздел")}, {3, u("## ГЛАВА 1")}, {4, u("## Глава 1")}};
    EXPECT_EQ(
        contents_entries(pages, "ru"),
        (QList<ContentsEntry>{{3, 2, u("Глава 1"), "ru"}, {3, 3, u("Раздел"), "ru"}, {4, 2, u("Глава 1"), "ru"}}));
    EXPECT_TRUE(contents_entries({{1, "plain text\n#tag"}}, "ru").isEmpty());
}

namespace {

struct SqliteShelf : ::testing::Test {
    eklo::book::testing::SqliteTestShelf sqlite;
};

} // namespace

TEST_F(SqliteShelf, PagesAreCreatedOrUpdatedAndCounted) {
    generator::testing::check_pages_are_created_or_updated_and_counted(sqlite.shelf);
}
TEST_F(SqliteShelf, ContentsAreReplacedOrSkippedByFoldedTitle) {
    generator::testing::check_contents_are_replaced_or_skipped_by_folded_title(sqlite.shelf);
}
TEST_F(SqliteShelf, AFailureRollsBackTheWholeWrite) {
    generator::testing::check_a_failure_rolls_back_the_whole_write(sqlite.shelf);
}

TEST_F(SqliteShelf, TheOlderLayoutGetsItsBookPagesTextsWhateverTheLanguage) {
    ConnectionPtr c = sqlite.shelf.connect();
    create_legacy_bookshelf_schema(c);
    // Page 2 exists and page 9 does not, so the write below has one row to update and one to
    // create.
    c->execute("INSERT INTO Book_Pages (Book_ID, N_Page, Num_Dias, Text) VALUES (5, 2, 3, 'old')");
    c->commit();
    const PagesWriteCounts counts = write_book_pages(c, {}, 5, {{2, "two"}, {9, "nine"}}, "en",
                                                     {{2, 1, "Chapter", "en"}}, true);
    // The third count is 0 although a contents entry was passed in: in this layout only the page
    // texts are written.
    EXPECT_EQ(counts, (PagesWriteCounts{1, 1, 0}));
    QStringList rows;
    for (const auto &row : c->execute("SELECT N_Page, Num_Dias, Text FROM Book_Pages ORDER BY N_Page").fetchall())
        rows << row[0].toString() + "|" + row[1].toString() + "|" + row[2].toString();
    // An update leaves Num_Dias at 3, and the created row starts with 0.
    EXPECT_EQ(rows, QStringList({"2|3|two", "9|0|nine"}));
    c->close();
}
