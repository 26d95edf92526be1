/*
 * Points answer slots of a book at the diagram of their task, so that both share one SGF. One way
 * goes through a plan: _book_task_answer_targets reads the captions in the page texts,
 * task_answer_links_json writes the result out, and _apply_task_answer_links_json later carries
 * such a file into the database. The other pairs each odd task page with the even page after it,
 * position by position. Both end in relink inside a single transaction, collect what they could
 * not link as skipped texts, and write a report once the transaction is over.
 */
#include "eklo_book/editor/slots/task_answer_links.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/trace_points.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace eklo::book {

namespace {

using ::eklo::core::OrderedJson;

OrderedJson slot_json(const SlotTarget &slot, bool with_n_var) {
    QList<std::pair<QString, OrderedJson>> members{
        {"page", slot.page}, {"position", slot.position}, {"title", slot.title}};
    // A slot that has no variation number is written with 0.
    if (with_n_var) members.append({"n_var", slot.n_var.value_or(0)});
    return OrderedJson::make_object(members);
}

// JSON numbers arrive as doubles: 3.0 gives 3, while 3.5, a text or a missing value gives nothing.
// The range is checked before the cast because converting a double that does not fit an int is
// undefined.
std::optional<int> whole(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || std::abs(d) > 2147483647.0) return std::nullopt;
    return static_cast<int>(d);
}

// Renders a plan value for the skipped list. QJsonDocument holds objects and arrays only, so
// scalars take another path, and a missing value is shown as null.
QString record_text(const QJsonValue &value) {
    if (value.isObject()) return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isUndefined()) return QStringLiteral("null");
    return QString::fromUtf8(core::json_scalar_text(value));
}

// A stored SGF counts as recognized when its first character after white space is an opening
// parenthesis; NULL and empty texts do not.
bool recognized(const QVariant &sgf) { return !sgf.isNull() && sgf.toString().trimmed().startsWith(QLatin1Char('(')); }

// The diagram id and SGF stay variants so that a NULL from the database remains distinguishable
// from a value.
struct LinkedSlot {
    qint64 link_id = 0;
    QVariant diagram_id;
    QVariant sgf;
};

// Ends in an open WHERE clause to which callers append their own conditions and order. The
// parameters start with the book id and page number, and callers read the columns by index, so
// neither order may change alone. The LEFT JOIN keeps links that have no diagram yet, which answer
// slots may well be before they are linked.
QString slot_links_sql(const SlotDbConfig &c) {
    const QString p = _dgr_placeholder(c);
    return "SELECT pdl.position_on_page, pdl.link_id, pdl.diagram_id, bd.sgf FROM " +
           _dgr_table_name(c, "page_diagram_links") + " pdl JOIN " + _dgr_table_name(c, "book_pages") +
           " bp ON bp.page_id = pdl.page_id LEFT JOIN " + _dgr_table_name(c, "book_diagrams") +
           " bd ON bd.diagram_id = pdl.diagram_id WHERE bp.book_id = " + p + " AND bp.page_number = " + p;
}

// The slot's link with the lowest link_id, with its diagram's SGF.
std::optional<LinkedSlot> first_link(Cursor &cursor, const SlotDbConfig &c, qint64 book_id, int page, int position) {
    const auto row = cursor
                         .execute(slot_links_sql(c) + " AND pdl.position_on_page = " + _dgr_placeholder(c) +
                                      " ORDER BY pdl.link_id LIMIT 1",
                                  {book_id, page, position})
                         .fetchone();
    if (!row) return std::nullopt;
    return LinkedSlot{(*row)[1].toLongLong(), (*row)[2], (*row)[3]};
}

// The page's slots by position; of several links at one position the highest link_id.
QMap<int, LinkedSlot> page_slots(Cursor &cursor, const SlotDbConfig &c, qint64 book_id, int page) {
    QMap<int, LinkedSlot> found;
    // Rows of one position come in ascending link_id, so each overwrites the one before it.
    // Without the NOT NULL condition, links lacking a position would be read as position 0.
    for (const Row &row : cursor
                              .execute(slot_links_sql(c) + " AND pdl.position_on_page IS NOT NULL"
                                                           " ORDER BY pdl.position_on_page, pdl.link_id",
                                       {book_id, page})
                              .fetchall())
        found[row[0].toInt()] = LinkedSlot{row[1].toLongLong(), row[2], row[3]};
    return found;
}

// Sets the diagram and variation number together and does not commit; that is left to the
// transaction of the caller.
void relink(Cursor &cursor, const SlotDbConfig &c, qint64 link_id, const QVariant &diagram_id, int n_var) {
    const QString p = _dgr_placeholder(c);
    cursor.execute("UPDATE " + _dgr_table_name(c, "page_diagram_links") + " SET diagram_id = " + p + ", n_var = " + p +
                       " WHERE link_id = " + p,
                   {diagram_id, n_var, link_id});
}

