/*
 * Checks the messages of the ZEV-1 steps: the summary of a loaded comment file, the stop message
 * for problems without an answer line, and the list of annotated files. Long lists are cut after
 * ten entries with a count of the rest, so the inputs are made just longer than that.
 */
#include "eklo_book/generator/legacy/zev1_reports.h"

#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book {
namespace {

TEST(Zev1Reports, Step2ListsTheFirstTenAnswers) {
    QString text = "Урок 1\n";
    // Answer 2 is 90 characters long, so it must be cut to 80 plus dots, while the others stay
    // whole.
    for (int n = 1; n <= 14; ++n) text += QString("#Answer %1. %2\n").arg(n).arg(n == 2 ? QString(90, u'ж') : "Живут.");
    const auto file = parse_zev1_comment_text(text);
    ASSERT_TRUE(file);
    const QStringList lines = zev1_step2_report("/c.txt", *file);
    // Seven leading lines, ten answers and the line for the remaining four make 18.
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines.mid(0, 5), QStringList({"Шаг 2 ZEV-1: файл комментариев загружен.", "Файл: /c.txt",
                                            "Общее описание: ", "Размер доски: 19×19", "Количество ответов: 14"}));
    EXPECT_EQ(lines[7], "  #1: Живут.");
    EXPECT_EQ(lines[8], "  #2: " + QString(80, u'ж') + "...");
    EXPECT_EQ(lines.last(), "  ... и еще 4 ответов");
}

TEST(Zev1Reports, AnswerCheckReadsTheFilesAndIgnoresParenthesesInValues) {
    QTemporaryDir dir;
    core::write_file_atomic(dir.filePath("3.sgf"), QByteArray("(;SZ[9](;B[aa]))"));
    // Problem 1 has a branch only inside a comment value, so it counts as missing, and so does 4,
    // whose file cannot be read. Problem 2 passes through its separate answer file, and 5 through
    // a move on the main line.
    QList<Zev1Record> records{{1, "", "", "(;SZ[9]C[(;B[aa])])", "1", {}},
                              {2, "", "", "(;SZ[9])", "2", {"2a.dgr"}},
                              {3, "", dir.filePath("3.sgf"), "", "3", {}},
                              {4, "", dir.filePath("none.sgf"), "", "4", {}},
                              {5, "", "", "(;SZ[9];B[cc])", "5", {}}};
    EXPECT_EQ(zev1_missing_variations_message(records), "Не найдены варианты для задач: 1, 4\nАннотация остановлена.");
    EXPECT_EQ(records[2].sgf_content, "(;SZ[9](;B[aa]))") << "the text read is kept in the record";
    // The higher index goes first, so that the removal does not shift the other record.
    records.removeAt(3);
    records.removeAt(0);
    EXPECT_EQ(zev1_missing_variations_message(records), "");
}

TEST(Zev1Reports, Step3NamesProblemsWithoutOrWithSeveralAnswers) {
    Zev1Plan plan;
    // Given out of order on purpose: the report is expected to print 2, 4.
    plan.without_answer = {4, 2};
    plan.several_answers = {1};
    QList<Zev1Task> tasks;
    for (int n = 1; n <= 12; ++n)
        tasks << Zev1Task{n, QString("Урок 3. Задача №%1.").arg(n, 2, 10, QChar('0')), {}, {}, {}};
    const QStringList lines = zev1_step3_report("/s", "/s/Commented_SGF", "Урок 3.", plan, tasks);
    EXPECT_EQ(lines.mid(5, 5), QStringList({"Урок: Урок 3.", "Предупреждение: ответы не найдены для задач 2, 4",
                                            "Подсказка: у задач 1 несколько ответов",
                                            "Аннотированные файлы:", "   1. Урок 3. Задача №01."}));
    EXPECT_EQ(lines.last(), "  ... и еще 2 файлов");
}

} // namespace
} // namespace eklo::book
