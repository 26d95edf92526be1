/*
 * Runs the contents import functions against a real database and compares what ends up in the
 * tables, so one set of checks can serve two backends. A check receives a ShelfAccess, opens its
 * own connections from it and, except for the missing-tables check, first calls fill_shelf for the
 * starting rows. Results are mostly read back through another connection, which sees committed
 * data and so also shows whether a write was finished or undone. Backend differences stay in table
 * names from shelf_table and in the parameter placeholder.
 */
#pragma once
// Contents import checks that run the same way on SQLite and PostgreSQL (toc_json_shelf.h).
#include "eklo_book/generator/tests/toc_json_shelf.h"

#include "eklo_core/errors.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <tuple>

namespace eklo::book::generator::toc_json::testing {

using eklo::book::testing::ShelfAccess;

// Names differing only in letter case count as present, Cyrillic included; a new entry keeps its
// level up to 6; a second run of the same file creates nothing.
inline void check_insert_folds_case_and_creates_once(const ShelfAccess &shelf) {
    fill_shelf(shelf);
    // The first entry matches the seeded row on page 4 and is counted as present. The second
    // differs from that row in level and language, so it is created. "задачи" repeats "Задачи"
    // from this same list, so duplicates must also be caught among entries added during the run:
    // two created, two present.
    const QList<TocJsonEntry> entries{entry(4, 1, "ГЛАВА ПЕРВАЯ"), entry(4, 2, "Глава первая", "en"),
                                      entry(9, 6, "Задачи"), entry(9, 6, "задачи")};
    ConnectionPtr c = shelf.connect();
    EXPECT_EQ(insert_toc_json_candidates(c, shelf.config, 5, entries), (InsertCounts{2, 2}));
    EXPECT_EQ(insert_toc_json_candidates(c, shelf.config, 5, entries), (InsertCounts{0, 4}));
    // Row 900 is the seeded entry; leaving it out means the result holds just what the two runs
    // created, in order of creation.
    const QList<Row> rows =
        c->execute(QStringLiteral(
                       "SELECT c.num_page, c.level, ct.language, ct.name FROM %1 c JOIN %2 ct ON "
                       "ct.content_id = c.content_id WHERE c.book_id = 5 AND c.content_id <> 900 ORDER BY c.content_id")
                       .arg(shelf_table(shelf, "book_contents"), shelf_table(shelf, "content_translations")))
            .fetchall();
    c->rollback();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toInt(), 4);
    EXPECT_EQ(rows[0][2].toString(), "en");
    EXPECT_EQ(rows[1][1].toInt(), 6);
    EXPECT_EQ(rows[1][3].toString(), "Задачи");
    c->close();
}

// A failure on the third entry leaves none of the first two, seen from a second connection.
inline void check_insert_rolls_back_whole(const ShelfAccess &shelf) {
    fill_shelf(shelf);
    ConnectionPtr c = shelf.connect();
    const QList<TocJsonEntry> entries{entry(10, 1, "Один"), entry(11, 1, "Два"), entry(12, 1, "boom")};
    // The trigger set up by fill_shelf refuses the name "boom", after "Один" and "Два" have
    // already been accepted in the same call.
    EXPECT_THROW(insert_toc_json_candidates(c, shelf.config, 5, entries), core::DatabaseError);
    ConnectionPtr other = shelf.connect();
    // The one remaining row in each table is the seeded entry and its Russian name. The first
    // connection is still open here, so an unfinished transaction on it would not be mistaken for
    // a rollback caused by closing.
    EXPECT_EQ(count_rows(other, QStringLiteral("SELECT count(*) FROM %1").arg(shelf_table(shelf, "book_contents"))), 1);
    EXPECT_EQ(
        count_rows(other, QStringLiteral("SELECT count(*) FROM %1").arg(shelf_table(shelf, "content_translations"))),
        1);
    other->close();
    c->close();
}

inline QString page_text(const ShelfAccess &shelf, int page, const QString &language) {
    ConnectionPtr c = shelf.connect();
    // All three arguments go into one arg() call, which fills the markers in a single pass; %3
    // appears twice, and the bound values must follow that order, page and then language.
    const std::optional<Row> row = c->execute(
                                        QStringLiteral(
                                            "SELECT pt.content FROM %1 pt JOIN %2 p ON p.page_id = pt.page_id WHERE "
                                            "p.book_id = 5 AND p.page_number = %3 AND pt.language = %3")
                                            .arg(shelf_table(shelf, "page_translations"),
                                                 shelf_table(shelf, "book_pages"), c->is_postgresql() ? "%s" : "?"),
                                        {page, language})
                                       .fetchone();
    c->rollback();
    c->close();
    return row ? (*row)[0].toString() : QStringLiteral("<none>");
}

