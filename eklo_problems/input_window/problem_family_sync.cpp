/*
 * Keeps one task of a generated book consistent after a save, working on the caller's connection
 * and leaving commit and rollback to the caller. The task's link row is locked and read first, or
 * rebuilt from another row of the book when it is missing. Then the family's diagrams take the
 * SGF, and the links of its answer diagrams yield one variation number per answer slot. With a
 * chosen record, those numbers are picked anew from the SGF, and the problem, its snapshot and the
 * page texts are replaced. Either way the slots end in the layout options that all rows of the
 * book share, so a change for one task reaches every row.
 */
#include "eklo_problems/input_window/problem_family_sync.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/row.h"
#include "eklo_book/problem_book/problem_book_plan.h"
#include "eklo_book/problem_book/problem_book_storage.h"
#include "eklo_book/problem_book/problem_book_stored_options.h"
#include "eklo_book/problem_book/problem_snapshots.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_problems/input_window/book_slot_rules.h"
#include "eklo_problems/input_window/selected_record_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace eklo::problems::input_window {

namespace {
// Built on the first call, so it does not depend on the order in which static objects are
// initialized.
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input_window");
    return l;
}

// Gives the text form that the statements below bind to their ?::jsonb parameters.
QString compact(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// A value of the chosen record as JSON; what has no JSON form is written as its text.
QJsonValue json_of(const QVariant &v) {
    // This has to come before the switch: a typed null would otherwise turn into 0, false or an
    // empty text instead of a JSON null.
    if (!v.isValid() || v.isNull()) return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it) o.insert(it.key(), json_of(it.value()));
        return o;
    }
    case QMetaType::QVariantList:
    // toList() also converts a string list into variants, so both kinds share one recursion.
    case QMetaType::QStringList: {
        QJsonArray a;
        for (const QVariant &item : v.toList()) a.append(json_of(item));
        return a;
    }
    case QMetaType::Bool: return v.toBool();
    // Whole numbers stay qint64 rather than double, so an id above 2^53, such as 9007199254740993,
    // keeps all its digits.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QJsonValue: return v.toJsonValue();
    case QMetaType::QJsonObject: return v.toJsonObject();
    case QMetaType::QJsonArray: return v.toJsonArray();
    default: return v.toString();
    }
}

// The stored options as an object: empty when missing; nothing when they are not a JSON object
// (a JSON string holding the object counts as the object).
std::optional<QJsonObject> layout_options_object(const QVariant &stored) {
    if (!stored.isValid() || stored.isNull()) return QJsonObject();
    QJsonParseError error{};
    // Parsing alone is not enough: the text [1] is valid JSON but no object, so it gives nothing,
    // while {} gives an empty object.
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// For callers that cannot go on without the options: the "nothing" of layout_options_object
// becomes a refusal of the save. The sequence number serves only to name the task in the message.
QJsonObject usable_layout_options(const QVariant &stored, int sequence) {
    const auto options = layout_options_object(stored);
    if (!options)
        throw core::RuntimeError(
            QStringLiteral("The layout settings of Problem %1 in this book are not a JSON object.").arg(sequence));
    return *options;
}

QJsonArray numbers(const QList<int> &values) {
    QJsonArray a;
    for (const int v : values) a.append(v);
    return a;
}

// Which text of the frozen problem goes under a family diagram in a page text of `language`.
std::optional<QString> replacement_text(const book::problem_book::ProblemSnapshot &problem,
                                        const book::problem_book::ProblemBookOptions &options, const QString &language,
                                        bool answer) {
    // The order of the tests matters: when the source or secondary language equals the book's own,
    // the book's own text wins. The final nullopt means that the page text stays as it is, which
    // differs from an empty text, since that is still passed on as a replacement.
    if (language == options.language) return answer ? problem.explanation : problem.question;
    if (options.source_language && !options.source_language->isEmpty() && language == *options.source_language)
        return answer ? problem.source_explanation : problem.source_question;
    if (options.secondary_language && !options.secondary_language->isEmpty() && language == *options.secondary_language)
        return answer ? problem.secondary_explanation : problem.secondary_question;
    return std::nullopt;
}

// The family's layout options read as text (a JSON string's own text), for layout_options_object.
const char *const OPTIONS_TEXT = "CASE WHEN jsonb_typeof(layout_options) = 'string' THEN layout_options #>> '{}' "
                                 "ELSE layout_options::text END";
} // namespace

