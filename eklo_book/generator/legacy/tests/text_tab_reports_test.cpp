/*
 * Pins the exact Russian lines that the text and merge tab reports return. A helper parses one
 * small two-task text afresh on every call, and its result feeds both the structure and the markup
 * checks, while a text without headings drives their error branches. The merge tab checks need no
 * parser and use a hand-made task map.
 */
#include "eklo_book/generator/legacy/text_tab_reports.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace eklo::book {
namespace {

// The two leading lines become the questions of tasks 3 and 4 in that order, so questions pair
// with headings by position. Task 4 has a variant but no failure, and ч1 must come out as ❶.
TesujiParseResult parsed() {
    return TesujiTextProcessor().parse_tesuji_text(
        "Вопрос ч1\nВторой\n3. Успех: да\nкомм\n3. Неудача\nнет\n\n4. Успех: ок\nк\n4. Вариант 2: иначе\nи\n");
}

TEST(TextTabReports, StructureCheck) {
    EXPECT_EQ(
        structure_check_report(parsed()),
        QStringList({"Проверка структуры текста:", "Найдено задач: 2", "", "✅ Структура текста корректна!", "",
                     "Все распознанные задачи:", "", "--- Задача 3 ---", "Вопрос: @Q\nВопрос ❶", "Успех: @C1\nда", "",
                     "--- Задача 4 ---", "Вопрос: @Q\nВторой", "Успех: @C1\nок", "  Вариант 2: 4. Вариант 2: иначе"}));
    const auto bad = TesujiTextProcessor().parse_tesuji_text("нет заголовков");
    EXPECT_EQ(structure_check_report(bad),
              QStringList({"Проверка структуры текста:", "Найдено задач: 0", "", "❌ Ошибки в структуре текста:", "",
                           "- Не найдено ни одного заголовка вида 'X. Успех:'"}));
    EXPECT_EQ(markup_report(bad), QStringList({"❌ Не удалось разметить текст из-за ошибок структуры:", "",
                                               "- Не найдено ни одного заголовка вида 'X. Успех:'"}));
}

TEST(TextTabReports, MarkupExampleOfTheLowestTask) {
    const QStringList lines = markup_report(parsed());
    // Seven fixed lines, ten for the example and seven for the field list make 24; the slices
    // below rely on these offsets.
    ASSERT_EQ(lines.size(), 24);
    EXPECT_EQ(lines.mid(7, 10), QStringList({"Пример - Задача 3:", "Вопрос:", "@Q\nВопрос ❶", "", "Заголовок успеха:",
                                             "@C1\nда", "", "Комментарий успеха:", "@TV1\nкомм", ""}));
    // Lengths include the marker and its line break: "@Q", a newline and "Вопрос ❶" give 2 + 1 + 8
    // = 11.
    EXPECT_EQ(lines.mid(17),
              QStringList({"Найденные поля для задачи 3:", "  question: 11 символов", "  success_title: 6 символов",
                           "  success_comment: 9 символов", "  failure_title: 14 символов",
                           "  failure_comment: 8 символов", "  variants: 0 символов"}));
}

TEST(TextTabReports, MergedFileLines) {
    MergedTasks tasks;
    // The SGF length equals the task number, and the keys go in unsorted, so the preview must show
    // 1, 5, 7 and leave out 9.
    for (const int n : {5, 1, 9, 7}) tasks[n] = MergedTask{QString(n, u'x'), "", "", "", "", "", "", n};
    EXPECT_EQ(
        merged_file_preview("/m.json", tasks),
        QStringList({"✅ Загружено данных слияния из файла: /m.json", "", "Загружено задач: 4",
                     "Готово для записи в базу данных.", "", "Примеры загруженных задач:", "  Задача 1: SGF 1 символов",
                     "  Задача 5: SGF 5 символов", "  Задача 7: SGF 7 символов", "  ... и еще 1 задач"}));
    EXPECT_EQ(merged_file_saved_report("/m.json", 4)[3], "✅ Результат слияния сохранен в файл: /m.json");
    EXPECT_EQ(parsed_file_report("/p.txt", "disk full"), QStringList({"", "❌ Ошибка сохранения файла: disk full"}));
}

} // namespace
} // namespace eklo::book
