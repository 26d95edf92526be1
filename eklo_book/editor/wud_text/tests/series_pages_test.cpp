/*
 * Exercises the text repairs for a book series: finding the part a page belongs to, spotting
 * damaged extraction, placing diagram tokens into task and answer texts, and matching printed task
 * numbers to diagram boxes. The functions are called directly on short strings and rectangles, so
 * the tests share no state and need no order.
 */
#include "eklo_book/editor/wud_text/series_pages.h"

#include "eklo_book/editor/wud_text/diagram_title_links.h"
#include "eklo_book/editor/wud_text/page_text_import.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::wud_text;

TEST(SeriesPages, PartsAndDamageTests) {
    const SeriesRanges ranges{10, 40, 41, 90, 4};
    EXPECT_EQ(series_main_text_part(10, ranges), SeriesPart::TasksAndAnswers);
    EXPECT_EQ(series_main_text_part(41, ranges), SeriesPart::Games);
    EXPECT_EQ(series_main_text_part(95, ranges), SeriesPart::None);
    EXPECT_EQ(series_main_text_part(12, std::nullopt), SeriesPart::None);
    // Page 12 lies between 0 and 40, yet gets no part: a range starting at 0 counts as not set.
    EXPECT_EQ(series_main_text_part(12, SeriesRanges{0, 40, 0, 0, 4}), SeriesPart::None);
    EXPECT_TRUE(series_task_content_is_interleaved("Задача 1 Задача 2 Задача 3\nтекст"));
    // Damage shows in the line structure: several headings or move notes run together on one line,
    // while the same pieces on separate lines pass. In an answer, the sign is a comma left hanging
    // right after a caption.
    EXPECT_TRUE(series_task_content_is_interleaved("*Ход* ● Ход ●"));
    EXPECT_FALSE(series_task_content_is_interleaved("Задача 1\nХод ●\nЗадача 2"));
    EXPECT_TRUE(series_answer_content_is_scrambled("Задача 3\n**Диа. 1** , и белые живут"));
    EXPECT_FALSE(series_answer_content_is_scrambled("Задача 3\n**Диа. 1**\nБелые живут."));
    // Only the two bold captions count; the third mention is plain prose.
    EXPECT_EQ(series_answer_caption_count("**Диа. 1. Ошибка** и **Диа. 2. Верно** и Диа. 3. прозой"), 2);
    EXPECT_EQ(normalize_series_figure_headings("**Фигура 5 (51–100)** Белые начинают атаку.\nдальше"),
              "### Фигура 5 (51–100)\nБелые начинают атаку.\nдальше");
}

TEST(SeriesPages, TaskLinksGoIntoTheirCards) {
    const QString content = "Задача 7\nХод ●\nЗадача 8\n*Ход* ○\n";
    // The task number pairs a token with its card, and the card's move line is folded into the
    // label: ● gives "Ход черных", ○ gives "Ход белых". Task 9 has no card, so its token goes to
    // the end unchanged.
    EXPECT_EQ(insert_series_task_diagram_links(content,
                                               "@DIAGRAM1:Задача 7@\n@DIAGRAM2:Задача 8.@\n@DIAGRAM3:Задача 9@", "ru"),
              "@DIAGRAM1:Задача 7. Ход черных.@\n@DIAGRAM2:Задача 8. Ход белых.@\n\n@DIAGRAM3:Задача 9@\n");
    // With no move line the English label falls back to black.
    EXPECT_EQ(insert_series_task_diagram_links("Задача 1", "@DIAGRAM1:Задача 1@", "en"),
              "@DIAGRAM1:Задача 1. Black to play.@\n");
}

TEST(SeriesPages, AnswerBoardsAndExplanations) {
    // Captions claim boards 1 and 2, and the prose is divided by what it mentions: the sentence
    // naming "Диа. 2" goes under board 2, the one before it under board 1. Board 3 has no caption,
    // so it is appended with a generated label and still counted.
    const auto [text, count] = insert_series_answer_diagram_links(
        "Задача 3\n**Диа. 1** **Диа. 2** Белые ходят. Затем на Диа. 2 черные отвечают.\n", 3, "ru");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(text, "Задача 3\n**@DIAGRAM1:Диа. 1@**\nБелые ходят.\n\n**@DIAGRAM2:Диа. 2@**\nЗатем на Диа. 2 черные "
                    "отвечают.\n\n@DIAGRAM3:Диаграмма 3@\n");
    EXPECT_EQ(split_series_answer_explanations({"один"}, {1}), QStringList{"один"});
    // Text that names no board stays in one piece, so the result can be shorter than the list of
    // numbers.
    EXPECT_EQ(split_series_answer_explanations({"Нет ссылки."}, {1, 2}), QStringList{"Нет ссылки."});
}

TEST(SeriesPages, PrintedTaskNumbersAboveTheBoxes) {
    const QList<GridBox> boxes{{1, QRectF(20, 60, 150, 150)}, {2, QRectF(220, 60, 150, 150)}};
    const QList<caption_ocr::PageTextLine> lines{{"Задача 4", QRectF(40, 20, 60, 10)},
                                                 {"Задача 5", QRectF(40, 45, 60, 10)},
                                                 {"Задача 6", QRectF(240, 45, 60, 10)}};
    // Box 1 has two headings above it in its columns, at y 20 and y 45; the nearer one wins,
    // giving 5.
    EXPECT_EQ(task_diagram_numbers_for_page(lines, boxes), (QList<int>{5, 6}));
    // A box with no heading above it empties the whole result.
    EXPECT_TRUE(task_diagram_numbers_for_page(lines, boxes + QList<GridBox>{{3, QRectF(20, 5, 10, 10)}}).isEmpty());
}
