/*
 * Converts between the JSON object of a scheme page and what a dialog row needs: its label, its
 * description, a kind index and the text of its numbers. page_of and kind_of are opposite
 * directions of one mapping, so a new kind or field must be added to both and to the list of
 * kinds. Unusable typed numbers raise a ValueError with a message in Russian. When a page is read
 * back, a role other than tasks or mixed is taken as answers.
 */
#include "eklo_book/editor/wud_text/scheme_pages.h"

#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace eklo::book::editor::scheme_pages {

namespace {

// Empty parts are skipped, so "3,,2" gives 3 and 2, and blank text gives an empty list. The limit
// of six digits keeps each value within int, and a sign or a decimal point is refused.
QList<int> numbers_of(const QString &text) {
    static const QRegularExpression whole(QStringLiteral("^\\d{1,6}$"));
    QList<int> out;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString value = part.trimmed();
        if (value.isEmpty()) continue;
        if (!whole.match(value).hasMatch())
            throw core::ValueError(QStringLiteral("Введите целые числа через запятую."));
        out.append(value.toInt());
    }
    return out;
}

QString joined(const QJsonArray &values) {
    QStringList parts;
    for (const QJsonValue &v : values) parts << QString::number(v.toInt());
    return parts.join(QStringLiteral(", "));
}

} // namespace

// The position in this list is the kind number that page_of takes and kind_of returns, so
// reordering the entries would change what a choice means.
const QStringList &KINDS() {
    static const QStringList kinds{
        QStringLiteral("Задачи: строки, столбцы"), QStringLiteral("Ответы: строки, минимум, максимум"),
        QStringLiteral("Ответы: вариантов на каждую задачу"), QStringLiteral("Задача и ответы: верхняя справа"),
        QStringLiteral("Задача и ответы: первая рамка")};
    return kinds;
}

QString row_label(int index, const QJsonObject &page) {
    const QString role = page.value(QStringLiteral("role")).toString();
    const QString name = role == QLatin1String("tasks")   ? QStringLiteral("Задачи")
                         : role == QLatin1String("mixed") ? QStringLiteral("Задача + ответы")
                                                          : QStringLiteral("Ответы");
    return QStringLiteral("%1. %2").arg(index + 1).arg(name);
}

// The same branches as in kind_of, in words. A missing number reads as 0, so a tasks page without
// its fields shows "0 × 0".
QString format(const QJsonObject &page) {
    const QString role = page.value(QStringLiteral("role")).toString();
    if (role == QLatin1String("tasks"))
        return QStringLiteral("%1 × %2")
            .arg(page.value(QStringLiteral("rows")).toInt())
            .arg(page.value(QStringLiteral("columns")).toInt());
    if (role == QLatin1String("mixed"))
        return QStringLiteral("Задача и ответы на одной странице; ответы могут продолжаться");
    if (page.value(QStringLiteral("grouping")).toString() == QLatin1String("counts"))
        return QStringLiteral("Варианты по задачам: ") + joined(page.value(QStringLiteral("counts")).toArray());
    return QStringLiteral("%1 строк; %2–%3 вариантов")
        .arg(page.value(QStringLiteral("groups")).toInt())
        .arg(page.value(QStringLiteral("min_variants")).toInt())
        .arg(page.value(QStringLiteral("max_variants")).toInt());
}

// The mixed kinds return before the numbers are parsed, so text left over from another kind cannot
// raise an error.
QJsonObject page_of(int kind, const QString &numbers) {
    if (kind == 3) return {{"role", "mixed"}, {"task_anchor", "upper_right"}};
    if (kind == 4) return {{"role", "mixed"}, {"task_anchor", "first"}};
    const QList<int> values = numbers_of(numbers);
    if (kind == 0) {
        if (values.size() != 2) throw core::ValueError(QStringLiteral("Введите строки, столбцы."));
        return {{"role", "tasks"}, {"rows", values[0]}, {"columns", values[1]}};
    }
    if (kind == 1) {
        if (values.size() != 3)
            throw core::ValueError(QStringLiteral("Введите число строк, минимум и максимум вариантов."));
        return {{"role", "answers"},
                {"grouping", "rows"},
                {"groups", values[0]},
                {"min_variants", values[1]},
                {"max_variants", values[2]}};
    }
    // One count for each task, in the typed order: "2, 3" means two variants for the first task
    // and three for the second. The list may have any length.
    QJsonArray counts;
    for (int v : values) counts.append(v);
    return {{"role", "answers"}, {"grouping", "counts"}, {"counts", counts}};
}

// Writes the numbers in the order page_of reads them, so a page of 3 groups with 2 to 3 variants
// gives kind 1 and "3, 2, 3".
std::pair<int, QString> kind_of(const QJsonObject &page) {
    const QString role = page.value(QStringLiteral("role")).toString();
    if (role == QLatin1String("tasks"))
        return {0, QStringLiteral("%1, %2")
                       .arg(page.value(QStringLiteral("rows")).toInt())
                       .arg(page.value(QStringLiteral("columns")).toInt())};
    // Any anchor other than "first", or none, loads as the upper-right kind. Mixed pages have no
    // numbers, hence the empty text.
    if (role == QLatin1String("mixed"))
        return {page.value(QStringLiteral("task_anchor")).toString() == QLatin1String("first") ? 4 : 3, QString()};
    if (page.value(QStringLiteral("grouping")).toString() == QLatin1String("counts"))
        return {2, joined(page.value(QStringLiteral("counts")).toArray())};
    return {1, QStringLiteral("%1, %2, %3")
                   .arg(page.value(QStringLiteral("groups")).toInt())
                   .arg(page.value(QStringLiteral("min_variants")).toInt())
                   .arg(page.value(QStringLiteral("max_variants")).toInt())};
}

// The key exists only beside a mixed page: with one, false is stored as well as true; without one,
// the key is removed whatever the argument says. Call it after the pages have changed, since it
// reads them from the scheme.
void set_continue_answers(QJsonObject &scheme, bool on) {
    bool mixed = false;
    for (const QJsonValue &page : scheme.value(QStringLiteral("pages")).toArray())
        if (page.toObject().value(QStringLiteral("role")).toString() == QLatin1String("mixed")) mixed = true;
    if (mixed) scheme.insert(QStringLiteral("continue_answers"), on);
    else scheme.remove(QStringLiteral("continue_answers"));
}

} // namespace eklo::book::editor::scheme_pages
