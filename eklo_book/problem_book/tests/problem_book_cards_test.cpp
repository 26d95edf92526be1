/*
 * Checks the layout and wording of problem book cards against fixed values: where a card sits on
 * the page, what its heading says, and how the book information and file name are made. Page
 * geometry gives the grid area, and card rectangles divide it into rows and columns by section,
 * with slots counted from 1. Headings are put together from a number and a separately computed
 * suffix, so the tests cover both steps.
 */
#include "eklo_book/problem_book/problem_book_cards.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book::problem_book;

namespace {

ProblemBookOptions options(const QString &format = "A4") {
    ProblemBookOptions o;
    o.title = "Book";
    o.page_format = format;
    return o;
}

} // namespace

TEST(ProblemBookCards, DiagramPageGeometryOfTheDefaultGrids) {
    struct Row {
        const char *format;
        double margin, gap, header, footer, top, bottom, cell_w, task_h, answer_h;
    };
    // For A4 the grid starts at 22.68 + 18.00 = 40.68. Three columns with two gaps give a width of
    // (595.28 - 2 * 22.68 - 2 * 6.80) / 3 = 178.77. Tasks have five rows and solutions four, so
    // answer cards are taller.
    const std::vector<Row> table = {
        {"A4", 22.68, 6.80, 18.00, 13.00, 40.68, 806.21, 178.77, 147.66, 186.28},
        {"A5", 17.01, 5.10, 18.00, 13.00, 35.01, 565.27, 190.20, 128.74, 173.35},
        {"A6", 12.76, 3.83, 14.68, 10.49, 27.44, 396.28, 272.13, 120.40, 182.51},
        {"A7", 9.92, 3.40, 10.00, 8.00, 19.92, 191.84, 277.80, 171.92, 171.92},
    };
    for (const Row &r : table) {
        const ProblemBookOptions o = options(r.format);
        const DiagramPageGeometry g = diagram_page_geometry(r.format, page_size_points(r.format));
        // The table is rounded to two decimals; 0.006 allows for that rounding and little more.
        for (const auto &[got, want] :
             {std::pair(g.margin, r.margin), std::pair(g.gap, r.gap), std::pair(g.header, r.header),
              std::pair(g.footer, r.footer), std::pair(g.grid_top, r.top), std::pair(g.grid_bottom, r.bottom)})
            EXPECT_NEAR(got, want, 0.006) << r.format;
        const QRectF task = problem_book_card_rect(o, "tasks", 1);
        const QRectF answer = problem_book_card_rect(o, "solutions", 1);
        EXPECT_NEAR(task.width(), r.cell_w, 0.006) << r.format;
        EXPECT_NEAR(task.height(), r.task_h, 0.006) << r.format;
        EXPECT_NEAR(answer.height(), r.answer_h, 0.006) << r.format;
    }
    const QRectF first = problem_book_card_rect(options(), "tasks", 1);
    EXPECT_NEAR(first.left(), 22.68, 0.006);
    EXPECT_NEAR(first.top(), 40.68, 0.006);
    EXPECT_NEAR(first.right(), 201.45, 0.006);
    EXPECT_NEAR(first.bottom(), 188.34, 0.006);
    const QRectF sixth = problem_book_card_rect(options(), "tasks", 6); // row 2, column 3
    // The tolerance is wider here because the rounded table values are added and multiplied.
    EXPECT_NEAR(sixth.left(), 22.68 + 2 * (178.77 + 6.80), 0.02);
    EXPECT_NEAR(sixth.top(), 40.68 + 147.66 + 6.80, 0.02);
    try {
        // Four rows of three make 12 slots, so 13 is the first one refused. The error is caught by
        // hand because its message is compared too.
        problem_book_card_rect(options(), "solutions", 13);
        FAIL();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "Slot 13 is outside the 4x3 solutions layout.");
    }
}

// The number after the dot is the answer's place when one is given (7.2) and otherwise the
// variation number (7.4). For the suffix, a problem's own trimmed title wins over the standard
// question until replace_existing_headings is set.
TEST(ProblemBookCards, HeadingsAndSuffixes) {
    ProblemBookOptions o = options();
    ProblemSnapshot untitled;
    untitled.problem_id = 1;
    EXPECT_EQ(
        card_heading(untitled, o, "solutions", 7, 4, 2, diagram_heading_suffix(untitled, o, "solutions", 4, "en", 2)),
        "Solution 7.2");
    EXPECT_EQ(card_heading(untitled, o, "solutions", 7, 4, 0, ""), "Solution 7.4");
    ProblemSnapshot ladder = untitled;
    ladder.title = " Ladder ";
    ladder.secondary_title = "Сходи";
    ladder.source_title = "Лестница";
    o.standard_problem_question = "Black to play";
    EXPECT_EQ(card_heading(ladder, o, "tasks", 3, 0, 0, diagram_heading_suffix(ladder, o, "tasks", 0, "en")),
              "Problem 3. Ladder");
    EXPECT_EQ(diagram_heading_suffix(untitled, o, "tasks", 0, "en"), "Black to play");
    o.replace_existing_headings = true;
    EXPECT_EQ(diagram_heading_suffix(ladder, o, "tasks", 0, "en"), "Black to play");
    o.standard_answer_1 = "Correct";
    o.standard_answer_2 = "Also";
    // The last argument picks the standard answer, not the variation number: variation 3 in first
    // place gets standard_answer_1.
    EXPECT_EQ(diagram_heading_suffix(ladder, o, "solutions", 3, "en", 1), "Correct");
    EXPECT_EQ(diagram_heading_suffix(ladder, o, "solutions", 1, "en", 2), "Also");
    o.source_language = "ru";
    // The replace option is still on, yet the source language gives the source title, and "uk" the
    // secondary title.
    EXPECT_EQ(diagram_heading_suffix(ladder, o, "tasks", 0, "ru"), "Лестница");
    EXPECT_EQ(diagram_heading_suffix(ladder, o, "tasks", 0, "uk"), "Сходи");
    // A language without its own names, here "de", falls back to English.
    EXPECT_EQ(section_name("tasks", "de"), "Problems");
    EXPECT_EQ(item_name("solutions", "de"), "Solution");
    EXPECT_EQ(section_name("solutions", "uk"), "Розв’язання");
}

// The author line appears only when an author is set, and the title is trimmed. Labels follow the
// language, with English for "de".
TEST(ProblemBookCards, BookInformationAndFileNames) {
    ProblemBookOptions o = options("A5");
    o.title = " Задачі ";
    o.language = "uk";
    EXPECT_EQ(default_book_info_text({ProblemSnapshot{}, ProblemSnapshot{}}, o),
              "# Дані про книгу\n\n**Назва:** Задачі\n**Кількість задач:** 2\n**Формат:** A5\n");
    o.language = "de";
    o.author = "Me";
    EXPECT_EQ(default_book_info_text({}, o),
              "# About this book\n\n**Title:** Задачі\n**Author / compiler:** Me\n**Problems:** 0\n**Format:** A5\n");
    // Nothing usable remains of this title, so a fixed name is returned.
    EXPECT_EQ(safe_filename(" !?... "), "problem_book");
    // A run of other characters becomes one underscore, so " & " and ": " each give one, while the
    // inner dot stays.
    EXPECT_EQ(safe_filename("Life & death: vol.2"), "Life_death_vol.2");
    EXPECT_EQ(safe_filename("Задачі дня"), "Задачі_дня");
    // Long names are cut to 80 characters.
    EXPECT_EQ(safe_filename(QString(100, 'a')).size(), 80);
}
