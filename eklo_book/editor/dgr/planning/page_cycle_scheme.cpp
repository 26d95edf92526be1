/*
 * Supplies the built-in page-cycle schemes as JSON objects and checks a scheme's structure.
 * validate() first settles whether the cycle has a mixed page, which must stand alone, and
 * otherwise walks the pages in order, adding up tasks and answer groups. The first broken rule
 * throws a ValueError; a scheme that passes comes back unchanged.
 */
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"

#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"
#include "eklo_core/errors.h"

#include <QJsonArray>

#include <algorithm>

namespace eklo::book::editor::page_cycle_scheme {

namespace {

[[noreturn]] void fail(const char *message) { throw core::ValueError(QString::fromUtf8(message)); }

// A JSON number that is a whole number from 1 to 100; a boolean never is.
bool in_range(const QJsonValue &value) {
    if (!value.isDouble()) return false;
    const double d = value.toDouble();
    return d == static_cast<double>(static_cast<int>(d)) && d >= 1 && d <= 100;
}

// Each such page answers three tasks, so the three of them in the default preset cover its 3 × 3 =
// 9 tasks.
QJsonObject answers_by_rows() {
    return {{"role", "answers"}, {"grouping", "rows"}, {"groups", 3}, {"min_variants", 2}, {"max_variants", 3}};
}

} // namespace

QJsonObject preset(const QString &name) {
    if (name == QLatin1String("53"))
        return {{"version", 1},
                {"pages", QJsonArray{QJsonObject{{"role", "mixed"}, {"task_anchor", "upper_right"}}}},
                {"continue_answers", true}};
    // Two rows of one column make 2 tasks and the two entries of "counts" make 2 answer groups;
    // the two must change together or validate() throws.
    if (name == QLatin1String("1"))
        return {{"version", 1},
                {"pages",
                 QJsonArray{QJsonObject{{"role", "tasks"}, {"rows", 2}, {"columns", 1}},
                            QJsonObject{{"role", "answers"}, {"grouping", "counts"}, {"counts", QJsonArray{2, 2}}}}}};
    return {{"version", 1},
            {"pages", QJsonArray{QJsonObject{{"role", "tasks"}, {"rows", 3}, {"columns", 3}}, answers_by_rows(),
                                 answers_by_rows(), answers_by_rows()}}};
}

QJsonObject validate(const QJsonObject &scheme) {
    const QJsonValue version = scheme.value("version");
    const QJsonArray pages = scheme.value("pages").toArray();
    // A missing version or the string "1" is not a number and fails; "pages" that is not an array
    // reads as empty and fails too.
    if (!version.isDouble() || version.toDouble() != 1 || pages.isEmpty()) fail("Задайте страницы цикла.");
    bool mixed = false;
    for (const QJsonValue &page : pages)
        if (page.toObject().value("role").toString() == QLatin1String("mixed")) mixed = true;
    // Returns before the totals below, because a mixed page has no task grid or answer groups to
    // compare.
    if (mixed) {
        const QString anchor = pages.first().toObject().value("task_anchor").toString();
        if (pages.size() != 1 || (anchor != QLatin1String("upper_right") && anchor != QLatin1String("first")))
            fail("Совместный макет задаётся одной страницей: задача справа вверху или первая рамка.");
        if (scheme.contains("continue_answers") && !scheme.value("continue_answers").isBool())
            fail("Неверная настройка продолжения ответов.");
        return scheme;
    }
    int tasks = 0, answers = 0;
    bool answers_seen = false;
    for (const QJsonValue &value : pages) {
        const QJsonObject page = value.toObject();
        const QString role = page.value("role").toString();
        if (role == QLatin1String("tasks")) {
            // Several task pages may follow each other, but none may come after an answer page.
            if (answers_seen) fail("В цикле сначала идут страницы задач, затем ответов.");
            if (!in_range(page.value("rows")) || !in_range(page.value("columns")))
                fail("Число строк/столбцов должно быть 1–100.");
            tasks += page.value("rows").toInt() * page.value("columns").toInt();
        } else if (role == QLatin1String("answers")) {
            answers_seen = true;
            const QString grouping = page.value("grouping").toString();
            if (grouping == QLatin1String("rows")) {
                if (!in_range(page.value("groups")) || !in_range(page.value("min_variants")) ||
                    !in_range(page.value("max_variants")) ||
                    page.value("min_variants").toInt() > page.value("max_variants").toInt())
                    fail("Укажите число групп и допустимое число вариантов в строке.");
                // Counts groups, one per task, and not variants: 3 groups of 2 to 3 variants add
                // 3.
                answers += page.value("groups").toInt();
            } else if (grouping == QLatin1String("counts")) {
                const QJsonArray counts = page.value("counts").toArray();
                if (counts.isEmpty() || !std::all_of(counts.begin(), counts.end(), in_range))
                    fail("Укажите количество вариантов для каждой задачи, например 2, 2.");
                // Each entry is the variant count of one task, so [2, 2] adds 2 groups, not 4.
                answers += static_cast<int>(counts.size());
            } else {
                fail("Неизвестный способ группировки ответов.");
            }
        } else {
            // An entry that is not an object has an empty role and ends here as well.
            fail("Роль страницы: tasks или answers.");
        }
    }
    // The totals are compared over the whole cycle, not page by page, so one task page may be
    // answered by several answer pages.
    if (tasks == 0 || tasks != answers)
        throw core::ValueError(QString::fromUtf8("В цикле %1 задач, но %2 групп ответов.").arg(tasks).arg(answers));
    return scheme;
}

} // namespace eklo::book::editor::page_cycle_scheme
