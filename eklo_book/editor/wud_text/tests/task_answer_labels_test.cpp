/*
 * Checks how diagram labels for tasks and answers are numbered, placed in page text and stored.
 * LabelShelf builds a small SQLite book; the tests that use it open their own connection and hand
 * LabelPage values to the label functions. Label numbers come from counting the links on earlier
 * pages of a section, so the expected values follow from the link counts in that fixture. The
 * third test works on strings and rectangles without a database, while the last two run the batch
 * import and read the stored translation back.
 */
#include "eklo_book/editor/wud_text/task_answer_labels.h"

#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/wud_text/page_text_import.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::editor;
using namespace eklo::book::editor::wud_text;
namespace fx = eklo::book::testing;

namespace {

// The fixture's book with contents "Задачи" (page 10) and "Ответы" (page 20), and pages 10..13,
// 21 and 22 holding 4, 4, 3, 2, 2 and 2 links.
struct LabelShelf {
    // Members are initialised in declaration order: path needs home, and config needs path.
    // Reordering them would read a member that is not yet constructed.
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    std::optional<DatabaseConfig> config = DatabaseConfig::create_sqlite(path);
    fx::FixtureIds ids;
    QMap<int, qint64> pages;
    LabelShelf() {
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        ids = fx::make_current_bookshelf(c);
        Cursor cursor(c);
        for (const auto &[page, title] : {std::pair{10, "Задачи"}, std::pair{20, "Ответы"}}) {
            // A contents row holds a start page but no end. Page 12 therefore falls under
            // "Задачи", whose start 10 is the nearest one before it, and page 21 falls under
            // "Ответы" through 20.
            cursor.execute("INSERT INTO book_contents (book_id, num_page, level) VALUES (?, ?, 1)",
                           {ids.book_en, page});
            cursor.execute("INSERT INTO content_translations (content_id, language, name) VALUES (?, 'ru', ?)",
                           {cursor.lastrowid(), QString::fromUtf8(title)});
        }
        // The first element is spelled std::pair so that the type of the list can be deduced; the
        // bare braces after it then convert to that type.
        for (const auto &[page, links] : {std::pair{10, 4}, {11, 4}, {12, 3}, {13, 2}, {21, 2}, {22, 2}}) {
            cursor.execute("INSERT INTO book_pages (book_id, page_number) VALUES (?, ?)", {ids.book_en, page});
            // The row id has to be taken before the link inserts below, which run on the same
            // cursor and produce ids of their own.
            pages[page] = cursor.lastrowid().toLongLong();
            // Links fill a grid of two columns from the top left. For p = 3 the column is 0 and
            // the row is 1, which gives a box from (20, 240) to (200, 400).
            for (int p = 1; p <= links; ++p)
                cursor.execute("INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page, x0, y0, x1, y1) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)",
                               {pages[page], ids.diagram19, p, 20 + 190 * ((p - 1) % 2), 40 + 200 * ((p - 1) / 2),
                                200 + 190 * ((p - 1) % 2), 200 + 200 * ((p - 1) / 2)});
        }
        // The tests read through connections of their own, so the rows must be committed before
        // this one closes.
        c->commit();
        c->close();
    }
    // QMap::value gives 0 for a page the fixture lacks and inserts nothing, which lets this method
    // stay const.
    LabelPage page(int number) const { return {ids.book_en, number, pages.value(number), "ru"}; }
};

} // namespace

