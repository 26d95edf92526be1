/*
 * Loads the diagram frames of a page range, turns them into relation records, lets rows be edited
 * or restored from a saved plan, and writes the result to the database and the book settings.
 * Records start in numbered_records or cycle_records and are then changed in place; their parent
 * links are set just before a write. The link_id ties a frame to its record and to its entry in a
 * saved plan. Both save paths check their input first, then write in one transaction, and touch
 * the settings after the commit, so a refused or failed write leaves the stored plan as it was.
 */
#include "eklo_book/editor/wud_text/structure_review.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/editor/wud_text/text_cleaning.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace eklo::book::editor::structure_review {

namespace rs = diagram_relation_store;
using editor::BookTarget;

namespace {

// A database without a config counts as not PostgreSQL, so its table names stay unqualified and
// its placeholder is "?".
bool postgresql(const ReviewDatabase &database) {
    return database.config && database.config->db_type == DatabaseType::POSTGRESQL;
}

// The config is dereferenced only after postgresql() has found it set.
QString table(const ReviewDatabase &database, const QString &name) {
    return postgresql(database) ? qualified_table(database.config->pg_schema, name) : name;
}

// Accepts plain digits with surrounding blanks: " 12 " gives 12, while "", "-1" and "1.5" give
// nothing. The limit of 15 digits keeps toLongLong within its range, so its result needs no check.
std::optional<qint64> whole_number(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^\\d{1,15}$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch()) return std::nullopt;
    return trimmed.toLongLong();
}

// A missing box matches nothing, not even another missing one. Coordinates are compared with a
// small tolerance, so tiny differences between the stored and the loaded numbers do not count as a
// moved frame.
bool same_box(const std::optional<Box> &a, const QJsonValue &b) {
    if (!a || !b.isArray()) return false;
    const QJsonArray values = b.toArray();
    if (values.size() != 4) return false;
    for (int i = 0; i < 4; ++i)
        if (!values[i].isDouble() || std::abs(values[i].toDouble() - (*a)[size_t(i)]) > 1e-6) return false;
    return true;
}

QJsonArray record_array(const QList<RelationRecord> &records) {
    QJsonArray out;
    for (const RelationRecord &record : records) out.append(record.to_json());
    return out;
}

} // namespace

// The enum's numeric values are indexes into rs::MODES(), here and in mode_of. Reordering one
// without the other would change the meaning of the labels in saved plans.
QString mode_label(Mode mode) { return rs::MODES().at(int(mode)); }

Mode mode_of(const QString &label) {
    const qsizetype index = rs::MODES().indexOf(label);
    if (index < 0) throw core::ValueError(QStringLiteral("Unknown structure mode: %1").arg(label));
    return Mode(index);
}

// Both ends of the range are included. Any frame with missing or invalid coordinates fails the
// whole load, so callers get the complete range or an exception.
Frames load_frames(const ReviewDatabase &database, int first, int last) {
    ConnectionPtr connection = database.connect();
    Frames frames;
    try {
        Cursor cursor(connection);
        // The order by link_id settles frames that share a stored position; without it their
        // numbering could differ from one load to the next, and the comparison in
        // save_relation_scheme would then see a change.
        cursor.execute("SELECT p.page_number, l.link_id, l.position_on_page, l.x0, l.y0, l.x1, l.y1, l.diagram_id, "
                       "l.n_var FROM " +
                           table(database, QStringLiteral("book_pages")) + " p JOIN " +
                           table(database, QStringLiteral("page_diagram_links")) +
                           " l ON l.page_id = p.page_id WHERE p.book_id = ? AND p.page_number BETWEEN ? AND ? "
                           "ORDER BY p.page_number, l.position_on_page, l.link_id",
                       {database.book_id, first, last});
        for (const Row &row : cursor.fetchall()) {
            const int page = row[0].toInt();
            QList<Frame> &on_page = frames[page];
            Frame frame;
            frame.link_id = row[1].toLongLong();
            // Positions are counted anew from 1 on the page, whatever was stored: stored positions
            // 2, 5, 5 become 1, 2, 3. This must run before the append below, since it uses the
            // current list size. The stored value is kept beside it.
            frame.position = int(on_page.size()) + 1;
            frame.stored_position = row[2].isNull() ? frame.position : row[2].toInt();
            for (int i = 0; i < 4; ++i) {
                const QVariant &value = row[3 + i];
                // Stays false for a null coordinate, so null, unreadable text and non-finite
                // numbers all end in the same error.
                bool ok = false;
                const double coordinate = value.isNull() ? 0.0 : value.toDouble(&ok);
                if (!ok || !std::isfinite(coordinate))
                    throw core::ValueError(
                        QStringLiteral("Страница %1: у рамки %2 нет координат.").arg(page).arg(frame.position));
                frame.box[size_t(i)] = coordinate;
            }
            // Both sides must have a positive extent, so a box with equal edges is refused as well
            // as a reversed one.
            if (!(frame.box[2] > frame.box[0]) || !(frame.box[3] > frame.box[1]))
                throw core::ValueError(QStringLiteral("Страница %1: неверная рамка %2.").arg(page).arg(frame.position));
            if (!row[7].isNull()) frame.diagram_id = row[7].toLongLong();
            if (!row[8].isNull()) frame.stored_n_var = row[8].toInt();
            on_page.append(frame);
        }
    } catch (...) {
        // The cursor lives inside the try block, so it is gone before the connection closes, on
        // success and on failure alike.
        connection->close();
        throw;
    }
    connection->close();
    return frames;
}