// The value is read as text first, so the number 42 and the text " 42 " both give 42. Only a
// double whose text is no whole number gets a second try.
qint64 replacement_problem_id(const QVariantMap &record) {
    const QVariant value = record.value(QStringLiteral("problem_id"));
    bool ok = false;
    qint64 id = 0;
    if (value.isValid() && !value.isNull()) {
        id = value.toString().trimmed().toLongLong(&ok);
        // A large double may print in exponent form, such as 1e+18, which toLongLong() rejects,
        // and the cast recovers it. For 12.5 the cast gives 12, the comparison fails and the value
        // stays refused.
        if (!ok && value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            ok = d == static_cast<double>(static_cast<qint64>(d));
            id = static_cast<qint64>(d);
        }
    }
    if (!ok || id <= 0) throw core::RuntimeError("The selected Problems DB record has no valid problem ID.");
    return id;
}

FamilySyncOutcome sync_generated_problem_family(DatabaseAdapter &db, qint64 book_id, std::optional<int> sequence,
                                                const QString &sgf, int symmetry,
                                                const std::optional<QVariantMap> &replacement_record) {
    FamilySyncOutcome out;
    if (!sequence || !db.is_postgresql) return out;
    book::Connection &c = *db.conn;
    const int n = *sequence;
    // Each table name is qualified with the adapter's schema, so the statements do not depend on
    // the connection's search path.
    const auto t = [&db](const char *name) { return book::qualified_table(db.schema, QString::fromLatin1(name)); };
    const QString links = t("book_problem_links");
    // to_regclass gives NULL for a missing table. Selecting from such a table would raise an error
    // instead, and in PostgreSQL that aborts the whole transaction of the save.
    const auto present = c.execute(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {links}).fetchone();
    const bool has_links_table = present && (*present)[0].toBool();
    if (!has_links_table && !replacement_record) return out;
    std::optional<_SelectedRecordRepository> chosen;
    // Built before the refusal on the next line, so a record without a valid id is reported as
    // such even when the book has no link table.
    if (replacement_record) chosen.emplace(*replacement_record);
    if (!has_links_table) throw core::RuntimeError("The generated book definition has no layout settings.");

    const QString task_name = QStringLiteral("Problem %1").arg(n);
    // The text after the number keeps the tasks apart: the pattern for Problem 1 does not match
    // "Problem 12 - solution 1". The task diagram itself is matched by equality with the bare
    // name.
    const QString answer_pattern = task_name + QStringLiteral(" - solution %");
    // The task's own row is left out of the search, so choosing the problem it already has is not
    // refused. With several other uses, the lowest sequence number is named.
    const auto refuse_used_elsewhere = [&](qint64 problem) {
        const auto other = c.execute(QStringLiteral("SELECT sequence_number FROM %1 WHERE book_id = ? AND problem_id = "
                                                    "? AND sequence_number <> ? ORDER BY sequence_number LIMIT 1")
                                         .arg(links),
                                     {book_id, problem, n})
                               .fetchone();
        if (other) {
            throw core::RuntimeError(QStringLiteral("Problem #%1 is already used as task %2 in this book.")
                                         .arg(problem)
                                         .arg((*other)[0].toInt()));
        }
    };

    // FOR UPDATE holds the row until the transaction ends, so the problem id and options read here
    // are still the current ones when they are written back below.
    const auto row = c.execute(QStringLiteral("SELECT problem_id, %1 FROM %2 WHERE book_id = ? AND "
                                              "sequence_number = ? LIMIT 1 FOR UPDATE")
                                   .arg(QLatin1String(OPTIONS_TEXT), links),
                               {book_id, n})
                         .fetchone();
    qint64 problem_id = 0;
    std::optional<QJsonObject> options;
    if (!row) {
        if (!chosen) return out; // an orphaned family is repaired only by a replacement
        problem_id = chosen->problem_id();
        refuse_used_elsewhere(problem_id); // before the insert, which the key would refuse less clearly
        // The rows of a book share their options, so the first row can supply those of the missing
        // one. They are read twice: as stored, for the insert, and unwrapped from a possible JSON
        // string, for parsing.
        const auto first = c.execute(QStringLiteral("SELECT layout_options::text, %1 FROM %2 WHERE book_id = ? "
                                                    "ORDER BY sequence_number LIMIT 1")
                                         .arg(QLatin1String(OPTIONS_TEXT), links),
                                     {book_id})
                               .fetchone();
        if (!first) throw core::RuntimeError("The generated book definition has no layout settings.");
        options = usable_layout_options((*first)[1], n);
        // One query serves both roles, since the diagram type is its last parameter. DISTINCT and
        // the ordering give each page once, in ascending order.
        const QString family_pages = QStringLiteral(
                                         "SELECT DISTINCT p.page_number FROM %1 l JOIN %2 d ON d.diagram_id = "
                                         "l.diagram_id JOIN %3 p ON p.page_id = l.page_id WHERE d.book_id = ? AND "
                                         "p.book_id = ? AND (d.dia_name = ? OR d.dia_name LIKE ?) AND "
                                         "LOWER(COALESCE(d.diagram_type, '')) = ? ORDER BY 1")
                                         .arg(t("page_diagram_links"), t("book_diagrams"), t("book_pages"));
        const QList<book::Row> task_pages = c.execute(family_pages, {book_id, book_id, task_name, answer_pattern,
                                                                     QStringLiteral("problem")})
                                                .fetchall();
        // The new row needs a task page, so the repair stops when no page shows a task diagram of
        // the family.
        if (task_pages.isEmpty())
            throw core::RuntimeError(QStringLiteral("The orphaned Problem %1 diagram was not found.").arg(n));
        QStringList answer_pages;
        for (const book::Row &p :
             c.execute(family_pages, {book_id, book_id, task_name, answer_pattern, QStringLiteral("solution")})
                 .fetchall())
            answer_pages << QString::number(p[0].toInt());
        // The answer pages travel as an array literal: pages 12 and 13 become {12,13}, and no
        // pages become {}. The task page is the last of the ascending list, so a task shown on
        // pages 4 and 9 is stored with 9. The hash and snapshot written here are provisional,
        // because the replacement branch below overwrites both in this row.
        c.run(QStringLiteral("INSERT INTO %1 (book_id, problem_id, sequence_number, task_page, answer_pages, "
                             "source_tree_sha256, problem_snapshot, layout_options) VALUES (?, ?, ?, ?, "
                             "?::integer[], ?, ?::jsonb, COALESCE(?::jsonb, '{}'::jsonb))")
                  .arg(links),
              {book_id, problem_id, n, task_pages.last()[0].toInt(),
               QStringLiteral("{%1}").arg(answer_pages.join(u',')),
               replacement_record->value(QStringLiteral("tree_sha256")).toString(),
               compact(json_of(*replacement_record).toObject()), (*first)[0]});
    } else {
        problem_id = (*row)[0].toLongLong();
        options = layout_options_object((*row)[1]);
        // Called only for its exception: a replacement has to rewrite the options and cannot start
        // from unreadable ones. A plain save goes on with `options` unset and ends in the warning
        // further down.
        if (chosen && !options) usable_layout_options((*row)[1], n);
    }

    c.run(QStringLiteral("UPDATE %1 SET sgf = ?, symmetry = ? WHERE book_id = ? AND (dia_name = ? OR dia_name LIKE ?)")
              .arg(t("book_diagrams")),
          {sgf, symmetry, book_id, task_name, answer_pattern});
    // The order by page, position and link id fixes which slot is the first, second and so on.
    // Both the variation numbers and the link updates below rely on that index.
    const QList<book::Row> answers =
        c.execute(QStringLiteral("SELECT l.link_id, l.n_var FROM %1 l JOIN %2 d ON d.diagram_id = l.diagram_id JOIN "
                                 "%3 p ON p.page_id = l.page_id WHERE d.book_id = ? AND p.book_id = ? AND "
                                 "LOWER(COALESCE(d.diagram_type, '')) = 'solution' AND d.dia_name LIKE ? "
                                 "ORDER BY p.page_number, l.position_on_page, l.link_id")
                      .arg(t("page_diagram_links"), t("book_diagrams"), t("book_pages")),
                  {book_id, book_id, answer_pattern})
            .fetchall();
    QList<int> answer_slots;
    for (const book::Row &a : answers) {
        // A link with variant 0 or NULL counts as the first variation, so stored variants 0, 2,
        // NULL give the slots 1, 2, 1.
        const int v = a[1].toInt();
        answer_slots << (v > 0 ? v : 1);
    }

    if (chosen) {
        const qint64 new_id = chosen->problem_id();
        // For an existing row this is the first check. After a repair it repeats the one made
        // before the insert, where the new row is excluded by its own sequence number.
        refuse_used_elsewhere(new_id);
        const book::problem_book::ProblemBookOptions book_options = book::problem_book::problem_book_options_from_json(
            *options);
        // The builder gets its record through a callback that knows one id, and exactly that id is
        // requested, so the first snapshot is the one wanted. The languages come from the book's
        // options, so the frozen texts match what the book prints.
        const book::problem_book::ProblemSnapshot problem = book::problem_book::snapshots_from_repository(
                                                                [&chosen](qint64 id) {
                                                                    return chosen->get_problem(id);
                                                                },
                                                                {new_id}, book_options.language,
                                                                book_options.source_language,
                                                                book_options.secondary_language)
                                                                .front();
        // The slots read from the links belonged to the old problem, so they are chosen again from
        // the new SGF. The loop below walks both lists by one index and needs a number for each
        // answer link.
        answer_slots = book::problem_book::replacement_solution_variations(
            sgf, static_cast<int>(answers.size()), book_options.prefer_commented_correct_answer);
        for (qsizetype i = 0; i < answers.size(); ++i) {
            if (answers[i][1].toInt() == answer_slots[i]) continue;
            c.run(QStringLiteral("UPDATE %1 SET n_var = ? WHERE link_id = ?").arg(t("page_diagram_links")),
                  {answer_slots[i], answers[i][0]});
        }
        // toObject() returns a copy, so the changed map has to be put back. Removing the old id
        // before inserting the new one keeps the entry when both are the same. For example, when
        // problem 17 with slots [2,1] gives way to problem 42 with slots [1,3], the key "17" goes
        // and "42":[1,3] comes.
        QJsonObject selected = options->value(QStringLiteral("selected_solution_variations")).toObject();
        selected.remove(QString::number(problem_id));
        selected.insert(QString::number(new_id), numbers(answer_slots));
        options->insert(QStringLiteral("selected_solution_variations"), selected);
        // With no answer slots the new id gets an empty list and the book keeps the policy it had.
        if (!answer_slots.isEmpty()) options->insert(QStringLiteral("solution_policy"), QStringLiteral("selected"));
        c.run(QStringLiteral("UPDATE %1 SET problem_id = ?, source_tree_sha256 = ?, problem_snapshot = ?::jsonb "
                             "WHERE book_id = ? AND sequence_number = ?")
                  .arg(links),
              {new_id, problem.tree_sha256, compact(problem.json_snapshot()), book_id, n});
        const QString written = compact(*options);
        book::problem_book::use_fast_toast_compression(c);
        // The comparison is between jsonb values, so differences in key order or spacing cause no
        // write. IS DISTINCT FROM also catches rows whose options are NULL, which a plain <> would
        // pass over.
        c.run(QStringLiteral("UPDATE %1 SET layout_options = ?::jsonb WHERE book_id = ? AND layout_options IS "
                             "DISTINCT FROM ?::jsonb")
                  .arg(links),
              {written, book_id, written});

        // The page texts under the family's diagrams, every replacement of one text applied in turn.
        const QList<book::Row> texts =
            c.execute(QStringLiteral("SELECT t.page_translation_id, t.language, t.content, p.page_number, "
                                     "l.position_on_page, LOWER(COALESCE(d.diagram_type, '')) FROM %1 t JOIN %2 p "
                                     "ON p.page_id = t.page_id JOIN %3 l ON l.page_id = p.page_id JOIN %4 d ON "
                                     "d.diagram_id = l.diagram_id WHERE p.book_id = ? AND d.book_id = ? AND "
                                     "(d.dia_name = ? OR d.dia_name LIKE ?) ORDER BY t.page_translation_id, "
                                     "l.position_on_page, l.link_id")
                          .arg(t("page_translations"), t("book_pages"), t("page_diagram_links"), t("book_diagrams")),
                      {book_id, book_id, task_name, answer_pattern})
                .fetchall();
        QMap<qint64, std::pair<QString, QString>> contents; // id -> (stored, new)
        QSet<int> pages;
        for (const book::Row &r : texts) {
            // A solution diagram takes the explanation, and any other type, a missing one
            // included, takes the question.
            const auto value = replacement_text(problem, book_options, r[1].toString().trimmed(),
                                                r[5].toString() == u"solution");
            if (!value) continue;
            const qint64 id = r[0].toLongLong();
            // A page that shows both the task and an answer gives two rows for the same text. The
            // second replacement has to start from the result of the first, because starting from
            // the stored content again would lose it.
            auto it = contents.find(id);
            if (it == contents.end()) it = contents.insert(id, {r[2].toString(), r[2].toString()});
            it->second = replace_diagram_markup_text(it->second, r[4].toInt(), *value);
            pages.insert(r[3].toInt());
        }
        for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
            if (it->second == it->first) continue;
            c.run(QStringLiteral("UPDATE %1 SET content = ? WHERE page_translation_id = ?").arg(t("page_translations")),
                  {it->second, it.key()});
        }
        out.updated_pages = pages.values();
        std::sort(out.updated_pages.begin(), out.updated_pages.end());
        out.replacement_problem_id = new_id;
        // From here on the id stands for the new problem, which is the one the closing log line
        // names.
        problem_id = new_id;
    }

    // Only a plain save can get here, since a replacement has already refused such options.
    if (!answer_slots.isEmpty() && !options) {
        logger().warning(QStringLiteral("[SAVE_BOOK_DB] The layout settings of Problem %1 are not a JSON object: "
                                        "its answer slots are not pinned")
                             .arg(n));
    } else if (!answer_slots.isEmpty() && !chosen) { // a replacement wrote the pin with the options
        // Every row of the book carries the same options; a row whose value would not change is left
        // alone, since each holds the whole book's options.
        const QString key = QString::number(problem_id);
        // For problem 17 with slots 1 and 2 this is {"17":[1,2]}. Merged with the || operator, it
        // replaces that one key and leaves the entries of the other problems alone.
        const QString pinned = compact(QJsonObject{{key, numbers(answer_slots)}});
        const QString slot_list = QString::fromUtf8(
            QJsonDocument(numbers(answer_slots)).toJson(QJsonDocument::Compact));
        // The guard reads two keys of each row; a merge of every row's whole options to compare
        // them costs a second for a big book.
        const QString base = QStringLiteral("(CASE WHEN jsonb_typeof(layout_options) = 'object' THEN layout_options "
                                            "ELSE (SELECT fallback FROM f) END)");
        book::problem_book::use_fast_toast_compression(c);
        // The bound values follow the order of the question marks: fallback, pin, book, then the
        // key and list of the guard. A missing selection map is created as {} before the merge,
        // because merging into NULL would give NULL. In the guard, IS DISTINCT FROM makes an
        // absent key count as a difference, so such rows are written too.
        c.run(
            QStringLiteral("WITH f AS (SELECT ?::jsonb AS fallback) UPDATE %1 SET layout_options = "
                           "jsonb_set(jsonb_set(%2, '{selected_solution_variations}', CASE WHEN "
                           "jsonb_typeof(%2->'selected_solution_variations') = 'object' THEN "
                           "%2->'selected_solution_variations' ELSE '{}'::jsonb END || ?::jsonb), "
                           "'{solution_policy}', '\"selected\"'::jsonb) WHERE book_id = ? AND "
                           "(jsonb_typeof(layout_options) IS DISTINCT FROM 'object' OR "
                           "jsonb_typeof(layout_options->'selected_solution_variations') IS DISTINCT FROM 'object' OR "
                           "layout_options->'selected_solution_variations'->? IS DISTINCT FROM ?::jsonb OR "
                           "layout_options->>'solution_policy' IS DISTINCT FROM 'selected')")
                .arg(links, base),
            {compact(*options), pinned, book_id, key, slot_list});
    }
    // clock_timestamp() gives the actual time of this statement, whereas now() would give the
    // start of the transaction.
    c.run(QStringLiteral("UPDATE %1 SET updated_at = clock_timestamp() WHERE book_id = ?").arg(t("books")), {book_id});
    logger().info(QStringLiteral("[SAVE_BOOK_DB] Problem %1 family synced (problem #%2, %3 answer slot(s))")
                      .arg(n)
                      .arg(problem_id)
                      .arg(answer_slots.size()));
    return out;
}

} // namespace eklo::problems::input_window
