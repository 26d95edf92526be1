/*
 * Checks how a save is planned and how its outcome is told. A layout is computed from the book,
 * the number of items and the first page; the intro and the final report take their page range
 * from it, and the report adds the errors of the save. The last test runs a real save of merged
 * tasks and looks at the errors it returns.
 */
#include "eklo_book/generator/legacy/save_reports.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book {
namespace {

// The message the save gives for an unscanned page. missing_slot_page() reads the page number back
// out of this wording, so the two must change together.
QString missing(int page) {
    return QString("Страница %1 не найдена в Book_Pages_Dias. Используйте 'Scan Book' в редакторе.").arg(page);
}

TEST(SaveReports, Layouts) {
    const struct {
        SaveLayout layout;
        int per_page, end, total;
    } cases[] = {
        {simple_save_layout(1, 3, 10), 1, 12, 3}, {simple_save_layout(1, 21, 10), 4, 15, 6},
        {simple_save_layout(1, 5, 1), 2, 3, 3},   {merged_save_layout(1, 5, 20), 2, 22, 3},
        {merged_save_layout(1, 4, 20), 2, 21, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.layout.per_page, c.per_page) << c.layout.items;
        EXPECT_EQ(c.layout.end_page, c.end) << c.layout.items;
        EXPECT_EQ(c.layout.total_pages, c.total) << c.layout.items;
    }
    EXPECT_EQ(simple_save_intro(simple_save_layout(4, 3, 10)),
              QStringList({"Начинаем добавление 3 диаграмм в книгу ID 4...",
                           "Количество SGF файлов: 3, Страницы: 10-12 (3 стр.)",
                           "Диаграммы будут добавлены в Book_Dias и привязаны к страницам в Book_Pages_Dias",
                           "Диаграмм на странице: 1 (автоматически), Начальная позиция: 0", ""}));
    EXPECT_EQ(merged_save_intro(merged_save_layout(4, 5, 20), "из памяти")[1],
              "Количество задач: 5, Страницы: 20-22 (3 стр.)");
}

TEST(SaveReports, MissingSlotsListFiveAndCountTheRest) {
    AddSgfsResult r;
    r.added = 1;
    // Seven missing pages, 11 to 17, and one other error. The headline counts all 8, five of the
    // missing ones are listed, and "2" is 7-5: the full disk is in neither the list nor the rest.
    for (int i = 0; i < 7; ++i) r.errors.append({QString("/sgf/f%1.sgf").arg(i), missing(11 + i)});
    r.errors.append(std::pair<QString, QString>{"/sgf/bad.sgf", "disk full"});
    // 9 items at 2 to a page need 5 pages, so the texts say 10-14. That range comes from the
    // layout and not from the pages in the errors.
    const SaveReport report = save_result_report(r, simple_save_layout(2, 9, 10), false);
    EXPECT_EQ(
        report.lines,
        QStringList({"Добавлено: 1 диаграмм для книги ID 2", "Ошибки: 8 - отсутствующие страницы в Book_Pages_Dias",
                     "Страницы: 10-14 (5 стр.), диаграмм на странице: 2", "",
                     "РЕШЕНИЕ: Используйте \"Scan Book\" в редакторе для создания записей",
                     "Book_Pages_Dias для страниц 10-14 перед запуском генератора.", "",
                     "Подробности ошибок:", "- f0.sgf: страница 11 не найдена", "- f1.sgf: страница 12 не найдена",
                     "- f2.sgf: страница 13 не найдена", "- f3.sgf: страница 14 не найдена",
                     "- f4.sgf: страница 15 не найдена", "... и еще 2 ошибок"}));
    EXPECT_EQ(report.box, SaveReport::Box::Error);
    EXPECT_EQ(report.box_title, "Отсутствующие страницы");
    EXPECT_EQ(report.box_text,
              "Не удалось добавить диаграммы: страницы 10-14 не найдены в Book_Pages_Dias.\n\nРЕШЕНИЕ:\n"
              "1. Откройте книгу в редакторе\n2. Используйте \"Scan Book\" для создания записей "
              "Book_Pages_Dias\n3. Повторите операцию в генераторе");
    // The last argument picks the noun: tasks when true, diagrams when false.
    EXPECT_TRUE(save_result_report(r, merged_save_layout(2, 9, 10), true)
                    .box_text.startsWith("Не удалось добавить задачи: страницы 10-14"));
}

TEST(SaveReports, OtherFailuresAndSuccess) {
    AddSgfsResult r;
    r.added = 3;
    SaveReport ok = save_result_report(r, merged_save_layout(5, 3, 20), true);
    EXPECT_EQ(ok.lines, QStringList({"Успешно добавлено 3 задач для книги ID 5",
                                     "Страницы: 20-21 (2 стр.), диаграмм на странице: 2"}));
    EXPECT_EQ(ok.box, SaveReport::Box::Info);
    EXPECT_EQ(ok.box_title, "Готово!");
    // An error that names no missing page gets the short line pointing to the log, without the
    // advice to scan.
    r.errors.append(std::pair<QString, QString>{"x.sgf", "disk full"});
    SaveReport warn = save_result_report(r, simple_save_layout(5, 4, 1), false);
    EXPECT_EQ(warn.lines, QStringList({"Добавлено: 3 диаграмм для книги ID 5", "Ошибки: 1 (подробности в логе)",
                                       "Страницы: 1-4 (4 стр.), диаграмм на странице: 1"}));
    EXPECT_EQ(warn.box_title, "Готово с ошибками");
    EXPECT_EQ(missing_slot_page(missing(42)), "42");
    // Empty text marks a message of another kind, and so separates missing pages from other
    // failures.
    EXPECT_EQ(missing_slot_page("disk full"), "");
}

TEST(SaveReports, MergedTasksThroughTheBlockScheme) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shelf.sqlite");
    {
        const ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_legacy_bookshelf_schema(c, true);
        c->run("INSERT INTO Books (Book_ID) VALUES (1)");
        // Page 22 is left out on purpose. Tasks 1 and 2 fit on the pair 20 and 21; task 3 has its
        // question on 22 and fails, even though its answer page 23 is there.
        for (const int page : {20, 21, 23}) {
            c->run("INSERT INTO Book_Pages (Book_ID, N_Page) VALUES (1, ?)", {page});
            for (int p = 1; p <= 4; ++p)
                c->run("INSERT INTO Book_Pages_Dias (Book_ID, N_Page, N_Position) VALUES (1, ?, ?)", {page, p});
        }
        c->commit();
    }
    MergedTasks tasks;
    for (const int n : {1, 2, 3}) tasks[n] = MergedTask{"(;SZ[9])", "", "", "", "", "", QString("%1.sgf").arg(n), n};
    const AddSgfsResult r = write_merged_tasks_to_book(path, 1, tasks, 20);
    EXPECT_EQ(r.added, 2);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0], (std::pair<QString, QString>{"3.sgf", missing(22)}));
    // An unknown book is thrown and not added to the list of errors, since no task could be saved
    // at all.
    EXPECT_THROW(write_merged_tasks_to_book(path, 9, tasks, 20), core::RuntimeError);
}

} // namespace
} // namespace eklo::book