// Folds lines of the form "PDF 3: text" that share a message into one line. "PDF 3: x", "PDF 7: x"
// and "PDF 5: x" become "PDF 3–7: x (3×)": the span runs from the lowest to the highest page and
// does not show gaps. Other lines are kept once each.
QString status_summary(const QStringList &lines) {
    // The dot also matches line breaks, so a message of several lines is still recognised and
    // grouped whole.
    static const QRegularExpression paged(QStringLiteral("^(PDF|Страница) (\\d+): (.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // Here pages holds distinct numbers while count holds lines, so the same message twice on page
    // 3 gives "PDF 3: x (2×)".
    struct Group {
        QString prefix, message;
        QList<int> pages;
        int count = 0;
    };
    QList<Group> groups;
    QHash<QString, qsizetype> group_of;
    // Plain and grouped lines live in separate lists; this list of references is what lets the
    // output interleave them as they first appeared.
    QList<std::pair<bool, qsizetype>> order; // (grouped, index) in order of first occurrence
    QStringList plain;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = paged.match(line);
        if (!m.hasMatch()) {
            if (!plain.contains(line)) {
                plain.append(line);
                order.append({false, plain.size() - 1});
            }
            continue;
        }
        const QString message = m.captured(3);
        // The message alone is the key. The prefix shown is the one of the group's first line.
        auto found = group_of.find(message);
        if (found == group_of.end()) {
            groups.append({m.captured(1), message, {}, 0});
            found = group_of.insert(message, groups.size() - 1);
            order.append({true, *found});
        }
        Group &group = groups[*found];
        const int page = m.captured(2).toInt();
        if (!group.pages.contains(page)) group.pages.append(page);
        ++group.count;
    }
    QStringList out;
    for (const auto &[grouped, index] : order) {
        if (!grouped) {
            out.append(plain[index]);
            continue;
        }
        const Group &group = groups[index];
        const auto [low, high] = std::minmax_element(group.pages.begin(), group.pages.end());
        QString pages = QString::number(*low);
        if (*high != *low) pages += QStringLiteral("–") + QString::number(*high);
        QString line = group.prefix + u' ' + pages + QStringLiteral(": ") + group.message;
        if (group.count > 1) line += QStringLiteral(" (%1×)").arg(group.count);
        out.append(line);
    }
    return out.join(u'\n');
}

// Gives each frame a task number in frame order, and frames showing the same diagram share one.
// Diagram ids 10, 11, 10 and none give tasks 1, 2, 1 and 3. The role depends on the mode alone.
// Throws when the range has no frames.
QList<RelationRecord> numbered_records(Mode mode, const Frames &frames) {
    QList<RelationRecord> records;
    QHash<qint64, qint64> task_of_diagram;
    qint64 next_task = 0;
    const QString role = mode == Mode::TasksInARow     ? QStringLiteral("task")
                         : mode == Mode::AnswersInARow ? QStringLiteral("answer")
                                                       : QStringLiteral("diagram");
    for (auto page = frames.cbegin(); page != frames.cend(); ++page) {
        for (const Frame &frame : page.value()) {
            RelationRecord record;
            record.link_id = frame.link_id;
            record.page = page.key();
            record.position = frame.position;
            record.stored_position = frame.stored_position;
            record.box = frame.box;
            qint64 task = 0;
            if (frame.diagram_id && task_of_diagram.contains(*frame.diagram_id)) {
                task = task_of_diagram.value(*frame.diagram_id);
            } else {
                // A frame without a diagram id takes a new number and is not remembered, so two
                // such frames do not fall into one task.
                task = ++next_task;
                if (frame.diagram_id) task_of_diagram.insert(*frame.diagram_id, task);
            }
            record.task = task;
            // In n_var the outer optional says whether a value is set and the inner one may hold
            // "no variation". Here the inner one is filled: 0 for tasks in a row, otherwise the
            // stored variation, or 0 when none is stored.
            record.n_var = std::optional<int>(mode == Mode::TasksInARow ? 0 : frame.stored_n_var.value_or(0));
            record.role = role;
            records.append(record);
        }
    }
    if (records.isEmpty()) throw core::ValueError(QString::fromUtf8(NO_FRAMES));
    return records;
}

// Copies the frames into BookTargets, lets page_cycle_scheme::map_frames assign tasks and roles,
// and reads the results back from each target's extra values. Warnings are appended to the
// caller's list; a missing scheme or an empty result throws.
QList<RelationRecord> cycle_records(const std::optional<QJsonObject> &scheme, int first, int last, const Frames &frames,
                                    const QMap<int, QString> &page_texts, QStringList &warnings) {
    if (!scheme) throw core::ValueError(QStringLiteral("Сначала задайте схему страниц."));
    QMap<int, QList<BookTarget>> targets;
    // The pointers refer into the caller's frames, which must stay unchanged until the records are
    // built.
    QHash<qint64, const Frame *> frame_of;
    QHash<qint64, int> page_of;
    for (auto page = frames.cbegin(); page != frames.cend(); ++page) {
        for (const Frame &frame : page.value()) {
            BookTarget target;
            target.page = page.key();
            target.position = frame.position;
            target.link_id = frame.link_id;
            target.diagram_id = frame.diagram_id;
            target.old_n_var = frame.stored_n_var;
            for (size_t i = 0; i < 4; ++i) target.box[i] = frame.box[i];
            targets[page.key()].append(target);
            frame_of.insert(frame.link_id, &frame);
            page_of.insert(frame.link_id, page.key());
        }
    }
    const page_cycle_scheme::CycleMapping mapping = page_cycle_scheme::map_frames(*scheme, first, last, targets,
                                                                                  page_texts);
    warnings << mapping.warnings;
    QList<RelationRecord> records;
    for (const BookTarget &target : mapping.frames) {
        const Frame *frame = frame_of.value(target.link_id);
        // A target whose link_id is not among the loaded frames has no box or position to take, so
        // it is left out.
        if (!frame) continue;
        RelationRecord record;
        record.link_id = target.link_id;
        // The page, like the position and box, comes from the loaded frame and not from the mapped
        // target, so the mapping cannot move a frame.
        record.page = page_of.value(target.link_id);
        record.position = frame->position;
        record.stored_position = frame->stored_position;
        record.box = frame->box;
        const QVariant task = target.extra.value(QStringLiteral("task"));
        // An absent or null value leaves the field unset, which differs from a task 0.
        if (task.isValid() && !task.isNull()) record.task = task.toLongLong();
        const QVariant n_var = target.extra.value(QStringLiteral("n_var"));
        // The explicit inner optional sets the outer one even without a value, so the record says
        // "no variation" and not "unknown".
        record.n_var = n_var.isValid() && !n_var.isNull() ? std::optional<int>(n_var.toInt()) : std::optional<int>();
        record.role = target.extra.value(QStringLiteral("role")).toString();
        const QVariant parent = target.extra.value(QStringLiteral("task_link_id"));
        if (parent.isValid() && !parent.isNull()) record.task_link_id = parent.toLongLong();
        const QVariant source = target.extra.value(QStringLiteral("structure_source"));
        if (source.isValid() && !source.isNull()) record.structure_source = source.toString();
        records.append(record);
    }
    // The records are put in page and position order whatever order the mapping returned them in.
    std::stable_sort(records.begin(), records.end(), [](const RelationRecord &a, const RelationRecord &b) {
        return std::pair(a.page, a.position) < std::pair(b.page, b.position);
    });
    if (records.isEmpty()) throw core::ValueError(QString::fromUtf8(NO_FRAMES));
    return records;
}

// Applies one edit to the selected rows, all or nothing: the changes are built on copies, and a
// bad value or a failed caption check throws before any record is replaced.
void apply_changes(QList<RelationRecord> &records, const QList<int> &selected, const RowEdit &edit, Mode mode,
                   const CaptionCheck &caption_check, const TypeRole &type_role) {
    const std::optional<qint64> task = whole_number(edit.task);
    const bool no_variation = edit.variation.trimmed().isEmpty();
    // An empty variation passes the check below as 0 but is stored as no variation, while a typed
    // "0" is stored as 0. The task must be at least 1.
    const std::optional<qint64> variation = no_variation ? std::optional<qint64>(0) : whole_number(edit.variation);
    if (!task || *task < 1 || !variation) throw core::ValueError(QString::fromUtf8(BAD_ROW_VALUES));
    // Duplicate and out-of-range indexes are dropped, so a row counts once in the numbering below.
    QList<int> rows;
    for (int index : selected)
        if (index >= 0 && index < records.size() && !rows.contains(index)) rows.append(index);
    // Numbering follows the place on the pages, not the order in which the rows were selected.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return std::pair(records[a].page, records[a].position) < std::pair(records[b].page, records[b].position);
    });
    const QString type = edit.type_id.trimmed();
    const QString number = edit.number.trimmed();
    const std::optional<qint64> number_value = whole_number(number);
    // The role is looked up once, before the loop, since all rows get the same type.
    const std::optional<QString> role_of_type = !type.isEmpty() && type_role ? type_role(type) : std::nullopt;
    QList<RelationRecord> changed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qint64 step = edit.number_in_order ? qint64(i) : 0;
        RelationRecord record = records[rows[i]];
        const RelationRecord before = record;
        // Decides which value counts up when numbering in order. Three task rows with task 5 and
        // variation 0 become tasks 5, 6, 7, each with variation 0. Three other rows with task 5
        // and variation 1 stay in task 5 and become variations 1, 2, 3. In the mixed mode this is
        // decided row by row from the record's role.
        const bool by_task = mode == Mode::TasksInARow ||
                             (mode == Mode::TasksAndAnswers && record.role == QStringLiteral("task"));
        if (by_task) {
            record.task = *task + step;
            record.n_var = no_variation ? std::optional<int>() : std::optional<int>(int(*variation));
        } else {
            record.task = *task;
            record.n_var = no_variation ? std::optional<int>() : std::optional<int>(int(*variation + step));
        }
        // An empty type removes the whole profile, number included, so that no number stays behind
        // without its type.
        if (type.isEmpty()) {
            record.profile_type_id.reset();
            record.profile_number.reset();
        } else {
            // A whole number counts up with the rows: "12" gives 12, 13, 14. Any other text, such
            // as "12a", is used unchanged for all rows.
            const QString this_number = number_value ? QString::number(*number_value + step) : number;
            if (caption_check)
                if (const std::optional<QString> failure = caption_check(type, this_number))
                    throw core::ValueError(*failure);
            record.profile_type_id = type;
            record.profile_number = this_number;
            // The base type turns the record into a base in positions mode; other types leave the
            // role as it was.
            if (mode == Mode::Positions && role_of_type == QStringLiteral("base")) record.role = QStringLiteral("base");
        }
        // Structure and profile are marked separately and only when their values differ from
        // before, so confirming a row unchanged keeps its former source.
        if (record.task != before.task || record.n_var != before.n_var)
            record.structure_source = QStringLiteral("manual");
        if (record.profile_type_id != before.profile_type_id || record.profile_number != before.profile_number)
            record.profile_source = QStringLiteral("manual");
        changed.append(record);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) records[rows[i]] = changed[i];
}

