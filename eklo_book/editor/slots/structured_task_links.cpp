/*
 * Works out which task each frame of a book belongs to and which variation of that task an answer
 * is. saved_records gathers earlier results from the settings and the relation rows,
 * tasks_from_book_text derives task records from page texts, and assign_relations walks new and
 * earlier records in reading order to link answers to tasks. Records carry their state in the
 * extra map under keys such as role, task, task_link_id and n_var. Values set by hand are marked
 * "manual" in a source key, which the assigning code respects.
 */
#include "eklo_book/editor/slots/structured_task_links.h"

#include "eklo_book/shell/book_editor_settings.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace eklo::book::editor::structured_task_links {

namespace {

// A missing key reads as an empty text, so comparisons with a role or source simply fail.
QString text_of(const BookTarget &r, const char *key) { return r.extra.value(QLatin1String(key)).toString(); }
bool manual(const BookTarget &r, const char *key) { return text_of(r, key) == QLatin1String("manual"); }

// Only a stored JSON boolean counts; a missing value or one of another type gives the fallback. A
// stored false therefore overrides a fallback of true.
bool option(const BookEditorSettings *settings, const char *name, qint64 book_id, bool fallback = false) {
    if (!settings) return fallback;
    const QJsonValue value = settings->get(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(book_id));
    return value.isBool() ? value.toBool() : fallback;
}

using Place = std::pair<int, int>;
// Pairs compare by page first and then by position, which gives reading order.
Place place(const BookTarget &t) { return {t.page, t.position}; }

// A missing or null mode counts as answers in a row, and a missing link_by_number counts as false,
// so a plan that has neither field is an unnumbered run.
bool unnumbered_answer_run(const QJsonValue &link_by_number, const QJsonValue &mode) {
    return !link_by_number.toBool() &&
           (mode.isUndefined() || mode.isNull() || mode.toString() == QString::fromUtf8("Ответы подряд"));
}

} // namespace

bool numbered_answers_enabled(const BookEditorSettings *settings, qint64 book_id) {
    bool listed = false;
    if (settings)
        for (const QJsonValue &id : settings->get(NUMBERED_ANSWERS_BOOKS_KEY).toArray())
            listed = listed || (id.isDouble() && static_cast<qint64>(id.toDouble()) == book_id);
    // Being listed is just the fallback, so the book's own option can still switch numbered
    // answers off.
    return option(settings, "wud_numbered_answers", book_id, listed);
}
bool descriptive_diagrams_enabled(const BookEditorSettings *settings, qint64 book_id) {
    return option(settings, "wud_descriptive_diagrams", book_id);
}
bool answers_by_heading_enabled(const BookEditorSettings *settings, qint64 book_id) {
    return option(settings, "wud_answers_by_heading", book_id);
}
bool pdf_task_headings_enabled(const BookEditorSettings *settings, qint64 book_id) {
    return option(settings, "wud_pdf_task_headings", book_id);
}

int mark_descriptive_diagrams(QList<BookTarget> &records, const KindFor &role_of_kind) {
    int changed = 0;
    for (BookTarget &r : records) {
        if (manual(r, "structure_source")) continue;
        const std::optional<QString> role = role_of_kind(r);
        // A frame without a known type is left alone, and existing diagrams are passed over so
        // that the count reflects real changes.
        if (!role || *role == QLatin1String("task") || text_of(r, "role") == QLatin1String("diagram")) continue;
        r.extra.insert("role", "diagram");
        // An invalid QVariant stands for "no variation", which differs from the 0 that tasks
        // carry.
        r.extra.insert("n_var", QVariant());
        ++changed;
    }
    return changed;
}