TEST(TaskAnswerLabels, TaskNumbersFollowTheContentsSections) {
    LabelShelf s;
    ConnectionPtr c = Connection::open_sqlite(s.path);
    Cursor cursor(c);
    EXPECT_EQ(task_section_start_page(cursor, s.config, s.page(12)), 10);
    // Pages 10 and 11 hold 4 + 4 links, so page 12 starts at number 9 and its three links take 9,
    // 10 and 11.
    EXPECT_EQ(build_task_diagram_labels(cursor, s.config, s.page(12)),
              std::make_pair(QString("@DIAGRAM1:Задача 9@\n@DIAGRAM2:Задача 10@\n@DIAGRAM3:Задача 11@"), 3));
    // Page 21 has two links but lies in the answers section, so the task builder makes no labels
    // for it.
    EXPECT_EQ(build_task_diagram_labels(cursor, s.config, s.page(21)).second, 0);
    EXPECT_EQ(answer_section_start_page(cursor, s.config, s.page(21)), 20);
    // Simple structure: odd page 13 counts the odd pages of the section only (page 11).
    SectionRules simple{true, std::nullopt, std::nullopt};
    // The 3 links of even page 12 are left out; counting both parities would give 7.
    EXPECT_EQ(count_section_diagrams_before_page(cursor, s.config, s.ids.book_en, 11, 13, true), 4);
    // With the simple structure even page 12 is no task page, so there is no start page although
    // the contents would give 10.
    EXPECT_EQ(task_section_start_page(cursor, s.config, s.page(12), simple), std::nullopt);
    // A series: task pages every third page from 10.
    SectionRules series{false, 10, 3};
    // Page 13 is 10 + 3, one full step after the first task page, and still belongs to the section
    // that starts at 10.
    EXPECT_EQ(task_section_start_page(cursor, s.config, s.page(13), series), 10);
    // Page 12 lies between the task pages 10 and 13, so the same rules treat it as an answer page
    // of that section.
    EXPECT_EQ(answer_section_start_page(cursor, s.config, s.page(12), series), 10);
    // Numbers passed in explicitly take the place of the counted ones.
    EXPECT_EQ(build_task_diagram_labels(cursor, s.config, s.page(13), series, {31, 32}),
              std::make_pair(QString("@DIAGRAM1:Задача 31@\n@DIAGRAM2:Задача 32@"), 2));
    c->close();
}

TEST(TaskAnswerLabels, AnswerTokensBeforeNumberedAnswers) {
    LabelShelf s;
    ConnectionPtr c = Connection::open_sqlite(s.path);
    Cursor cursor(c);
    // The heading goes on a line of its own before the answer, and the colon missing after 3-a is
    // added, so both answers end up in one form.
    const auto [text, made] = insert_answer_diagram_labels(cursor, s.config, s.page(21),
                                                           "**3-a** Белые живут.\n\n**3-b**: Черные живут.\n");
    EXPECT_EQ(made, 2);
    EXPECT_EQ(text,
              "### @DIAGRAM1:Ответ 3-a@\n**3-a**: Белые живут.\n\n### @DIAGRAM2:Ответ 3-b@\n**3-b**: Черные живут.\n");
    // Re-importing replaces the generated headings; an out-of-sequence number gets no token.
    const auto again = insert_answer_diagram_labels(cursor, s.config, s.page(21), text);
    EXPECT_EQ(again.first.count("### @DIAGRAM"), 2);
    EXPECT_EQ(again.second, 2);
    // Page 22 has two links for three numbered lines. Answers 1 and 2 take them, and the 2-b line
    // must come through unchanged.
    const auto sequence = insert_answer_diagram_labels(cursor, s.config, s.page(22), "**1** a\n**2** b\n**2-b** c\n");
    EXPECT_EQ(sequence.second, 2);
    EXPECT_TRUE(sequence.first.endsWith("**2-b** c\n"));
    // Page 12 is in the tasks section, so a numbered line there is not taken for an answer.
    EXPECT_EQ(insert_answer_diagram_labels(cursor, s.config, s.page(12), "**1** a").second, 0);
    c->close();
}

TEST(TaskAnswerLabels, TaskOnlyPagesConditionsAndGridAnswers) {
    // A lesson title, a known heading, bare numbers, point letters and diagram tokens do not count
    // as prose; the sentence in the next check does.
    EXPECT_TRUE(is_task_page_without_prose("Урок 5\n**Задачи урока**\n1\na, b\n@DIAGRAM1:Задача 1@", {"Задачи урока"}));
    EXPECT_FALSE(is_task_page_without_prose("Белые начинают и выигрывают.", {}));
    EXPECT_EQ(insert_task_condition_before_diagram_links("Урок 5\n\n@DIAGRAM1:Задача 1@\n", "Ход чёрных."),
              "Урок 5\n\nХод чёрных.\n\n@DIAGRAM1:Задача 1@\n");
    // Without a diagram token the condition goes to the end, after the trailing spaces of the text
    // are dropped.
    EXPECT_EQ(insert_task_condition_before_diagram_links("Урок 5  ", "Ход чёрных."), "Урок 5\n\nХод чёрных.\n");

    // A 2 x 2 grid: each cell stops 6 points above the next lower board of its column.
    const QList<GridBox> boxes{{1, QRectF(20, 40, 180, 160)},
                               {2, QRectF(210, 40, 180, 160)},
                               {3, QRectF(20, 240, 180, 160)},
                               {4, QRectF(210, 240, 180, 160)}};
    const QMap<int, QRectF> regions = diagram_grid_cell_regions(boxes, 400, 500);
    // The column border lies halfway between the boards, (200 + 210) / 2 = 205, and the cell ends
    // at 240 - 6 = 234.
    EXPECT_EQ(regions.value(1), QRectF(QPointF(0, 200), QPointF(205, 234)));
    // Board 4 has no neighbour to the right or below, so its cell runs to the page edges 400 and
    // 500.
    EXPECT_EQ(regions.value(4), QRectF(QPointF(205, 400), QPointF(400, 500)));
    PdfPageDict page{400, 500, {}};
    const auto line = [](const QString &text, double x, double y) {
        const QRectF box(x, y, 100, 10);
        return PdfTextLine{box, {PdfTextSpan{text, {}, 0, 0, box, {}}}};
    };
    page.blocks << PdfTextBlock{QRectF(),
                                {line("Белые разви-", 22, 205), line("вают атаку", 22, 216), line("Второй", 212, 205),
                                 line("Третий", 22, 405), line("Четвёртый", 212, 405)}};
    // Both lines of the first cell end above 234. The hyphen at the line break is removed and the
    // word joined, while "Второй" at x 212 falls past the border at 205.
    const auto texts = extract_diagram_grid_cell_texts(page, boxes);
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->value(1), "Белые развивают атаку");
    EXPECT_EQ(texts->value(4), "Четвёртый");
}