// Removes the manual marks but keeps the values themselves. An empty selection means all records,
// not none.
void reset_manual(QList<RelationRecord> &records, const QList<int> &selected) {
    const QString manual = QStringLiteral("manual");
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!selected.isEmpty() && !selected.contains(int(i))) continue;
        if (records[i].structure_source == manual) records[i].structure_source.reset();
        if (records[i].profile_source == manual) records[i].profile_source.reset();
    }
}

// Points the records of a task at its origin, which is a record with variation 0 or with the role
// "base" or "task". If link 7 has variation 0 and link 8 variation 1 in task 3, both get parent 7,
// the origin thus pointing at itself. A record without a task, or whose task has no origin, loses
// its parent link.
void set_parent_links(QList<RelationRecord> &records) {
    QHash<qint64, qint64> origin;
    // A separate first pass is needed because an origin may stand after its variations. When a
    // task has several candidates, the last one in the list wins.
    for (const RelationRecord &record : records) {
        if (!record.task) continue;
        const bool first_variation = record.n_var && *record.n_var && **record.n_var == 0;
        const bool leading_role = record.role == QStringLiteral("base") || record.role == QStringLiteral("task");
        if (first_variation || leading_role) origin.insert(*record.task, record.link_id);
    }
    for (RelationRecord &record : records) {
        if (record.task && origin.contains(*record.task)) record.task_link_id = origin.value(*record.task);
        else record.task_link_id.reset();
    }
}

