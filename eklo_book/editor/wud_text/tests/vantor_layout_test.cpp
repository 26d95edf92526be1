/*
 * Checks the rules that turn recognised text of Go problem books into marked-up pages: who moves
 * first, how move numbers become coloured stones, and how headings are tied to diagrams. The cases
 * pair a short raw text with its exact result or with the lines it must contain. The colour found
 * on a problem page matters for the answers, where it decides the colour of a move by its parity.
 * Several inputs carry typical recognition errors, such as a Cyrillic letter in place of a digit.
 */
#include "eklo_book/editor/wud_text/vantor_layout.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor::wud_text;

TEST(VantorLayout, FirstMoveColourAndMoveReferences) {
    EXPECT_EQ(vantor_first_move_colour("текст\nХод белых."), "white");
    EXPECT_EQ(vantor_first_move_colour("ход чёрных"), "black");
    EXPECT_EQ(vantor_first_move_colour("Белые ходят"), std::nullopt);
    struct Case {
        const char *in;
        const char *out;
    };
    // With black first, odd moves are black and even ones white: 3 gives ❸, 14 gives ○14. A colour
    // named in the text beats parity, so 2 and 4 after "черные отвечают" are black and "б.5" is a
    // white ⑤. The Cyrillic З in "1З" is read as the digit 3.
    const Case black_first[] = {
        {"ответ: 3", "ответ: ❸"},
        {"ход 14", "ход ○14"},
        {"б.5 и ч.1З", "⑤ и ●13"},
        {"черные отвечают 2, 4", "черные отвечают ❷, ❹"},
        {"от 7...12 далее", "от ❼...○12 далее"},
        {"ч. «В»", "●«b»"},
        {"косуми 9", "косуми ❾"},
        {"Защита 5 обязательна для чёрных", "Защита ❺ обязательна для чёрных"},
    };
    for (const Case &c : black_first)
        EXPECT_EQ(normalise_vantor_move_references(QString::fromUtf8(c.in), QStringLiteral("black")),
                  QString::fromUtf8(c.out))
            << c.in;
    // Without a known first move the colour of a parity move is not guessed.
    EXPECT_EQ(normalise_vantor_move_references("ход 14"), "ход 14");
    EXPECT_EQ(normalise_vantor_move_references("ход 4"), "ход ❹");
}

TEST(VantorLayout, ProblemPage) {
    // The title becomes a heading, the move line becomes the caption of the diagram, and the row
    // of board signs is dropped. The count is the number of diagram tokens, so a text without a
    // move line gives 0.
    const auto [text, count] = format_vantor_task_content(
        "Живая форма (12)\nХод белых.\n§□ 12 /*\nНа краю белые строят живую форму.");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(text, "## Живая форма (12)\n\n@DIAGRAM1:Ход белых@\n\nНа краю белые строят живую форму.\n");
    EXPECT_EQ(format_vantor_task_content("Нет строки хода").second, 0);
}

TEST(VantorLayout, AnswerHeadingsSpreadOverTheDiagrams) {
    // Five headings share three diagrams in steps of (5 - 1) / (3 - 1) = 2, so the indexes 0, 2
    // and 4 are linked. "Д.З" is written with the letter З and comes out as "Д.3".
    const QString five = "Д.1 (ошибка)\nЧерные проигрывают здесь всю группу.\nД.2 (ошибка)\nБелые живут в этом углу.\n"
                         "Д.З (лучше)\nЧерные строят форму на краю.\nД.4 (ошибка)\nБелые снова живут здесь.\n"
                         "Правильный ответ\nЧерные убивают группу белых.";
    const auto [text, tokens] = format_vantor_answer_content(five, 3, QStringLiteral("black"));
    EXPECT_EQ(tokens, 3);
    EXPECT_TRUE(text.contains("### @DIAGRAM1:Д.1 (ошибка)@")) << text.toStdString();
    EXPECT_TRUE(text.contains("### Д.2 (ошибка)"));
    EXPECT_TRUE(text.contains("### @DIAGRAM2:Д.3 (лучше)@"));
    EXPECT_TRUE(text.contains("### Д.4 (ошибка)"));
    EXPECT_TRUE(text.contains("### @DIAGRAM3:Правильный ответ@"));
    // Four headings, three diagrams: indexes 0, 2 (1.5 to even) and 3.
    const QString four =
        "Д.1 (а)\nтекст первый здесь вот\nД.2 (б)\nтекст второй здесь вот\nД.3 (в)\nтекст третий здесь "
        "вот\nД.4 (г)\nтекст четвертый здесь вот";
    const QString linked = format_vantor_answer_content(four, 3).first;
    EXPECT_TRUE(linked.contains("### @DIAGRAM2:Д.3 (в)@")) << linked.toStdString();
    EXPECT_TRUE(linked.contains("### Д.2 (б)"));
    // A linked heading followed only by board noise gets the missing-text marker.
    const QString bare = format_vantor_answer_content("Д.1 (ошибка)\n§□ 12 /*", 1).first;
    EXPECT_EQ(bare, QString("### @DIAGRAM1:Д.1 (ошибка)@\n") + OCR_TEXT_MISSING + "\n");
}

TEST(VantorLayout, AnswerOcrNoise) {
    EXPECT_EQ(clean_vantor_answer_ocr("Д.3\nД.3 (неправильно)\nБелые живут."), "Д.3 (неправильно)\nБелые живут.");
    // The bare bold number, the stone marker, the stray word and the lone question mark go, and
    // the double blank closes up.
    EXPECT_EQ(clean_vantor_answer_ocr("**12**\n@GOMARK:BLACK_TRIANGLE@ Черные  играют.\nправильно\n?"),
              "Черные играют.");
    // Noise inside a hyphenated word is cut out together with the hyphen, and the two halves are
    // joined again.
    EXPECT_EQ(clean_vantor_answer_ocr("Белые атаку-§ 5 ют группу."), "Белые атакуют группу.");
}