QString report_text(const QStringList &head, const QStringList &skipped) {
    QStringList lines = head;
    // The heading is written even when nothing was skipped. The empty last line makes the joined
    // text end in a line break.
    lines << QString() << QStringLiteral("Skipped:");
    for (const QString &text : skipped) lines << "- " + text;
    lines << QString();
    return lines.join(QLatin1Char('\n'));
}

QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")); }

// Runs work in one transaction (SQLite: BEGIN IMMEDIATE) that is rolled back on any failure.
template <class Work>
void in_transaction(const ConnectionPtr &connection, Work &&work) {
    // SQLite cannot begin a transaction inside another one, so an open one has to be closed first.
    // This also commits any writes still pending on the connection.
    if (connection->in_transaction()) connection->commit(); // reads before the run are not part of it
    // Taking the write lock at the start keeps other writers out between looking up a link and
    // updating it.
    Transaction tx(connection, TransactionLock::Immediate);
    Cursor cursor = connection->cursor();
    // An exception leaving work undoes the whole run, which is why the callers note an unusable
    // record as skipped instead of throwing.
    work(cursor);
}

} // namespace

// Groups captioned diagrams by lesson and task number, then numbers the answers of each task. A
// task without answers is still returned, with an empty answer list.
QList<TaskAnswerTarget> _book_task_answer_targets(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id) {
    EKLO_TRACE_POINT();
    struct Group {
        std::optional<SlotTarget> task;
        QList<std::pair<SlotTarget, std::optional<QChar>>> answers;
    };
    QMap<std::pair<int, int>, Group> groups;
    const QString language = _book_page_text_language(cursor, db_config, book_id);
    std::optional<int> lesson;
    for (const auto &[page, text] : book_page_texts(cursor, db_config, book_id, language)) {
        // A heading applies to the whole page it is found on and carries over to the following
        // pages until another appears, so the texts have to come in page order. Diagrams before
        // the first heading belong to no lesson and are left out.
        if (const auto heading = first_lesson_heading(text, true)) lesson = heading;
        if (!lesson) continue;
        for (const DiagramToken &token : diagram_tokens(text)) {
            const auto caption = classify_task_answer_caption(token.caption);
            if (!caption) continue;
            // The lesson is part of the key because task numbers may repeat between lessons. The
            // group is created on first use, so an answer may come before its task.
            Group &group = groups[{*lesson, caption->reference.number}];
            const SlotTarget slot{page, token.position, token.caption, std::nullopt};
            if (!caption->answer) {
                // The first task caption of a number wins; later ones are ignored.
                if (!group.task) group.task = slot;
            } else {
                group.answers.append({slot, caption->suffix});
            }
        }
    }
    QList<TaskAnswerTarget> targets;
    // The map iterates by key, so targets come out by lesson and then by task number.
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        Group &group = it.value();
        // Answers whose task was never found have nothing to link to, so the group is dropped.
        if (!group.task) continue;
        // Reading order has to be settled before numbering, because the variation numbers are
        // computed from the sequence of suffixes.
        std::stable_sort(group.answers.begin(), group.answers.end(), [](const auto &a, const auto &b) {
            return std::pair(a.first.page, a.first.position) < std::pair(b.first.page, b.first.position);
        });
        QList<std::optional<QChar>> suffixes;
        for (const auto &answer : group.answers) suffixes.append(answer.second);
        // Must return one number for each suffix in the same order, as the loop below indexes both
        // lists together.
        const QList<int> numbers = answer_variation_numbers(suffixes);
        TaskAnswerTarget target{it.key().first, it.key().second, *group.task, {}};
        for (qsizetype i = 0; i < group.answers.size(); ++i) {
            SlotTarget answer = group.answers[i].first;
            answer.n_var = numbers[i];
            target.answers.append(answer);
        }
        targets.append(target);
    }
    return targets;
}

QByteArray task_answer_links_json(qint64 book_id, const QList<TaskAnswerTarget> &targets, const QDateTime &created_at) {
    QList<OrderedJson> tasks;
    for (const TaskAnswerTarget &t : targets) {
        QList<OrderedJson> answers;
        for (const SlotTarget &answer : t.answers) answers.append(slot_json(answer, true));
        // The task slot goes out without n_var, which is meaningful for answers alone.
        tasks.append(OrderedJson::make_object({{"lesson", t.lesson},
                                               {"task_number", t.task_number},
                                               {"task", slot_json(t.task, false)},
                                               {"answers", OrderedJson::make_array(answers)}}));
    }
    const OrderedJson document = OrderedJson::make_object(
        {{"format", QString::fromLatin1(TASK_ANSWER_LINKS_FORMAT)},
         {"created_at", created_at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))},
         {"book_id", book_id},
         {"tasks", OrderedJson::make_array(tasks)}});
    return document.to_text();
}

