/*
 * Runs the tesuji text parser on short Russian texts and checks the marked tasks it returns, then
 * the hand-editable text file made from them. The first tests cover the abbreviations, the split
 * of tasks that stand in pairs and the single task left at the end. The later ones write parsed
 * tasks to text and read them back, where titles return in a fuller form than they left.
 */
#include "eklo_book/generator/pipeline/text_processing.h"

#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book {
namespace {

// Joins the lines without a final line break; a text that should end in one needs an empty last
// part.
QString lines(std::initializer_list<const char *> parts) {
    QStringList out;
    for (const char *p : parts) out << QString::fromUtf8(p);
    return out.join(u'\n');
}

// Two blocks of two tasks each, one line of question per task.
QString two_blocks() {
    // The questions of a pair stand together above its first header, with nothing to show where
    // one ends. Two lines are shared out as one each. The blank lines matter as well: they end a
    // failure comment and separate it from the next questions.
    return lines({"Белые начинают ч1.",
                  "Чёрные начинают.",
                  "1. Успех: хорошо",
                  "Удар б2 решает.",
                  "1. Неудача",
                  "Ошибка бкт.",
                  "",
                  "2. Успех: ход чкт",
                  "Верно.",
                  "2. Неудача: плохо",
                  "Тоже плохо.",
                  "",
                  "Третья задача.",
                  "Четвёртая задача.",
                  "3. Успех:",
                  "Да.",
                  "3. Неудача",
                  "Нет.",
                  "",
                  "4. Успех: 4",
                  "Да-да.",
                  "4. Неудача",
                  "Нет-нет.",
                  ""});
}

TEST(TesujiText, AbbreviationsLongerTokensFirst) {
    const TesujiTextProcessor p;
    const struct {
        const char *in, *out;
    } cases[] = {
        {"ч10", "❿"},
        {"б10", "⓾"},
        {"ч3 и б1", "❸ и ⓵"},
        {"бкт", "△"},
        {"чкт", "▲"},
        {"бА чА бБ чБ", "△ ▲ ▽ ▼"},
        {"ч10ч1", "❿❶"},
        {"просто текст", "просто текст"},
        {"", ""},
    };
    // "ч10ч1" must become ❿❶. If "ч1" were replaced first, the start of "ч10" would be used up and
    // "❶0" would remain.
    for (const auto &c : cases)
        EXPECT_EQ(p.normalize_abbreviations(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Ten black numbers, ten white ones and six shapes make 26. The public list keeps this order,
    // with "ч10" at index 9, although replacement goes by length.
    ASSERT_EQ(p.abbreviations().size(), 26);
    EXPECT_EQ(p.abbreviations().first().first, "ч1");
    EXPECT_EQ(p.abbreviations()[9].first, "ч10");
    EXPECT_EQ(p.abbreviations().last().first, "чкт");
}

TEST(TesujiText, TwoBlocksGiveFourMarkedTasks) {
    const auto r = TesujiTextProcessor().parse_tesuji_text(two_blocks());
    ASSERT_TRUE(r.success) << r.errors.join("|").toStdString();
    ASSERT_EQ(r.tasks.size(), 4u);
    const ParsedTask &t1 = r.tasks.at(1);
    EXPECT_EQ(t1.question, "@Q\nБелые начинают ❶.");
    // The success title is only the text behind "1. Успех:", while the failure title below keeps
    // its whole header line.
    EXPECT_EQ(t1.success_title, "@C1\nхорошо");
    EXPECT_EQ(t1.success_comment, "@TV1\nУдар ⓶ решает.");
    EXPECT_EQ(t1.failure_title, "@C2\n1. Неудача");
    EXPECT_EQ(t1.failure_comment, "@TV2\nОшибка △.");
    // A variant is recorded only when the failure header says "Вариант".
    EXPECT_TRUE(t1.variants.isEmpty());
    EXPECT_EQ(r.tasks.at(2).question, "@Q\nЧёрные начинают.");
    EXPECT_EQ(r.tasks.at(2).success_title, "@C1\nход ▲");
    EXPECT_EQ(r.tasks.at(3).question, "@Q\nТретья задача.");
    EXPECT_EQ(r.tasks.at(3).success_title, "") << "a blank title gets no marker";
    EXPECT_EQ(r.tasks.at(4).question, "@Q\nЧетвёртая задача.");
    EXPECT_EQ(r.tasks.at(4).failure_comment, "@TV2\nНет-нет.");
}

TEST(TesujiText, StructureCases) {
    const TesujiTextProcessor p;
    const struct {
        const char *what;
        QString text;
        bool success;
        QStringList errors;
        std::vector<int> tasks;
    } cases[] = {
        {"no header", "Просто текст\nи ещё", false, {"Не найдено ни одного заголовка вида 'X. Успех:'"}, {}},
        {"failure of the first of a pair missing",
         lines({"В1", "В2", "1. Успех: a", "x", "2. Успех: b", "y", "2. Неудача", "z"}),
         false,
         {"Не найден заголовок 'Неудача' для задачи 1"},
         {}},
        {"failure of the second of a pair missing drops both",
         lines({"В1", "В2", "1. Успех: a", "x", "1. Неудача", "z", "2. Успех: b", "y"}),
         false,
         {"Не найден заголовок 'Неудача' для задачи 2"},
         {}},
        {"a header without full stop", lines({"Вопрос", "12 Успех: да", "x", "12. Неудача", "y"}), true, {}, {12}},
    };
    // Any error makes success false, and a pair with one missing failure header yields neither
    // task. The header "12 Успех: да" is accepted without its full stop.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = p.parse_tesuji_text(c.text);
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.errors, c.errors);
        std::vector<int> got;
        for (const auto &[n, t] : r.tasks) got.push_back(n);
        EXPECT_EQ(got, c.tasks);
    }
}

// Three lines divided by two give 1, so the first task takes one line and the second takes the
// other two.
TEST(TesujiText, ThreeQuestionLinesSplitOneAndTwo) {
    const auto r = TesujiTextProcessor().parse_tesuji_text(
        lines({"Первая.", "Вторая, строка 1.", "Вторая, строка 2.", "1. Успех: a", "x", "1. Неудача", "y", "",
               "2. Успех: b", "z", "2. Неудача", "w"}));
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.tasks.at(1).question, "@Q\nПервая.");
    EXPECT_EQ(r.tasks.at(2).question, "@Q\nВторая, строка 1.\nВторая, строка 2.");
}

