/*
 * Tests how contents entries are found in a book and stored. The first tests fix the rules for a
 * single line or title: its page, level, heading form and language. The later ones build Candidate
 * lists from plain text, contents pages, page headings and a PDF outline, then insert such a list
 * into a SQLite book. parsed() and shown() flatten results into short strings, so that a failed
 * comparison can be read at a glance.
 */
#include "eklo_book/editor/core/contents_import.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::editor::contents_import;
namespace fx = eklo::book::testing;

namespace {

// Gives "title|page", or "-" for a line that is not a contents line. The page is a number by then,
// so "pg004" shows as 4.
QString parsed(const QString &line) {
    const auto toc = parse_toc_line(line);
    return toc ? QStringLiteral("%1|%2").arg(toc->title).arg(toc->page) : QStringLiteral("-");
}

// Keeps the order of the list, so the comparisons below check the order of the candidates as well.
QString shown(const QList<Candidate> &candidates) {
    QStringList out;
    for (const Candidate &c : candidates)
        out << QStringLiteral("%1 L%2 %3 %4").arg(c.num_page).arg(c.level).arg(c.language, c.name);
    return out.join(u';');
}

} // namespace

// The page number must be set off from the title by a marker such as "p." or "стр.", by a leader
// of at least two dots, or by at least two blanks. "Title 4" and "Title . 4" therefore fail, while
// the same title with two blanks gives page 4. A line with nothing left for a title is refused
// too.
TEST(ContentsImport, ContentsLineForms) {
    const struct {
        QString line, expected;
    } cases[] = {
        {"Title pg004", "Title|4"},
        {"Title p. 4", "Title|4"},
        {"Title P4", "Title|4"},
        {"Основы стр. 12", "Основы|12"},
        {"Основы с.7", "Основы|7"},
        {"Основыс.7", "-"}, // a marker needs a blank before it
        {"Основы   с. 7  ", "Основы|7"},
        {"Title .... 4", "Title|4"},
        {"Title\u2026\u2026 15", "Title|15"},
        {"Глава 1 ·· 9", "Глава 1|9"},
        {"Title . 4", "-"},
        {"Title  4", "Title|4"},
        {"Title 4", "-"},
        {"  Lesson   2:   Ko ...  31", "Lesson 2: Ko|31"},
        {"Chapter 3.  10", "Chapter 3|10"},
        {"....  4", "-"},
        {"  Содержание  ", "-"},
        {"", "-"},
        {"\t\t", "-"},
    };
    for (const auto &c : cases) EXPECT_EQ(parsed(c.line), c.expected) << c.line.toStdString();
}

TEST(ContentsImport, LevelsAndHeadings) {
    const struct {
        // raw still has the indentation that title has lost. A tab or four blanks give level 2,
        // three blanks give 1. A tasks or answers word gives 2 without indentation, but must be a
        // whole word: "Problematic" stays at 1.
        QString raw, title;
        int level;
    } levels[] = {
        {"Задачи .. 5", "Задачи", 2},   {"Answers  40", "Answers", 2},    {"Problematic  3", "Problematic", 1},
        {"Урок №3 .. 4", "Урок №3", 1}, {"Lesson 12  4", "Lesson 12", 1}, {"Lessons  4", "Lessons", 1},
        {"Часть 2  4", "Часть 2", 1},   {"\tОсновы  4", "Основы", 2},     {"    Основы  4", "Основы", 2},
        {"   Основы  4", "Основы", 1},  {"\t  Ответы  9", "Ответы", 2},
    };
    for (const auto &c : levels) EXPECT_EQ(guess_toc_level(c.raw, c.title), c.level) << c.raw.toStdString();

    // The index is the line's position on its page. A line in capitals passes at 0 but not at 1,
    // whereas "Урок 5" passes at 3. Collapsing blanks comes first because "Урок" and 5 with two
    // blanks between them would otherwise read as a contents line.
    const struct {
        QString line;
        int index;
        std::optional<QString> heading;
    } headings[] = {
        {"  Урок  5  ", 3, "Урок 5"},
        {"Задачи для самостоятельной работы", 7, "Задачи для самостоятельной работы"},
        {"ГЛАВА ВТОРАЯ", 0, "ГЛАВА ВТОРАЯ"},
        {"ГЛАВА ВТОРАЯ", 1, std::nullopt},
        {"Розділ 4. Ко", 0, "Розділ 4. Ко"},
        {"Глава 1 ... 5", 0, std::nullopt}, // a contents line
        {"Урок  5", 0, "Урок 5"},           // blanks are collapsed first
        {"ЗМІСТ", 0, std::nullopt},
        {"2024", 0, std::nullopt},
        {"Обычный текст", 0, std::nullopt},
        {QString(141, u'Я'), 0, std::nullopt},
    };
    for (const auto &c : headings) EXPECT_EQ(looks_like_heading(c.line, c.index), c.heading) << c.line.toStdString();
}

