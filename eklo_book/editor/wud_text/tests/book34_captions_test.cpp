/*
 * Checks that plain task and answer captions become numbered diagram links, and that printed
 * captions are assigned to the boxes they lie under. Each half is tested apart: the linking gets
 * hand-written positions, the mapping gets lines and boxes with coordinates. The normalised
 * caption key joins the two.
 */
#include "eklo_book/editor/wud_text/book34_captions.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::wud_text;

TEST(Book34Captions, TaskCaptionsTakeThePrintedPositions) {
    // Task 6 has no printed position on purpose. It still gets diagram 2, the one left free
    // between task 5 at 1 and task 7 at 3.
    const QString text = "Задача 5. Ход белых.\nтекст\n**Задача 6. Ход чёрных**\nЗадача 7. Ход белых\n";
    const TaskCaptionPositions positions{{"task:5", 1}, {"task:7", 3}};
    EXPECT_EQ(link_book34_captions(text, 3, true, positions),
              std::make_pair(QString("@DIAGRAM1:Задача 5. Ход белых.@\nтекст\n@DIAGRAM2:Задача 6. Ход чёрных@\n"
                                     "@DIAGRAM3:Задача 7. Ход белых@\n"),
                             3));
    // Without positions only a count equal to the diagrams links them in order.
    EXPECT_EQ(link_book34_captions(text, 2, true).second, 0);
    EXPECT_EQ(link_book34_captions(text, 3, true).second, 3);
    // One existing link is enough for the page to be left alone, even with good positions.
    EXPECT_EQ(link_book34_captions("@DIAGRAM1:x@\n" + text, 3, true, positions).second, 0);
    EXPECT_EQ(book34_task_key("Справочная диаграмма 2."), "reference:2");
    const QList<Book34Box> boxes{{1, QRectF(20, 40, 160, 160)}, {2, QRectF(220, 40, 160, 160)}};
    const TaskCaptionPositions printed = book34_task_caption_positions(
        {{"Задача 7. Ход белых", QRectF(240, 205, 100, 10)}, {"Справочная диаграмма 2", QRectF(40, 205, 100, 10)}},
        boxes, 44);
    EXPECT_EQ(printed.value("task:7"), 2);
    EXPECT_EQ(printed.value("reference:2"), 1);
}

TEST(Book34Captions, AnswerCaptionsNotesRepetitionsAndLetters) {
    // The second caption repeats 12a, so its line is emptied, while the note in brackets stays
    // behind the link.
    const QString text = "**Ответ 12a (ошибка)**\nОтвет 12а.\nБелые живут.\n*Ответ 13*\nЧерные.\n";
    const AnswerCaptionPositions positions{{"12а", {2}}, {"13", {1}}};
    EXPECT_EQ(link_book34_captions(text, 2, false, std::nullopt, positions).first,
              "@DIAGRAM2:Ответ 12a@ (ошибка)\n\nБелые живут.\n@DIAGRAM1:Ответ 13@\nЧерные.\n");
    EXPECT_EQ(book34_answer_key("Ответ. 12 А"), book34_answer_key("Ответ 12a"));
    // The printed captions under the boxes.
    const QList<Book34Box> boxes{{1, QRectF(20, 40, 160, 160)}, {2, QRectF(220, 40, 160, 160)}};
    // Both boxes end at y 200. The line of answer 14 starts at 190 and has words after its number,
    // so it must not be mapped.
    const QList<caption_ocr::PageTextLine> lines{{"Ответ 13", QRectF(60, 210, 60, 10)},
                                                 {"Ответ 12a (ошибка)", QRectF(250, 205, 80, 10)},
                                                 {"Ответ 14 текст", QRectF(60, 190, 60, 10)}};
    const AnswerCaptionPositions mapped = map_book34_answer_captions(lines, boxes);
    EXPECT_EQ(mapped.value("13"), QList<int>{1});
    EXPECT_EQ(mapped.value("12а"), QList<int>{2});
    EXPECT_FALSE(mapped.contains("14"));
}