QList<BookTarget> tasks_from_book_text(const QMap<int, QString> &texts, const QList<BookTarget> &frames) {
    // Markup characters and spaces may stand between the colon and the word, and the № sign is
    // optional. The closing word boundary rejects a number that runs on into letters, such as
    // "12a".
    static const QRegularExpression link(
        "@DIAGRAM(\\d+):[\\s*_]*(?:задача|завдання|problem|task)[ \\t\\x{00A0}]*№?[ \\t\\x{00A0}]*(\\d+)\\b",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QList<BookTarget> out;
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        for (auto m = link.globalMatch(it.value()); m.hasNext();) {
            const auto hit = m.next();
            const int position = hit.captured(1).toInt(), task = hit.captured(2).toInt();
            // On page 5, "@DIAGRAM3:Задача 12@" looks for the frame at page 5, position 3 and
            // gives it task 12. A link without such a frame yields nothing.
            for (const BookTarget &f : frames) {
                if (f.page != it.key() || f.position != position) continue;
                BookTarget t;
                t.link_id = f.link_id;
                t.page = f.page;
                t.position = f.position;
                t.box = f.box;
                t.extra = {{"role", "task"},
                           {"task", task},
                           {"n_var", 0},
                           {"task_link_id", f.link_id},
                           {"profile_type_id", "task"},
                           {"profile_number", QString::number(task)},
                           {"profile_source", "book_text"}};
                out << t;
                break;
            }
        }
    }
    return out;
}

QList<BookTarget> saved_records(const BookEditorSettings *settings, qint64 book_id,
                                const std::optional<QList<BookTarget>> &targets,
                                const QList<BookTarget> &relation_rows) {
    // The underscore after the book id keeps book 1 from picking up the plans of book 12.
    const QString prefix = QStringLiteral("wud_structured_plan_%1_").arg(book_id);
    QStringList keys;
    if (settings) {
        for (const QJsonValue &k : settings->get(QStringLiteral("wud_structured_plan_keys_%1").arg(book_id)).toArray())
            if (k.isString()) keys << k.toString();
        for (const QString &k : settings->settings().keys())
            if (k.startsWith(prefix)) keys << k;
    }
    // Sorting fixes which plan wins, since later keys override earlier ones. The order is that of
    // text, so a key ending in 10 comes before one ending in 9. Keys found both in the list and by
    // the scan are then reduced to one.
    keys.sort();
    keys.removeDuplicates();
    // Holds pointers into targets, which must stay unchanged while they are in use.
    QHash<qint64, const BookTarget *> by_link;
    if (targets)
        for (const BookTarget &t : *targets) by_link.insert(t.link_id, &t);
    QMap<qint64, BookTarget> taken;
    QList<qint64> order;
    for (const QString &key : keys) {
        const QJsonObject plan = settings->get(key).toObject();
        const bool unnumbered = unnumbered_answer_run(plan.value("link_by_number"), plan.value("mode"));
        for (const QJsonValue &value : plan.value("records").toArray()) {
            if (!value.isObject()) continue;
            const BookTarget r = BookTarget::from_map(value.toObject().toVariantMap());
            const QString role = text_of(r, "role");
            if (role != QLatin1String("task") && role != QLatin1String("answer")) continue;
            if (role == QLatin1String("answer") && unnumbered) continue;
            if (targets) {
                const BookTarget *t = by_link.value(r.link_id);
                // A saved record is trusted only while its frame is exactly where it was; a moved,
                // resized or deleted frame drops it.
                if (!t || t->page != r.page || t->position != r.position || t->box != r.box) continue;
            }
            // A link keeps the place where it was first seen, even when a later plan replaces its
            // record.
            if (!taken.contains(r.link_id)) order << r.link_id;
            taken.insert(r.link_id, r);
        }
    }
    for (const BookTarget &row : relation_rows) {
        const QString role = text_of(row, "role");
        if (role != QLatin1String("task") && role != QLatin1String("answer")) continue;
        const QJsonValue mode = row.extra.contains("mode") ? QJsonValue::fromVariant(row.extra.value("mode"))
                                                           : QJsonValue(QJsonValue::Undefined);
        if (role == QLatin1String("answer") &&
            unnumbered_answer_run(QJsonValue::fromVariant(row.extra.value("link_by_number")), mode)) {
            // This comes before the check against targets, so the saved record goes even when the
            // frame has since changed.
            taken.remove(row.link_id);
            continue;
        }
        if (targets) {
            const BookTarget *t = by_link.value(row.link_id);
            // Unlike for plan records, a changed position does not matter here; the page and
            // rectangle identify the frame.
            if (!t || t->page != row.page || t->box != row.box) continue;
        }
        if (!taken.contains(row.link_id)) order << row.link_id;
        taken.insert(row.link_id, row);
    }
    QList<BookTarget> out;
    // Links removed above are still listed in order, hence the test.
    for (qint64 id : order)
        if (taken.contains(id)) out << taken.value(id);
    return out;
}