// The range is part of the key, so plans for pages 10–20 and 10–21 are stored side by side.
QString plan_key(qint64 book_id, int first, int last) {
    return QStringLiteral("wud_structured_plan_%1_%2_%3").arg(book_id).arg(first).arg(last);
}

QString plan_keys_key(qint64 book_id) { return QStringLiteral("wud_structured_plan_keys_%1").arg(book_id); }

// The scheme is written as null outside the tasks and answers mode, even if one is set.
QJsonObject plan(Mode mode, int first, int last, const QList<RelationRecord> &records, bool link_by_number,
                 const std::optional<QJsonObject> &scheme) {
    QJsonObject out{{"version", 1}, {"mode", mode_label(mode)},         {"first", first},
                    {"last", last}, {"records", record_array(records)}, {"link_by_number", link_by_number}};
    out.insert(QStringLiteral("scheme"),
               mode == Mode::TasksAndAnswers && scheme ? QJsonValue(*scheme) : QJsonValue(QJsonValue::Null));
    return out;
}

// Carries saved values over to freshly built records and returns how many were restored. A plan
// made under another mode, scheme or linking choice restores nothing, since its numbers were
// assigned under other rules.
int restore_from_plan(QList<RelationRecord> &records, const QJsonObject &saved, Mode mode,
                      const std::optional<QJsonObject> &scheme, bool link_by_number, bool default_link_by_number) {
    if (saved.value(QStringLiteral("mode")).toString() != mode_label(mode)) return 0;
    if (mode == Mode::TasksAndAnswers) {
        const QJsonValue stored = saved.value(QStringLiteral("scheme"));
        if (!scheme || !stored.isObject() || stored.toObject() != *scheme) return 0;
    }
    if (mode == Mode::AnswersInARow) {
        const QJsonValue flag = saved.value(QStringLiteral("link_by_number"));
        // A plan without this flag is read as if it had been saved with the default.
        const bool stored = flag.isBool() ? flag.toBool() : default_link_by_number;
        if (stored != link_by_number) return 0;
    }
    QHash<qint64, QJsonObject> by_link;
    for (const QJsonValue &value : saved.value(QStringLiteral("records")).toArray()) {
        const QJsonObject object = value.toObject();
        const QJsonValue link = object.value(QStringLiteral("link_id"));
        if (link.isDouble()) by_link.insert(qint64(link.toDouble()), object);
    }
    // Only these fields come from the plan. Page, position and box stay as loaded, and the parent
    // link is not carried because both save paths set it again.
    static const char *const carried[] = {
        "task", "n_var", "role", "profile_type_id", "profile_number", "profile_source", "structure_source"};
    int restored = 0;
    for (RelationRecord &record : records) {
        const auto found = by_link.constFind(record.link_id);
        if (found == by_link.cend()) continue;
        const QJsonObject &old = *found;
        // The same link_id is not enough: a frame that moved to another page or whose box changed
        // keeps its new values. A saved record without a page reads as -1 and so does not match a
        // real page.
        if (old.value(QStringLiteral("page")).toInt(-1) != record.page ||
            !same_box(record.box, old.value(QStringLiteral("box"))))
            continue;
        QJsonObject merged = record.to_json();
        for (const char *field : carried)
            if (old.contains(QLatin1String(field)))
                merged.insert(QLatin1String(field), old.value(QLatin1String(field)));
        try {
            record = RelationRecord::from_json(merged);
            ++restored;
        } catch (const core::ValueError &) {
            // A saved record of another form is left out; the analysis keeps its own values.
        }
    }
    return restored;
}