TEST(TesujiText, SingleTaskTakesTheRunAboveItsHeaderFarBelowThePair) {
    // The first block ends with its blank line at index 11, and its second header is at index 7.
    QStringList text = two_blocks().split(u'\n').mid(0, 12); // the first block
    // Ten filler lines below the second header: the scan must not reach them.
    const qsizetype second_header = text.indexOf("2. Успех: ход чкт");
    while (text.size() <= second_header + 10) text << "мимо";
    // The fillers take indexes 12 to 17, and this blank line is at 18. The upward scan may go down
    // to index 18 (7 + 10 + 1) and stops here, so no filler enters the question.
    text << ""
         << "Пятая, раз."
         << "5. Неудача старая"
         << "Пятая, два."
         << "5. Успех: да"
         << "ok"
         << "5. Вариант 2: иначе"
         << "так тоже."
         << ""
         << "хвост";
    const auto r = TesujiTextProcessor().parse_tesuji_text(text.join(u'\n'));
    ASSERT_TRUE(r.success) << r.errors.join("|").toStdString();
    const ParsedTask &t = r.tasks.at(5);
    // "5. Неудача старая" lies inside the run; it is skipped without ending it, and both question
    // lines keep their order.
    EXPECT_EQ(t.question, "@Q\nПятая, раз.\nПятая, два.");
    EXPECT_EQ(t.failure_title, "@C2\n5. Вариант 2: иначе");
    EXPECT_EQ(t.failure_comment, "@TV2\nтак тоже.");
    ASSERT_EQ(t.variants.size(), 1);
    // The variant keeps plain texts, without the marker lines that the main fields have.
    EXPECT_EQ(t.variants[0], (TaskVariant{"2", "5. Вариант 2: иначе", "так тоже."}));
}

