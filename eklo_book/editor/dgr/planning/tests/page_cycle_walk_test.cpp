#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace pcs = eklo::book::editor::page_cycle_scheme;
using eklo::book::editor::BookTarget;

namespace {

// A 100 × 100 board whose top left corner is (x, y); link ids are page * 100 + place.
BookTarget board(int page, int place, double x, double y, double size = 100) {
    BookTarget f;
    f.page = page;
    f.position = place;
    f.link_id = page * 100 + place;
    f.box = {x, y, x + size, y + size};
    return f;
}

// rows × columns boards in a grid, the last `missing` boards left out.
QList<BookTarget> grid(int page, int rows, int columns, int missing = 0) {
    QList<BookTarget> out;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (r * columns + c < rows * columns - missing) out << board(page, r * columns + c + 1, c * 150, r * 150);
    return out;
}

// "page:task/n_var role" for each mapped frame, in output order.
QStringList summary(const pcs::CycleMapping &m) {
    QStringList out;
    for (const BookTarget &f : m.frames) {
        const QVariant task_link = f.extra.value("task_link_id");
        out << QStringLiteral("%1:%2/%3 %4%5")
                   .arg(f.page)
                   .arg(f.extra.value("task").toInt())
                   .arg(f.extra.value("n_var").toInt())
                   .arg(f.extra.value("role").toString())
                   .arg(task_link.isNull() ? QStringLiteral(" unlinked") : QString());
    }
    return out;
}

QJsonObject answers_by_counts(QJsonArray counts) {
    return {{"role", "answers"}, {"grouping", "counts"}, {"counts", counts}};
}

TEST(PageCycleWalk, VisualRowsJoinAtThirtyPercentAndSplitAtForty) {
    const struct {
        double offset;
        int rows;
    } cases[] = {{0, 1}, {30, 1}, {35, 1}, {40, 2}};
    for (const auto &c : cases) {
        const QList<BookTarget> frames = {board(1, 1, 200, c.offset), board(1, 2, 0, 0)};
        const auto rows = pcs::visual_rows(frames);
        ASSERT_EQ(rows.size(), c.rows) << c.offset;
        if (c.rows == 1) {
            EXPECT_EQ(rows[0][0].link_id, 102); // left to right within a row
            EXPECT_EQ(rows[0][1].link_id, 101);
        }
    }
    // The smaller height decides: a small board 40 below a tall one's top opens a new row.
    EXPECT_EQ(pcs::visual_rows({board(1, 1, 0, 0, 300), board(1, 2, 400, 40, 100)}).size(), 2);
}

TEST(PageCycleWalk, NumbersTasksAcrossCyclesAndWarnsAboutTheGrid) {
    // Pages 1 and 3 hold the tasks of two cycles; the first has a short last row.
    const QJsonObject scheme{
        {"version", 1},
        {"pages",
         QJsonArray{
             QJsonObject{{"role", "tasks"}, {"rows", 3}, {"columns", 3}},
             QJsonObject{
                 {"role", "answers"}, {"grouping", "rows"}, {"groups", 9}, {"min_variants", 1}, {"max_variants", 3}}}}};
    const QMap<int, QList<BookTarget>> frames = {{1, grid(1, 3, 3, 1)}, {3, grid(3, 3, 3)}, {4, grid(4, 1, 2)}};
    const auto m = pcs::map_frames(scheme, 1, 4, frames);
    const QStringList s = summary(m);
    ASSERT_EQ(s.size(), 8 + 9 + 2);
    EXPECT_EQ(s[0], "1:1/0 task");
    EXPECT_EQ(s[7], "1:8/0 task");
    EXPECT_EQ(s[8], "3:10/0 task"); // the second cycle starts its tasks at 10 whatever the first found
    EXPECT_EQ(s[17], "4:10/1 answer");
    EXPECT_EQ(s[18], "4:10/2 answer");
    EXPECT_EQ(m.frames[17].extra.value("task_link_id").toLongLong(), 301);
    EXPECT_EQ(m.warnings,
              QStringList({QString::fromUtf8("Страница 1: сетка задач отличается от 3 × 3. Проверьте вручную."),
                           QString::fromUtf8("Страница 2: группы ответов отличаются от схемы. Проверьте вручную."),
                           QString::fromUtf8("Страница 4: группы ответов отличаются от схемы. Проверьте вручную.")}));
}

TEST(PageCycleWalk, AnswersByCountsTakeTheSurplusAsOneMoreGroup) {
    const auto m = pcs::map_frames(pcs::preset("1"), 1, 2, {{1, grid(1, 2, 1)}, {2, grid(2, 1, 5)}});
    EXPECT_EQ(summary(m), QStringList({"1:1/0 task", "1:2/0 task", "2:1/1 answer", "2:1/2 answer", "2:2/1 answer",
                                       "2:2/2 answer", "2:3/1 answer unlinked"}));
    EXPECT_EQ(m.warnings, QStringList({QString::fromUtf8("Страница 2: ожидалось 4 ответов, найдено 5."),
                                       QString::fromUtf8("Страница 2: не найдена исходная рамка задачи 3.")}));
}

TEST(PageCycleWalk, PartialCyclesAndAnswersWithoutTheirTaskPage) {
    const QJsonObject scheme{
        {"version", 1},
        {"pages", QJsonArray{QJsonObject{{"role", "tasks"}, {"rows", 1}, {"columns", 2}}, answers_by_counts({1, 1})}}};
    // A range cut short ends with the task page of its last cycle alone.
    const auto cut = pcs::map_frames(scheme, 1, 3, {{1, grid(1, 1, 2)}, {2, grid(2, 1, 2)}, {3, grid(3, 1, 2)}});
    EXPECT_EQ(summary(cut),
              QStringList({"1:1/0 task", "1:2/0 task", "2:1/1 answer", "2:2/1 answer", "3:3/0 task", "3:4/0 task"}));
    EXPECT_TRUE(cut.warnings.isEmpty());

    // Answers whose task board was not found on the task page: no task link, one warning per task.
    const QJsonObject one{
        {"version", 1},
        {"pages", QJsonArray{QJsonObject{{"role", "tasks"}, {"rows", 1}, {"columns", 1}}, answers_by_counts({2})}}};
    const auto lone = pcs::map_frames(one, 2, 3, {{3, grid(3, 1, 2)}});
    EXPECT_EQ(summary(lone), QStringList({"3:1/1 answer unlinked", "3:1/2 answer unlinked"}));
    EXPECT_EQ(lone.warnings,
              QStringList({QString::fromUtf8("Страница 2: сетка задач отличается от 1 × 1. Проверьте вручную."),
                           QString::fromUtf8("Страница 3: не найдена исходная рамка задачи 1.")}));
}

TEST(PageCycleWalk, RefusesBadRangesAndSchemes) {
    const struct {
        QJsonObject scheme;
        int first, last;
        const char *message;
    } cases[] = {
        {pcs::preset(), 0, 3, "Неверный диапазон страниц."},
        {pcs::preset(), 5, 4, "Неверный диапазон страниц."},
        {QJsonObject{{"version", true}, {"pages", QJsonArray{}}}, 1, 2, "Задайте страницы цикла."},
        {pcs::preset("53"), 3, 1, "Неверный диапазон страниц."},
    };
    for (const auto &c : cases) {
        try {
            pcs::map_frames(c.scheme, c.first, c.last, {});
            ADD_FAILURE() << c.message;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

// A mixed page: a task board alone in the top row, right of its answers below.
QList<BookTarget> mixed_page(int page, int answers, bool single_top = true) {
    QList<BookTarget> out = {board(page, 1, 300, 0)};
    if (!single_top) out << board(page, 9, 0, 0);
    for (int i = 0; i < answers; ++i) out << board(page, i + 2, i * 150, 200);
    return out;
}

TEST(PageCycleWalk, MixedPagesContinueAnswersUntilANewTask) {
    const QMap<int, QList<BookTarget>> frames = {
        {1, mixed_page(1, 2)},    {2, {board(2, 1, 0, 0), board(2, 2, 150, 0)}}, // continues task 1
        {3, mixed_page(3, 1)},                                                   // no heading, anchor right: task 2
        {4, mixed_page(4, 1)},                                                   // two headings: skipped
        {5, {board(5, 1, 0, 0)}},                                                // nothing to continue
        {6, mixed_page(6, 1)},                                                   // heading 7
        {8, {board(8, 1, 0, 0)}},                                                // continues task 7 after a blank page
        {9, {board(9, 1, 0, 0)}},                                                // another kind of text
    };
    const QMap<int, QString> texts = {{4, "Задача 4\nЗадача 5"}, {6, "## **Задача № 7**\nБелые"}, {9, "Партия\nтекст"}};
    const auto m = pcs::map_frames(pcs::preset("53"), 1, 9, frames, texts);
    EXPECT_EQ(summary(m), QStringList({"1:1/0 task", "1:1/1 answer", "1:1/2 answer", "2:1/3 answer", "2:1/4 answer",
                                       "3:2/0 task", "3:2/1 answer", "6:7/0 task", "6:7/1 answer", "8:7/2 answer"}));
    EXPECT_EQ(m.frames.first().extra.value("structure_source").toString(), "mixed_layout");
    EXPECT_EQ(m.frames[4].extra.value("task_link_id").toLongLong(), 101);
    EXPECT_EQ(m.warnings,
              QStringList(
                  {QString::fromUtf8("Страница 4: несколько задач, проверьте макет вручную."),
                   QString::fromUtf8("Страница 5: нет новой задачи; включите продолжение ответов или проверьте рамки."),
                   QString::fromUtf8("Страница 9: другой тип текста, продолжение ответов остановлено.")}));
}

TEST(PageCycleWalk, MixedFirstPageNeedsASingleTopBoard) {
    const auto m = pcs::map_frames(pcs::preset("53"), 1, 2, {{1, mixed_page(1, 1, false)}, {2, mixed_page(2, 1)}});
    // Page 2 starts a task by its anchor standing right of its answers.
    EXPECT_EQ(summary(m), QStringList({"2:1/0 task", "2:1/1 answer"}));
    EXPECT_EQ(m.warnings, QStringList({QString::fromUtf8("Страница 1: не найдена одна верхняя рамка задачи.")}));

    // Without continuation every page starts a task; "first" takes the first board in reading order.
    QJsonObject first = pcs::preset("53");
    first["pages"] = QJsonArray{QJsonObject{{"role", "mixed"}, {"task_anchor", "first"}}};
    first["continue_answers"] = false;
    const auto f = pcs::map_frames(first, 1, 2, {{1, mixed_page(1, 1, false)}, {2, mixed_page(2, 1)}});
    EXPECT_EQ(summary(f), QStringList({"1:1/0 task", "1:1/1 answer", "1:1/2 answer", "2:2/0 task", "2:2/1 answer"}));
    EXPECT_EQ(f.frames[0].link_id, 109);
}

} // namespace