QString task_answer_links_file_name(qint64 book_id) {
    return QStringLiteral("book_%1_task_answer_links.json").arg(book_id);
}

// Checks the file completely as to syntax, format and book before the transaction starts, so a
// wrong file throws without touching the database. Faulty records inside a valid plan are skipped
// one by one and reported.
TaskAnswerApplyResult _apply_task_answer_links_json(const ConnectionPtr &connection, const SlotDbConfig &db_config,
                                                    qint64 book_id, const QString &json_path) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(core::read_file_bytes(json_path), &error);
    if (error.error != QJsonParseError::NoError)
        throw core::ValueError(QStringLiteral("The task / answer links JSON is not valid JSON: %1 (%2)")
                                   .arg(error.errorString(), json_path));
    // For a document that is not an object this gives an empty object, which the next test then
    // refuses.
    const QJsonObject plan = document.object();
    if (!document.isObject() || plan.value("format").toString() != QLatin1String(TASK_ANSWER_LINKS_FORMAT))
        throw core::ValueError(QStringLiteral("This is not a task / answer links JSON file."));
    const QJsonValue plan_book = plan.value("book_id");
    // A missing book_id counts as 0 and one that is not a whole number as -1, so neither matches
    // an ordinary positive id.
    if ((plan_book.isUndefined() ? 0 : whole(plan_book).value_or(-1)) != book_id)
        throw core::ValueError(QStringLiteral("The JSON was created for a different book."));
    const QJsonArray tasks = plan.value("tasks").toArray();

    TaskAnswerApplyResult result;
    in_transaction(connection, [&](Cursor &cursor) {
        for (const QJsonValue &entry : tasks) {
            const QJsonObject task = entry.toObject();
            const QJsonValue task_slot = task.value("task");
            // Converting a value that is not an object gives an empty one, so page and position
            // come out unset and the record is refused below.
            const auto page = whole(task_slot.toObject().value("page"));
            const auto position = whole(task_slot.toObject().value("position"));
            const QString number = record_text(task.value("task_number"));
            if (!entry.isObject() || !task_slot.isObject() || !page || !position) {
                result.skipped << QStringLiteral("Invalid task record: %1").arg(record_text(entry));
                continue;
            }
            // The plan names slots by page and position, so the diagram is looked up as it stands
            // now. A task without a recognized SGF is skipped together with its answers.
            const auto task_link = first_link(cursor, db_config, book_id, *page, *position);
            if (!task_link || !recognized(task_link->sgf)) {
                result.skipped << QStringLiteral("Task %1: no recognized SGF at page %2, position %3")
                                      .arg(number)
                                      .arg(*page)
                                      .arg(*position);
                continue;
            }
            int linked = 0;
            for (const QJsonValue &answer_entry : task.value("answers").toArray()) {
                const QJsonObject answer = answer_entry.toObject();
                const auto a_page = whole(answer.value("page"));
                const auto a_position = whole(answer.value("position"));
                const auto n_var = whole(answer.value("n_var"));
                // The tests ask whether a number is present, so an n_var of 0 is accepted while a
                // missing one is not.
                if (!answer_entry.isObject() || !a_page || !a_position || !n_var) {
                    result.skipped
                        << QStringLiteral("Task %1: invalid answer record %2").arg(number, record_text(answer_entry));
                    continue;
                }
                const auto answer_link = first_link(cursor, db_config, book_id, *a_page, *a_position);
                // The answer slot needs a link but no SGF of its own, since it is about to receive
                // the diagram of the task.
                if (!answer_link) {
                    result.skipped << QStringLiteral("Task %1: no markup link at page %2, position %3")
                                          .arg(number)
                                          .arg(*a_page)
                                          .arg(*a_position);
                    continue;
                }
                relink(cursor, db_config, answer_link->link_id, task_link->diagram_id, *n_var);
                ++linked;
            }
            result.answers_linked += linked;
            // A task whose answers were all skipped, or that had none, is not counted as linked.
            if (linked > 0) ++result.tasks_linked;
        }
    });
    const QFileInfo info(json_path);
    // The report lands beside the plan: book_7_task_answer_links.json leads to
    // book_7_task_answer_links_applied_ followed by the time stamp and .txt.
    result.report_path = info.dir().filePath(info.completeBaseName() + "_applied_" + stamp() + ".txt");
    // The links are already stored here, so a failure to write the report throws but does not undo
    // them.
    core::write_file_atomic(
        result.report_path,
        report_text({QStringLiteral("Task / answer links applied"), QStringLiteral("==========================="),
                     QStringLiteral("Book ID: %1").arg(book_id),
                     QStringLiteral("Tasks linked: %1").arg(result.tasks_linked),
                     QStringLiteral("Answer slots updated: %1").arg(result.answers_linked)},
                    result.skipped)
            .toUtf8());
    return result;
}

