#include "eklo_book/editor/slots/structured_task_links.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace eklo::book::editor::structured_task_links {

QList<BookTarget> saved_records(qint64 book_id, const std::optional<QList<BookTarget>> &frames) {
    (void)book_id;
    (void)frames;
    return {};
}

QStringList assign_relations(QList<BookTarget> &records, const QList<BookTarget> &previous) {
    QStringList issues;
    QSet<qint64> own;
    QList<BookTarget *> ordered;
    for (BookTarget &r : records) {
        own.insert(r.link_id);
        ordered << &r;
    }
    QList<const BookTarget *> earlier_tasks; // saved task rows the records do not replace
    for (const BookTarget &p : previous) {
        if (!own.contains(p.link_id) && p.extra.value(QStringLiteral("role")).toString() == QLatin1String("task"))
            earlier_tasks << &p;
    }
    const auto place = [](const BookTarget *t) { return std::pair(t->page, t->position); };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const BookTarget *a, const BookTarget *b) { return place(a) < place(b); });
    std::stable_sort(earlier_tasks.begin(), earlier_tasks.end(),
                     [&](const BookTarget *a, const BookTarget *b) { return place(a) < place(b); });
    QMap<int, const BookTarget *> task_frames;
    QMap<int, int> answers;
    qsizetype next_saved = 0;
    for (BookTarget *r : ordered) {
        for (; next_saved < earlier_tasks.size() && place(earlier_tasks[next_saved]) < place(r); ++next_saved) {
            const BookTarget *t = earlier_tasks[next_saved];
            task_frames[t->extra.value(QStringLiteral("task")).toInt()] = t;
        }
        if (!r->extra.contains(QStringLiteral("profile_number"))) continue;
        const int task = r->extra.value(QStringLiteral("profile_number")).toInt();
        r->extra.insert(QStringLiteral("task"), task);
        if (r->extra.value(QStringLiteral("profile_type_id")).toString() == QLatin1String("task")) {
            r->extra.insert(QStringLiteral("role"), QStringLiteral("task"));
            r->extra.insert(QStringLiteral("n_var"), 0);
            r->extra.insert(QStringLiteral("task_link_id"), r->link_id);
            task_frames[task] = r;
            answers.remove(task);
            continue;
        }
        r->extra.insert(QStringLiteral("role"), QStringLiteral("answer"));
        const BookTarget *owner = task_frames.value(task);
        if (!owner) {
            issues << QStringLiteral("Задача %1: ответ на стр. %2 без рамки задачи.").arg(task).arg(r->page);
            continue;
        }
        r->extra.insert(QStringLiteral("task_link_id"), owner->link_id);
        r->extra.insert(QStringLiteral("n_var"), ++answers[task]);
    }
    return issues;
}

} // namespace eklo::book::editor::structured_task_links