// Saves the plan under the key of its range and adds that key to the book's list of plan keys. The
// list is rebuilt without duplicates or non-text entries and sorted, so saving the same range
// again leaves one entry.
void store_plan(BookEditorSettings &settings, qint64 book_id, const QJsonObject &saved) {
    const QString key = plan_key(book_id, saved.value(QStringLiteral("first")).toInt(),
                                 saved.value(QStringLiteral("last")).toInt());
    settings.set(key, saved);
    QStringList keys;
    for (const QJsonValue &value : settings.get(plan_keys_key(book_id)).toArray())
        if (value.isString() && !keys.contains(value.toString())) keys.append(value.toString());
    if (!keys.contains(key)) keys.append(key);
    keys.sort();
    settings.set(plan_keys_key(book_id), QJsonArray::fromStringList(keys));
}

// Splits the edited text into page blocks. A repeated page, a page outside the range or a text
// without any block refuses the whole text, so nothing is written in part.
QList<std::pair<int, QString>> commit_blocks(const QString &text, int first, int last) {
    const QList<std::pair<int, QString>> blocks = wud_text::parse_extra_text_blocks(text);
    QSet<int> seen;
    for (const auto &block : blocks) {
        if (seen.contains(block.first) || block.first < first || block.first > last)
            throw core::ValueError(QString::fromUtf8(BAD_PAGE_MARKERS));
        seen.insert(block.first);
    }
    if (blocks.isEmpty()) throw core::ValueError(QString::fromUtf8(BAD_PAGE_MARKERS));
    return blocks;
}