QStringList assign_relations(QList<BookTarget> &records, const QList<BookTarget> &previous) {
    struct Row {
        BookTarget *target;
        bool own;
    };
    // Copies of previous records whose link is not among the new ones; where both have a link, the
    // new record stands. The caller's list is not modified. Row pointers are taken once this list
    // is complete, since appending could move its elements.
    QList<BookTarget> earlier;
    QSet<qint64> own_links;
    for (const BookTarget &r : records) own_links.insert(r.link_id);
    for (const BookTarget &p : previous)
        if (!own_links.contains(p.link_id)) earlier << p;
    QList<Row> rows;
    for (BookTarget &r : records) rows << Row{&r, true};
    for (BookTarget &p : earlier) rows << Row{&p, false};
    // The sort is stable, so at the same page and position a new record stays ahead of an earlier
    // one.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return place(*a.target) < place(*b.target); });

    static const QRegularExpression digits("^\\d+");
    QStringList issues;
    QHash<int, qint64> latest_task; // task number -> link id of its latest task row
    QHash<qint64, int> answers;     // task link id -> answers counted so far
    for (const Row &row : rows) {
        BookTarget &r = *row.target;
        const QString role = text_of(r, "role");
        const auto printed = digits.match(text_of(r, "profile_number"));
        const QVariant heading = r.extra.value("heading_task");
        const bool by_hand = manual(r, "profile_source");
        // A heading task outranks the number printed with the frame, and a number set by hand
        // outranks both. From a printed "12b" the leading digits give 12.
        if (!by_hand) {
            if (!heading.isNull() && heading.isValid()) r.extra.insert("task", heading.toInt());
            else if (printed.hasMatch()) r.extra.insert("task", printed.captured().toInt());
        }
        if (role == QLatin1String("task")) {
            r.extra.insert("n_var", 0);
            r.extra.insert("task_link_id", r.link_id);
            // A repeated number replaces the older task. With task 5 on pages 10 and 40, an answer
            // on page 20 goes to the first and one on page 41 to the second.
            latest_task.insert(r.extra.value("task").toInt(), r.link_id);
            continue;
        }
        if (role != QLatin1String("answer")) continue;
        // An answer numbered by hand passes without a printed number, since its task is already
        // set.
        if (!printed.hasMatch() && (heading.isNull() || !heading.isValid()) && !by_hand) {
            r.extra.remove("task_link_id");
            r.extra.insert("n_var", QVariant());
            // Issues are raised for the caller's own records, not for the earlier ones that merely
            // take part in the count.
            if (row.own)
                issues << QString::fromUtf8("PDF %1: номер задачи в заголовке решения не распознан.").arg(r.page);
            continue;
        }
        const int task = r.extra.value("task").toInt();
        if (!latest_task.contains(task)) {
            if (row.own)
                issues << QString::fromUtf8("PDF %1: задача %2 для решения не найдена в сохранённой структуре.")
                              .arg(r.page)
                              .arg(task);
            continue;
        }
        const qint64 owner = latest_task.value(task);
        r.extra.insert("task_link_id", owner);
        // Counting goes by the task's link id, so two tasks sharing a number count separately.
        // Earlier answers count too: after two linked ones from previous, the next new answer
        // becomes variation 3.
        r.extra.insert("n_var", ++answers[owner]);
    }
    return issues;
}

} // namespace eklo::book::editor::structured_task_links