// Enough Cyrillic text overrides a fallback such as en or de, but uk is kept. The six letters of
// "Основы" leave en in place; the ten of "Основы игры" give ru, even beside the seven Latin
// letters of "Basic Go". Latin text does not replace the fallback ru.
TEST(ContentsImport, TitleLanguage) {
    const struct {
        QString text, fallback, expected;
    } cases[] = {
        {"Основы игры", "en", "ru"},         {"Основы игры", "", "ru"},          {"Основы", " EN ", "en"},
        {"Основи гри", "uk", "uk"},          {"Basics of the game", "ru", "ru"}, {"Основы игры Basic Go", "de", "ru"},
        {"Основы Basics of Go", "en", "en"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(infer_toc_language_from_text(c.text, c.fallback), c.expected) << c.text.toStdString();
}

// In the contents-page case, page 4 is plain text and ends the run, so the line on page 5 is left
// out although it would parse.
TEST(ContentsImport, CandidatesFromEachSource) {
    // "основы .. 4" repeats page 4 with the same title in another case and is dropped; "Основы" on
    // page 6 is a different pair and stays.
    EXPECT_EQ(shown(candidates_from_text("Contents\nОсновы .... 4\nосновы .. 4\n\tЗадачи  5\nтекст\nОсновы  6", "ru")),
              "4 L1 ru Основы;5 L2 ru Задачи;6 L1 ru Основы");
    // The first run of contents pages only; a (page, title) pair counts once over the pages.
    EXPECT_EQ(shown(text_toc_candidates({{1, "Вступление"},
                                         {2, "Глава 1 .. 5\nГлава 2 .. 9"},
                                         {3, "Глава 2 .. 9\nОтветы .. 20"},
                                         {4, "Текст страницы"},
                                         {5, "Таблица  7"}},
                                        "ru")),
              "5 L1 ru Глава 1;9 L1 ru Глава 2;20 L2 ru Ответы");
    // Each page yields at most one heading, the first found: "Урок 2" is passed over after
    // "ВВЕДЕНИЕ". On page 5 "Урок 3" is the ninth line, too far down to be looked at.
    EXPECT_EQ(
        shown(heading_candidates(
            {{3, "\n\nглава 1\nУрок 1. Ко\nЗадачи"}, {4, "ВВЕДЕНИЕ\nУрок 2"}, {5, "1\n2\n3\n4\n5\n6\n7\n8\nУрок 3"}},
            "ru")),
        "3 L1 ru Урок 1. Ко;4 L1 ru ВВЕДЕНИЕ");
    // Outline levels are held within 1..5, so 0 becomes 1 and 7 becomes 5; a blank title or page 0
    // drops the item. "Задачи" gets ru although six Cyrillic letters alone leave the fallback en,
    // so the language is judged on more than the single title.
    EXPECT_EQ(
        shown(outline_candidates({{0, "Основы игры в го", 3}, {7, " Задачи ", 9}, {2, "  ", 4}, {1, "Ноль", 0}}, "en")),
        "3 L1 ru Основы игры в го;9 L5 ru Задачи");
    EXPECT_EQ(shown(outline_candidates({{1, "Basics", 3}}, "ru")), "3 L1 ru Basics");
}

TEST(ContentsImport, InsertsWhatTheBookLacksAllOrNothing) {
    fx::TemporaryDataHome home;
    ConnectionPtr c = Connection::open_sqlite(home.path("c.sqlite"), {.create = true});
    create_bookshelf_schema(c, {});
    c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (5, 'b', 'b.pdf')");
    c->execute("INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (1, 5, 4, 1)");
    c->execute("INSERT INTO content_translations (content_id, language, name) VALUES (1, 'ru', 'ОСНОВЫ')");
    // Page 2 is stored before page 1, so the expected list shows that page_texts sorts by page
    // number. Page 3 must be missing from it: its Russian text is blank, and its English one is
    // not asked for.
    c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (10, 5, 2), (11, 5, 1), (12, 5, 3)");
    c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (10, 'ru', 'Глава .. 4'), "
               "(11, 'ru', 'Начало'), (12, 'ru', '   '), (12, 'en', 'Other')");
    c->commit();

    EXPECT_EQ(page_texts(c, {}, 5, "ru"), QList<PageText>({{1, "Начало"}, {2, "Глава .. 4"}}));
    // Cyrillic in another letter case is the same title, though SQLite's lower() would not see it.
    EXPECT_TRUE(content_exists(*c, {}, 5, 4, "ru", "основы"));
    EXPECT_FALSE(content_exists(*c, {}, 5, 4, "uk", "основы"));
    EXPECT_FALSE(content_exists(*c, {}, 5, 5, "ru", "основы"));

    // The first candidate matches the stored "ОСНОВЫ" on page 4. The last repeats the one before
    // it in another case, so entries made earlier in the same batch must count as existing too.
    // Two remain, which makes three rows with the stored one.
    const QList<Candidate> candidates{
        {4, 1, "ru", "Основы"}, {4, 2, "ru", "Задачи"}, {6, 1, "ru", "Задачи"}, {6, 1, "ru", "задачи"}};
    EXPECT_EQ(insert_candidates(*c, {}, 5, candidates), 2);
    EXPECT_EQ(c->execute("SELECT COUNT(*) FROM book_contents").fetchone().value()[0].toInt(), 3);
    EXPECT_EQ(c->execute("SELECT level FROM book_contents c JOIN content_translations t ON t.content_id = "
                         "c.content_id WHERE c.num_page = 4 AND t.name = 'Задачи'")
                  .fetchone()
                  .value()[0]
                  .toInt(),
              2);

    // A failure part-way leaves nothing of the batch.
    c->execute("CREATE TRIGGER refuse BEFORE INSERT ON book_contents WHEN NEW.num_page = 99 "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    c->commit();
    // Page 8 is accepted before 99 is refused, so a count still at 3 shows that it was taken back.
    // The test opens no Transaction: insert_candidates must undo its own batch.
    EXPECT_ANY_THROW(insert_candidates(*c, {}, 5, {{8, 1, "ru", "Новая"}, {99, 1, "ru", "Отказ"}}));
    EXPECT_EQ(c->execute("SELECT COUNT(*) FROM book_contents").fetchone().value()[0].toInt(), 3);
}