// Reads the page blocks of a prepared text file, with a separate message for each reason to refuse
// it. No file at all is told apart from a file without page blocks.
QList<std::pair<int, QString>> source_entries(const std::optional<QString> &file_text, const QString &file_name,
                                              bool working_source, int first, int last) {
    if (!file_text)
        throw core::ValueError(QStringLiteral("Для Range %1–%2 не выбран подготовленный текстовый файл. Нажмите "
                                              "Extract Text from PDF, затем Clean Text и проверьте текст перед "
                                              "вставкой.")
                                   .arg(first)
                                   .arg(last));
    QList<std::pair<int, QString>> blocks = wud_text::parse_extra_text_blocks(*file_text);
    if (blocks.isEmpty())
        throw core::ValueError(QStringLiteral("В файле %1 нет блоков @N с номерами страниц.").arg(file_name));
    if (working_source) {
        // A working source may cover more than the range, so the other pages are dropped here,
        // before the checks. Repeats outside the range therefore do not matter for it, while
        // another file with pages outside is refused below.
        blocks.removeIf([&](const auto &block) { return block.first < first || block.first > last; });
        if (blocks.isEmpty()) throw core::ValueError(QStringLiteral("В источнике нет страниц выбранного диапазона."));
    }
    QSet<int> seen;
    for (const auto &block : blocks) {
        if (seen.contains(block.first))
            throw core::ValueError(
                QStringLiteral("В файле %1 повторяются номера страниц @N. Исправьте файл перед вставкой.")
                    .arg(file_name));
        seen.insert(block.first);
    }
    // The set has no order; sorting makes the first and last pages in the message the true ends of
    // the file's span.
    QList<int> pages = seen.values();
    std::sort(pages.begin(), pages.end());
    QStringList outside;
    int outside_count = 0;
    for (int page : pages) {
        if (page >= first && page <= last) continue;
        // The message names at most eight pages: with ten outside, it lists the lowest eight
        // followed by "…".
        if (++outside_count <= 8) outside.append(QString::number(page));
    }
    if (outside_count > 8) outside.append(QStringLiteral("…"));
    if (outside_count)
        throw core::ValueError(
            QStringLiteral("Range: %1–%2. Выбран файл %3 со страницами %4–%5. Вне Range: %6.\n\nДля выбранного "
                           "диапазона нажмите Extract Text from PDF, затем Clean Text и проверьте новый файл. "
                           "Страницы вне Range не записаны.")
                .arg(first)
                .arg(last)
                .arg(file_name)
                .arg(pages.first())
                .arg(pages.last())
                .arg(outside.join(QStringLiteral(", "))));
    return blocks;
}