// Narrows a page selection to its odd pages. Pages 2 to 8 become 3 to 7, and an end before the
// start is raised to the start, so 9 to 5 becomes 9 to 9. A selection of page 4 alone turns into 5
// and 3, which is empty and throws.
std::pair<int, int> odd_task_page_range(int start_page, int end_page) {
    int first = std::max(1, start_page);
    int last = std::max(first, end_page);
    if (first % 2 == 0) ++first;
    if (last % 2 == 0) --last;
    if (last < first) throw core::ValueError(QStringLiteral("Select at least one odd-numbered task page."));
    return {first, last};
}

// Expects a book laid out with tasks on odd pages and their answers on the next page at the same
// positions. An invalid range throws before the transaction begins.
SimpleAnswerLinkResult _link_simple_answer_pages_to_recognized_tasks(const ConnectionPtr &connection,
                                                                     const SlotDbConfig &db_config, qint64 book_id,
                                                                     int start_page, int end_page,
                                                                     const QString &output_dir) {
    const std::pair<int, int> range = odd_task_page_range(start_page, end_page);
    const int first = range.first, last = range.second;
    SimpleAnswerLinkResult result;
    in_transaction(connection, [&](Cursor &cursor) {
        // Both ends are odd, so steps of 2 stay on task pages; a last page of 7 still reads its
        // answers from page 8.
        for (int task_page = first; task_page <= last; task_page += 2) {
            const int answer_page = task_page + 1;
            const QMap<int, LinkedSlot> tasks = page_slots(cursor, db_config, book_id, task_page);
            const QMap<int, LinkedSlot> answers = page_slots(cursor, db_config, book_id, answer_page);
            if (tasks.isEmpty()) {
                result.skipped << QStringLiteral("Page %1: no task markup slots").arg(task_page);
                continue;
            }
            if (answers.isEmpty()) {
                result.skipped << QStringLiteral("Page %1: no answer markup slots").arg(answer_page);
                continue;
            }
            // Counts pages where both sides have slots, even if no position on them can be linked
            // in the end.
            ++result.task_pages;
            // Builds the union of both pages' positions so that gaps on either side are reported.
            // Tasks at 1 and 2 with answers at 2 and 3 give 1, 2, 3: position 1 lacks an answer, 3
            // lacks a task, and 2 can be linked.
            QList<int> positions = tasks.keys();
            for (const int position : answers.keys())
                if (!tasks.contains(position)) positions.append(position);
            std::sort(positions.begin(), positions.end());
            for (const int position : positions) {
                const QString label =
                    QStringLiteral("pages %1/%2, position %3").arg(task_page).arg(answer_page).arg(position);
                // Presence is tested before indexing, because a const QMap returns a default
                // LinkedSlot for a missing key, with a link id of 0.
                if (!tasks.contains(position)) {
                    result.skipped << label + ": task slot is missing";
                } else if (!answers.contains(position)) {
                    result.skipped << label + ": answer slot is missing";
                } else if (!recognized(tasks[position].sgf)) {
                    result.skipped << label + ": task has no recognized SGF";
                } else {
                    // One position holds one answer here, so the variation number is fixed at 1.
                    relink(cursor, db_config, answers[position].link_id, tasks[position].diagram_id, 1);
                    ++result.answers_linked;
                }
            }
        }
    });
    result.report_path = QDir(output_dir)
                             .filePath(QStringLiteral("simple_answer_links_book_%1_%2.txt").arg(book_id).arg(stamp()));
    // Written after the transaction has ended, so the counts describe links that are already
    // stored.
    core::write_file_atomic(
        result.report_path,
        report_text({QStringLiteral("Simple task / answer links applied"),
                     QStringLiteral("=================================="), QStringLiteral("Book ID: %1").arg(book_id),
                     QStringLiteral("Task pages: %1-%2 (odd pages)").arg(first).arg(last),
                     QStringLiteral("Task pages processed: %1").arg(result.task_pages),
                     QStringLiteral("Answer slots linked (Var 1): %1").arg(result.answers_linked)},
                    result.skipped)
            .toUtf8());
    return result;
}

} // namespace eklo::book