// Contents printed on PDF pages 5 and 6: page 5 alone begins with the heading; page 6's stored
// text is replaced, its row kept; languages make pages of their own; entries without a PDF page
// are left out; an illustrated page keeps each of its two boards under the heading drawn above it.
inline void check_text_pages(const ShelfAccess &shelf) {
    fill_shelf(shelf);
    {
        ConnectionPtr c = shelf.connect();
        const auto t = [&](const char *name) { return shelf_table(shelf, name); };
        c->execute(
            QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (70, 5, 7)").arg(t("book_pages")));
        c->execute(QStringLiteral("INSERT INTO %1 (diagram_id, book_id, dia_name) VALUES (700, 5, 'd')")
                       .arg(t("book_diagrams")));
        // The lower board is inserted first, so insertion order disagrees with position_on_page.
        // The boards cover y 150 to 250 and y 400 to 500.
        for (const auto &[link, position, top] : {std::tuple{702, 2, 400}, std::tuple{701, 1, 150}})
            c->execute(QStringLiteral("INSERT INTO %1 (link_id, page_id, diagram_id, position_on_page, x0, y0, x1, "
                                      "y1) VALUES (?, 70, 700, ?, 50, ?, 250, ?)")
                           .arg(t("page_diagram_links")),
                       {link, position, top, top + 100});
        // The import below runs on a different connection and would not see these rows without the
        // commit.
        c->commit();
        c->close();
    }
    TocJsonEntry illustrated = entry(40, 1, "Тесуджи", "ru", 7);
    illustrated.toc_illustrated = true;
    // This heading ends at y 110 and the next one begins at y 350, so the board at 150 belongs
    // here and the board at 400 belongs to the second heading.
    illustrated.toc_heading_box = QJsonArray{50, 100, 500, 110};
    TocJsonEntry second = entry(44, 1, "Сэмэай", "ru", 7);
    second.toc_illustrated = true;
    second.toc_heading_box = QJsonArray{50, 350, 500, 360};
    // The PDF page may be a number or a numeric string: 5 and "5" land on the same page. The
    // absent, 0 and -3 values drop their entries.
    const QList<TocJsonEntry> entries{entry(12, 1, "Глава 1", "ru", 5),
                                      entry(15, 2, "Задачи", "ru", "5"),
                                      entry(30, 1, "Глава 2", "ru", 6),
                                      entry(31, 1, "Chapter 2", "en", 6),
                                      entry(50, 1, "Без страницы", "ru"),
                                      entry(51, 1, "Ноль", "ru", 0),
                                      entry(52, 1, "Минус", "ru", -3),
                                      illustrated,
                                      second};
    ConnectionPtr c = shelf.connect();
    const TextPagesResult result = write_toc_json_text_pages(c, shelf.config, 5, entries, std::nullopt);
    // Four texts are written, one per page and language: 5 ru, 6 ru, 6 en and 7 ru.
    EXPECT_EQ(result, (TextPagesResult{4}));
    // The level 2 entry is indented by two spaces. The title goes with the first PDF page of the
    // whole set, not of each language: the English text on page 6 is the first in its language and
    // still has none.
    EXPECT_EQ(page_text(shelf, 5, "ru"), "# Содержание\n\n- Глава 1 pg12\n  - Задачи pg15\n");
    EXPECT_EQ(page_text(shelf, 6, "ru"), "- Глава 2 pg30\n");
    EXPECT_EQ(page_text(shelf, 6, "en"), "- Chapter 2 pg31\n");
    EXPECT_EQ(page_text(shelf, 7, "ru"), "- Тесуджи pg40\n\n[D1] @DIAGRAM1:@\n\n- Сэмэай pg44\n\n[D1] @DIAGRAM2:@\n");
    // The Russian and English texts share the page row that was already there, so a second row for
    // page 6 would mean it had been recreated.
    EXPECT_EQ(
        count_rows(
            c, QStringLiteral("SELECT count(*) FROM %1 WHERE page_number = 6").arg(shelf_table(shelf, "book_pages"))),
        1);
    c->close();
}

// A failure on the second page leaves the first page's text as it was.
inline void check_text_pages_roll_back_whole(const ShelfAccess &shelf) {
    fill_shelf(shelf);
    ConnectionPtr c = shelf.connect();
    // Page 6 already has a text and page 8 has no row, so the failure comes after an existing text
    // was replaced. The page trigger looks for "boom" anywhere in the text, because the title is
    // stored inside a list line.
    EXPECT_THROW(write_toc_json_text_pages(
                     c, shelf.config, 5, {entry(30, 1, "Новое", "ru", 6), entry(31, 1, "boom", "ru", 8)}, std::nullopt),
                 core::DatabaseError);
    c->close();
    EXPECT_EQ(page_text(shelf, 6, "ru"), "старый текст");
    EXPECT_EQ(page_text(shelf, 8, "ru"), "<none>");
}

// H2 and H3 lines of the saved texts in the language, tokens and links reduced to their text,
// emphasis removed, repeats of a page, level and title (any case) dropped.
inline void check_modified_text_headings(const ShelfAccess &shelf) {
    fill_shelf(shelf);
    ConnectionPtr c = shelf.connect();
    const QString ph = c->is_postgresql() ? QStringLiteral("%s") : QStringLiteral("?");
    const QString pages = shelf_table(shelf, "book_pages"), texts = shelf_table(shelf, "page_translations");
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (61, 5, 3)").arg(pages));
    // Of these lines two count. The H1, the H4, the empty "###" and the "##" in mid-line are not
    // headings to collect, and "ГЛАВА ПЕРВАЯ" repeats the first heading of the page in capitals.
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (%2, %2, %2)").arg(texts, ph),
               {61, "ru",
                "# Часть\n## **Глава** первая\n  ### @diagram12 : Фигура 3@ и [ссылка](pg4)  \n#### Мелко\n"
                "## ГЛАВА ПЕРВАЯ\n###    \nтекст ## не заголовок\n"});
    // The same title on another page is not a repeat, so it must be returned again; the carriage
    // return must not end up in the name.
    c->execute(QStringLiteral("UPDATE %1 SET content = %2 WHERE page_id = 60").arg(texts, ph), {"## Глава первая\r\n"});
    c->execute(
        QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (60, 'en', '## Chapter')").arg(texts));
    c->commit();
    // Page 3 has the higher page_id, 61 against 60, yet comes first: the order follows page
    // numbers. The English "Chapter" is filtered out by the language.
    const QList<TocJsonEntry> found = modified_text_toc_candidates(c, shelf.config, 5, "ru");
    c->close();
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].name, "Глава первая");
    EXPECT_EQ(found[0].level, 2);
    EXPECT_EQ(found[0].num_page, 3);
    EXPECT_EQ(found[0].source_pdf_page, QJsonValue(3));
    // The raw line keeps the emphasis marks that the name loses.
    EXPECT_EQ(found[0].raw_line, QJsonValue("## **Глава** первая"));
    EXPECT_EQ(found[1].name, "Фигура 3 и ссылка");
    EXPECT_EQ(found[1].level, 3);
    EXPECT_EQ(found[2].num_page, 6);
    EXPECT_EQ(found[2].name, "Глава первая");
}

// Missing tables are named in the messages of both steps.
inline void check_missing_tables(const ShelfAccess &shelf) {
    // No fill_shelf here: the check depends on a shelf whose tables have not been created.
    ConnectionPtr c = shelf.connect();
    const auto message = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const core::Error &e) {
            return e.message();
        }
        return QStringLiteral("<none>");
    };
    // The expected name has no schema in front, so the message must read the same on both
    // backends.
    EXPECT_EQ(message([&] { insert_toc_json_candidates(c, shelf.config, 5, {entry(1, 1, "a")}); }),
              "Table book_contents was not found.");
    // The entry needs a PDF page, here 2; without one the call returns before it looks for any
    // table.
    EXPECT_EQ(message([&] { write_toc_json_text_pages(c, shelf.config, 5, {entry(1, 1, "a", "ru", 2)}, {}); }),
              "Table book_pages was not found.");
    EXPECT_EQ(message([&] { modified_text_toc_candidates(c, shelf.config, 5, "ru"); }),
              "Table book_pages was not found.");
    c->close();
}

} // namespace eklo::book::generator::toc_json::testing
