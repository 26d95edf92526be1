/*
 * Checks how the contents list printed in a book's page texts is rewritten from the stored table
 * of contents, and how the field naming those pages is read. contents_updates finds the list lines
 * in each selected page, shares the entries out by the first link of each page and returns only
 * pages whose text would differ. Anything ambiguous is refused with an exact message instead of
 * being guessed at. The field has two readers, one giving a tidy string and one a list of page
 * numbers, and both must refuse the same input.
 */
#include "eklo_book/editor/wud_text/book_toc_sync.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book::wud_text;

namespace {

ContentsEntry entry(qint64 id, int page, int level, const char *name) {
    return {id, page, level, QString::fromUtf8(name)};
}

// Returns a marker text when nothing was thrown, so a refusal that does not happen shows up as a
// readable mismatch. Exceptions of other types pass through and fail the test.
QString message_of(const std::function<void()> &work) {
    try {
        work();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

// The list runs from its first line with a pg link to its last; the heading, the blank line after
// it and the closing paragraph stay. Bullets + and • become -, and blank lines within the list go.
// Each level past the first adds two spaces, so level 3 gets four, while level 0 is written like
// level 1. Names are trimmed.
TEST(ContentsUpdates, ReplacesOnlyTheListAndKeepsTheProseAround) {
    const QString text = QString::fromUtf8("Содержание\n\n- Старое pg5\n  - Раздел pg7\n\n+ Ещё pg9\n• Конец pg11\n"
                                           "Заключительный абзац.\n");
    const QList<ContentsEntry> contents{entry(1, 5, 1, "Начало"), entry(2, 7, 2, " Раздел "), entry(3, 9, 3, "Глубже"),
                                        entry(4, 12, 0, "Новое")};
    const QList<ContentsChange> changes = contents_updates(contents, {{70, 2, text}});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].id, 70);
    EXPECT_EQ(changes[0].page, 2);
    EXPECT_EQ(changes[0].before, text);
    EXPECT_EQ(changes[0].after.toStdString(),
              "Содержание\n\n- Начало pg5\n  - Раздел pg7\n    - Глубже pg9\n- Новое pg12\nЗаключительный абзац.\n");
}

// The second page's first link, pg40, is the boundary: page 39 goes to the first text and page 40
// to the second. Entries outside the printed links are not lost: 3 lies before pg5 but joins the
// first text, and 60 lies after pg50 but joins the last.
TEST(ContentsUpdates, EntriesGoToThePageWhoseSpanHoldsThem) {
    const QList<ContentsPage> pages{{10, 1, "- A pg5\n- B pg20\n"}, {11, 2, "Intro\n- C pg40\n- D pg50\n"}};
    const QList<ContentsEntry> contents{entry(1, 3, 1, "Early"), entry(2, 39, 1, "Before"), entry(3, 40, 1, "At"),
                                        entry(4, 60, 2, "Late")};
    const QList<ContentsChange> changes = contents_updates(contents, pages);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].after, "- Early pg3\n- Before pg39\n");
    EXPECT_EQ(changes[1].after, "Intro\n- At pg40\n  - Late pg60\n");
}

// The input order does not matter. On page 8 level 1 comes first, then the two level 2 entries by
// id, 7 before 9.
TEST(ContentsUpdates, EntriesAreOrderedByPageLevelAndId) {
    const QList<ContentsEntry> contents{entry(9, 8, 2, "Second"), entry(3, 8, 1, "First"), entry(7, 8, 2, "Between"),
                                        entry(1, 2, 1, "Opening")};
    const QList<ContentsChange> changes = contents_updates(contents, {{1, 1, "- x pg1\n"}});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].after, "- Opening pg2\n- First pg8\n  - Between pg8\n  - Second pg8\n");
}

// A text that already matches is left out of the result, so the caller gets no change that would
// rewrite a page with the same content.
TEST(ContentsUpdates, MatchingTextGivesNoChange) {
    const QList<ContentsEntry> contents{entry(1, 12, 1, "Opening"), entry(2, 14, 3, "Deep")};
    EXPECT_TRUE(contents_updates(contents, {{5, 3, "Head\n- Opening pg12\n    - Deep pg14\ntail"}}).isEmpty());
    // the list closing the text without a line break stays so
    EXPECT_TRUE(contents_updates(contents, {{5, 3, "- Opening pg12\n    - Deep pg14"}}).isEmpty());
    // blank lines inside the list are dropped, which is a change
    EXPECT_EQ(contents_updates(contents, {{5, 3, "- Opening pg12\n\n    - Deep pg14\n"}}).size(), 1);
}