TEST(TaskAnswerLabels, TheBatchWritesTaskAndAnswerLabels) {
    LabelShelf s;
    ConnectionPtr c = Connection::open_sqlite(s.path);
    ImportOptions options;
    options.link_diagram_titles = true;
    options.generate_task_labels = true;
    options.generate_answer_labels = true;
    // The spaces around the condition must be gone from the stored text checked below.
    options.odd_page_task_condition = options.even_page_task_condition = " Ход чёрных. ";
    // A series elsewhere in the book: these pages take the contents' sections (without any series
    // structure the problem-book layout would format them).
    options.series_main_text_structure = SeriesRanges{100, 120, 121, 130, 4};
    ImportWindow window;
    window.book_id = s.ids.book_en;
    window.style_profile = QJsonObject{{"enabled", false}, {"types", QJsonArray()}};
    const ImportCounts counts = write_extra_text_blocks_to_db(
        c, s.config, {{12, "Задачи\n1\n2"}, {21, "**1**: Белые живут.\n**2**: Черные живут."}}, "ru", options, window);
    // Two pages are written, with three task labels for page 12 and two answer labels for page 21.
    EXPECT_EQ(counts, (ImportCounts{2, 0, 3, 2}));
    Cursor cursor(c);
    cursor.execute("SELECT content FROM page_translations WHERE page_id = ? AND language = 'ru'", {s.pages[12]});
    EXPECT_EQ((*cursor.fetchone())[0].toString(),
              "Задачи\n1\n2\n\nХод чёрных.\n\n@DIAGRAM1:Задача 9@\n@DIAGRAM2:Задача 10@\n@DIAGRAM3:Задача 11@\n");
    c->close();
}

TEST(TaskAnswerLabels, WithoutSeriesTheProblemBookLayoutCarriesTheFirstMove) {
    LabelShelf s;
    ImportOptions options;
    options.generate_answer_labels = true;
    ImportWindow window;
    window.book_id = s.ids.book_en;
    ConnectionPtr c = Connection::open_sqlite(s.path);
    // This import has to run first, because it stores the sentence that names White as the side to
    // move.
    write_extra_text_blocks_to_db(c, s.config, {{12, "Ход белых."}}, "ru", options, window);
    // Page 13 on its own: the colour comes from the stored text of page 12.
    const ImportCounts counts = write_extra_text_blocks_to_db(
        c, s.config, {{13, "Д.1 (ошибка)\nПосле ход 14 белые живут здесь.\nД.2 (верно)\nБелые захватывают все."}}, "ru",
        options, window);
    EXPECT_EQ(counts.diagram_links, 2);
    Cursor cursor(c);
    cursor.execute("SELECT content FROM page_translations WHERE page_id = ? AND language = 'ru'", {s.pages[13]});
    // White plays move 1, so the even move 14 is Black's and gets the black stone sign. The two
    // title lines become the tokens for the two links of page 13.
    EXPECT_EQ((*cursor.fetchone())[0].toString(),
              "[D1] @DIAGRAM1:Д.1 (ошибка)@\nПосле ход ●14 белые живут здесь.\n\n[D1] @DIAGRAM2:Д.2 (верно)@\n"
              "Белые захватывают все.\n");
    c->close();
}