namespace {

// Writes the records lying on the given pages. The page set is passed on as well, so it may name
// pages that have no record. The caller owns the transaction.
void write_relations(Cursor &cursor, const Review &review, const QSet<int> &pages) {
    const bool pg = postgresql(review.database);
    const QString relations = table(review.database, QString::fromLatin1(rs::TABLE));
    QList<RelationRecord> on_pages;
    for (const RelationRecord &record : review.records)
        if (pages.contains(record.page)) on_pages.append(record);
    rs::write_records(cursor, relations, pg ? QStringLiteral("%s") : QStringLiteral("?"), review.database.book_id,
                      mode_label(review.mode), on_pages, pages, review.link_by_number, true, true);
}

} // namespace

// Saves the relations without touching the page texts.
void save_relation_scheme(Review &review, BookEditorSettings &settings) {
    // The frames are read again and compared with those the review was built on. A frame added,
    // removed or moved meanwhile stops the save, as the records would describe frames that no
    // longer match.
    if (load_frames(review.database, review.first, review.last) != review.frames)
        throw core::RuntimeError(QString::fromUtf8(FRAMES_CHANGED));
    // A review may bring its own way of finding parents; otherwise they come from the task
    // origins. This must precede the write and the plan, which both take the records as they are
    // then.
    if (review.parent_links) review.parent_links(review.records);
    else set_parent_links(review.records);
    const bool with_scheme = review.mode == Mode::TasksAndAnswers && review.scheme;
    // An overlap of scheme ranges refuses before the write.
    if (with_scheme)
        page_cycle_scheme::remembered_ranges(settings, review.database.book_id, *review.scheme, review.first,
                                             review.last);
    QSet<int> pages;
    for (const RelationRecord &record : review.records) pages.insert(record.page);
    ConnectionPtr connection = review.database.connect();
    try {
        Transaction transaction(connection);
        Cursor cursor(connection);
        write_relations(cursor, review, pages);
        transaction.commit();
    } catch (...) {
        connection->close();
        throw;
    }
    connection->close();
    // The settings lie outside the transaction, so they are updated only once the commit has
    // succeeded.
    if (with_scheme)
        page_cycle_scheme::remember(settings, review.database.book_id, *review.scheme, review.first, review.last);
    store_plan(settings, review.database.book_id,
               plan(review.mode, review.first, review.last, review.records, review.link_by_number, review.scheme));
}

// Saves the reviewed text together with the relations and returns the number of page blocks
// written. The text is checked first, before the records or the database are touched.
int commit(Review &review, BookEditorSettings &settings, const QString &text, const PageTextWriter &write_texts) {
    const QList<std::pair<int, QString>> blocks = commit_blocks(text, review.first, review.last);
    const bool with_scheme = review.mode == Mode::TasksAndAnswers && review.scheme;
    // The result is not used; the call is made so that overlapping scheme ranges throw before the
    // write.
    if (with_scheme)
        page_cycle_scheme::remembered_ranges(settings, review.database.book_id, *review.scheme, review.first,
                                             review.last);
    if (review.parent_links) review.parent_links(review.records);
    else set_parent_links(review.records);
    write_texts_and_relations(review, blocks, write_texts);
    if (with_scheme)
        page_cycle_scheme::remember(settings, review.database.book_id, *review.scheme, review.first, review.last);
    // The plan keeps all records of the review, including those on pages that have no block in the
    // text and whose relations were therefore not written.
    store_plan(settings, review.database.book_id,
               plan(review.mode, review.first, review.last, review.records, review.link_by_number, review.scheme));
    return int(blocks.size());
}

// Writes relations and texts in one transaction, so the two cannot be stored apart. The pages come
// from the text blocks, which limits the relations to pages whose text is written too.
void write_texts_and_relations(Review &review, const QList<std::pair<int, QString>> &blocks,
                               const PageTextWriter &write_texts) {
    QSet<int> pages;
    for (const auto &block : blocks) pages.insert(block.first);
    ConnectionPtr connection = review.database.connect();
    try {
        Transaction transaction(connection);
        Cursor cursor(connection);
        write_relations(cursor, review, pages);
        // The writer gets the open connection and must use it for its statements to belong to this
        // transaction. If it throws, the commit is not reached and the error goes on to the
        // caller.
        write_texts(connection, blocks);
        transaction.commit();
    } catch (...) {
        connection->close();
        throw;
    }
    connection->close();
}

} // namespace eklo::book::editor::structure_review