TEST(TesujiText, ParsedTextFileGoldenAndReadBack) {
    ParsedTasks tasks = TesujiTextProcessor().parse_tesuji_text(two_blocks()).tasks;
    // This task has no question and no success comment, so its text shows that empty parts still
    // leave an empty line.
    tasks[7] = ParsedTask{"", "@C1\nT", "", "@C2\n7. Вариант 2: иначе", "@TV2\nc", {{"2", "7. Вариант 2: иначе", "c"}}};
    const QString content = parsed_text_file_content({{1, tasks[1]}, {7, tasks[7]}});
    const QString sep = QString(50, u'=');
    // The word "Неудача" is taken off and written anew, so "1. Неудача" turns into "1. Неудача: ".
    // In task 7 the title is a "Вариант" one, which that removal does not touch, so it follows the
    // new prefix whole.
    EXPECT_EQ(content, "=== РАЗМЕЧЕННЫЙ ТЕКСТ ДЛЯ РУЧНОЙ ПРАВКИ ===\n\n"
                       "--- ЗАДАЧА 1 ---\n@Q\nБелые начинают ❶.\n@C1\n1. Успех: хорошо\n@TV1\nУдар ⓶ решает.\n"
                       "@C2\n1. Неудача: \n@TV2\nОшибка △.\n" +
                           sep +
                           "\n\n--- ЗАДАЧА 7 ---\n\n@C1\n7. Успех: T\n\n@C2\n7. Неудача: 7. Вариант 2: иначе\n@TV2\nc\n"
                           "@C2\n7. Вариант 2: иначе\n@TV2\nc\n" +
                           sep + "\n\n");
    const ParsedTasks back = read_parsed_text(parsed_text_file_content(tasks));
    ASSERT_EQ(back.size(), 4u) << "the task without a question is left out";
    EXPECT_EQ(back.at(1).question, tasks[1].question);
    // Reading back is not the exact reverse: the title was "хорошо" and now includes the number
    // and word added by the writer.
    EXPECT_EQ(back.at(1).success_title, "@C1\n1. Успех: хорошо");
    EXPECT_EQ(back.at(1).success_comment, tasks[1].success_comment);
    // The space after the colon is gone, because the reader trims each part.
    EXPECT_EQ(back.at(1).failure_title, "@C2\n1. Неудача:");
    EXPECT_EQ(back.at(1).failure_comment, tasks[1].failure_comment);
    EXPECT_EQ(back.at(3).success_title, "@C1\n3. Успех:");
}

TEST(TesujiText, ParsedTextReadingSkipsDamagedParts) {
    const QString content = "мусор\n--- ЗАДАЧА x ---\n@Q\nпотеряно\n"
                            "--- ЗАДАЧА 2 ---\nдо метки\n@Q\n  вопрос  \nдва\n\n@C5\nвариант\n@TV5\nкомм\n@Q\n"
                            "=====\n@C1\nпосле конца\n"
                            "--- ЗАДАЧА 3 ---\n@C1\nбез вопроса\n";
    // The block "x" has no number and is skipped, text before the first marker is dropped, the row
    // of "=" ends task 2 before its @C1, and task 3 falls out for lack of a question.
    const ParsedTasks back = read_parsed_text(content);
    ASSERT_EQ(back.size(), 1u);
    const ParsedTask &t = back.at(2);
    // Only the ends of a part are trimmed, so the spaces after "вопрос" stay, while the blank line
    // is removed.
    EXPECT_EQ(t.question, "@Q\nвопрос  \nдва") << "a marker without content keeps the earlier value";
    EXPECT_EQ(t.success_title, "");
    ASSERT_EQ(t.variants.size(), 1);
    EXPECT_EQ(t.variants[0], (TaskVariant{"5", "@C5\nвариант", "@TV5\nкомм"}));
}

TEST(TesujiText, ParsedTextPathAndFile) {
    EXPECT_EQ(parsed_text_path("/a/b/book.txt"), "/a/b/book_parsed_text.txt");
    // The dot belongs to the folder name, so nothing is cut off.
    EXPECT_EQ(parsed_text_path("/a/b.c/book"), "/a/b.c/book_parsed_text.txt");
    QTemporaryDir dir;
    QFile f(dir.filePath("p.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString("--- ЗАДАЧА 4 ---\n@Q\nкто?\n").toUtf8());
    f.close();
    EXPECT_EQ(load_parsed_text_file(dir.filePath("p.txt")).at(4).question, "@Q\nкто?");
}

} // namespace
} // namespace eklo::book