// A list line needs one of the bullets -, + or • followed by a blank, and must end in pg and a
// number, apart from trailing blanks. A letter, digit or underscore right before pg spoils the
// link, Cyrillic letters included. The title may be missing, as in "- pg5". An empty optional
// means that the line is not part of a list.
TEST(ContentsUpdates, ListLines) {
    const struct {
        const char *line;
        std::optional<int> page;
    } cases[] = {
        {"- Opening pg12\n", 12},  {"   + Opening pg3  \n", 3},
        {"• Opening pg40", 40},    {"-\tTab pg7\n", 7},
        {"- Opening pg12.\n", {}}, {"-Opening pg12\n", {}},
        {"- Openingpg12\n", {}},   {"- Opening xpg12\n", {}},
        {"- Opening _pg12\n", {}}, {"- Opening 3pg12\n", {}},
        {"* Opening pg12\n", {}},  {"Opening pg12\n", {}},
        {"- Opening pg\n", {}},    {"- pg5\n", 5},
        {"- Глава pg5\n", 5},      {"- Главаpg5\n", {}},
    };
    for (const auto &c : cases) EXPECT_EQ(contents_list_line_page(QString::fromUtf8(c.line)), c.page) << c.line;
}

// The first link must strictly rise from page to page, so 40 then 5 is refused and so is 5 then 5.
// "pg6." is no list line, hence between two links it counts as prose like any remark. Messages
// give the page number, 4 here, not the id 1.
TEST(ContentsUpdates, Refusals) {
    const QList<ContentsEntry> good{entry(1, 5, 1, "A")};
    const struct {
        const char *what;
        QList<ContentsEntry> contents;
        QList<ContentsPage> pages;
        const char *message;
    } cases[] = {
        {"no entries", {}, {{1, 1, "- A pg5\n"}}, "The TOC is empty or has titles missing in the selected language."},
        {"blank title",
         {entry(1, 5, 1, "A"), entry(2, 6, 1, "  ")},
         {{1, 1, "- A pg5\n"}},
         "The TOC is empty or has titles missing in the selected language."},
        {"no list",
         good,
         {{1, 4, "Just prose pg5.\n"}},
         "Page 4: no existing contents list with pg links. Select only contents pages."},
        {"prose inside",
         good,
         {{1, 4, "- A pg5\nA remark.\n- B pg6\n"}},
         "Page 4: prose inside the contents list. Separate it before updating."},
        {"link followed by a full stop",
         good,
         {{1, 4, "- A pg5\n- B pg6.\n- C pg7\n"}},
         "Page 4: prose inside the contents list. Separate it before updating."},
        {"decreasing boundaries",
         good,
         {{1, 1, "- A pg40\n"}, {2, 2, "- B pg5\n"}},
         "Contents page boundaries must increase; check the selected pages."},
        {"equal boundaries",
         good,
         {{1, 1, "- A pg5\n"}, {2, 2, "- B pg5\n"}},
         "Contents page boundaries must increase; check the selected pages."},
        {"no pages", good, {}, "Contents page boundaries must increase; check the selected pages."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(message_of([&] { contents_updates(c.contents, c.pages); }).toStdString(), c.message) << c.what;
    ContentsEntry no_level = entry(3, 5, 1, "A");
    // The helper takes a plain int, so the level has to be removed afterwards to get an entry
    // without one.
    no_level.level.reset();
    EXPECT_TRUE(message_of([&] { contents_updates({no_level}, {{1, 1, "- A pg5\n"}}); }).contains("no level"));
}

// The tidy string keeps the order and the overlaps as typed, while the page list is sorted and
// free of duplicates: "3-4, 4" stays "3-4,4" but expands to 3, 4. En and em dashes become hyphens,
// and a range of one page such as 7—7 shrinks to "7".
TEST(ContentsPagesField, NormalisesAndExpands) {
    const struct {
        const char *field, *normalized;
        QList<int> pages;
    } cases[] = {
        {"3-4, 4", "3-4,4", {3, 4}},
        {" 5 – 8 ,12", "5-8,12", {5, 6, 7, 8, 12}},
        {"7—7", "7", {7}},
        {"12,2", "12,2", {2, 12}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(normalized_contents_pages(QString::fromUtf8(c.field)).toStdString(), c.normalized) << c.field;
        EXPECT_EQ(expand_contents_pages(QString::fromUtf8(c.field)), c.pages) << c.field;
    }
}

// The upper limit keeps "1-999999999" from expanding into a huge list. The 20-digit number does
// not fit in 64 bits and must be reported as too large too, not as malformed.
TEST(ContentsPagesField, Refusals) {
    const std::string malformed = "Укажите страницы PDF с содержанием, например: 5-8, 12.";
    const std::string order = "Номера страниц PDF начинаются с 1; конец диапазона должен быть не меньше начала.";
    const struct {
        const char *field;
        std::string message;
    } cases[] = {
        {"", malformed},
        {"5,,6", malformed},
        {"a-3", malformed},
        {"3-", malformed},
        {"-3", malformed},
        {"1-2-3", malformed},
        {"0", order},
        {"0-4", order},
        {"8-5", order},
        {"1-999999999", "Номера страниц PDF не могут быть больше 100000."},
        {"99999999999999999999", "Номера страниц PDF не могут быть больше 100000."},
    };
    // Both functions are run on each field, because a caller may use either one first and should
    // see the same message.
    for (const auto &c : cases) {
        EXPECT_EQ(message_of([&] { expand_contents_pages(QString::fromUtf8(c.field)); }).toStdString(), c.message)
            << c.field;
        EXPECT_EQ(message_of([&] { normalized_contents_pages(QString::fromUtf8(c.field)); }).toStdString(), c.message)
            << c.field;
    }
}
