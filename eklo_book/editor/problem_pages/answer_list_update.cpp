/*
 * Changes the answers shown on the pages of a problem book. One path edits a slot:
 * read_answer_slot finds it, and store_answer_area saves its variation and board window. The other
 * adds an answer: insert_anchor picks the answer to insert after from those of read_page_answers,
 * plan_answer_insert gathers the data for the choice, and store_answer_insert saves it if the book
 * still matches the plan. Both store functions take the book's lock inside a transaction before
 * they read, and stamp the book before they commit.
 */
#include "eklo_book/editor/problem_pages/answer_list_update.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/problem_pages/book_link_options.h"
#include "eklo_book/editor/problem_pages/page_slot_rows.h"
#include "eklo_book/problem_book/problem_book_plan.h"
#include "eklo_book/problem_book/problem_book_rebuild.h"
#include "eklo_book/problem_book/problem_book_storage.h"
#include "eklo_core/errors.h"
#include "eklo_shared/sgf/variation_paths.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <map>

namespace eklo::book::problem_pages {

namespace {

// A schema name cannot be a bound parameter, so it goes into the statement text after
// check_schema_name. Values always stay as "?" parameters.
QString sql(QString statement, const QString &schema) {
    return statement.replace(QStringLiteral("{b}"), check_schema_name(schema));
}

// NULL and text that is no number both give nullopt, so a stored 0 remains distinct from a missing
// value.
std::optional<int> optional_int(const QVariant &v) {
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The lock lasts until the transaction ends and has no unlock call, so a Transaction must be open
// before this runs. Writers of the same book wait here for one another; other books are not held
// up.
void lock_book(Connection &conn, qint64 book_id) {
    conn.run(QStringLiteral("SELECT pg_advisory_xact_lock(?, ?)"),
             {problem_book::PROBLEM_BOOK_LOCK_NAMESPACE, QVariant::fromValue<qint64>(book_id)});
}

// In PostgreSQL clock_timestamp() is the time of the call, whereas now() would give the start of
// the transaction, which can lie well before it if the lock had to be waited for.
void stamp_book(Connection &conn, const QString &schema, qint64 book_id) {
    conn.run(sql(QStringLiteral("UPDATE {b}.books SET updated_at = clock_timestamp() WHERE book_id = ?"), schema),
             {book_id});
}

QJsonArray json_list(const QList<int> &list) {
    QJsonArray array;
    for (int v : list) array.append(v);
    return array;
}

// Keeps the area under the name used by the choice. The board_part column takes the converted form
// from db_board_part_for_area, so the two values are not interchangeable.
QJsonObject window_json(const AnswerArea &choice) {
    return {{QStringLiteral("area"), choice.area},
            {QStringLiteral("width"), choice.width},
            {QStringLiteral("height"), choice.height}};
}

// The problem's answer links (diagrams of type "solution" named for it), by page, position, link.
QList<QVariantList> problem_answer_rows(Connection &conn, const QString &schema, qint64 book_id, int sequence) {
    // The problem's number is part of the diagram name and not a column, so the query fetches all
    // solution links of the book and the loop filters them. A name without a number matches no
    // problem. The order matters: callers treat row i as entry i of the answer list.
    QList<QVariantList> rows;
    for (const QVariantList &row :
         conn.run(sql(QStringLiteral("SELECT l.link_id, l.n_var, d.dia_name FROM {b}.page_diagram_links l "
                                     "JOIN {b}.book_pages p ON p.page_id = l.page_id "
                                     "JOIN {b}.book_diagrams d ON d.diagram_id = l.diagram_id "
                                     "WHERE p.book_id = ? AND d.diagram_type = 'solution' "
                                     "ORDER BY p.page_number, l.position_on_page, l.link_id"),
                      schema),
                  {book_id})
             .rows)
        if (sequence_number_of_card_name(row.value(2).toString()) == sequence) rows << row;
    return rows;
}

// A saved list wins. An empty one counts as not saved, and the list is then derived from
// solution_paths; a problem that is not among `problems` gives an empty list.
QList<int> answer_list_of(const std::vector<problem_book::ProblemSnapshot> &problems,
                          const problem_book::ProblemBookOptions &options, qint64 problem_id) {
    QList<int> list = options.selected_solution_variations.value(QString::number(problem_id));
    if (!list.isEmpty()) return list;
    for (const problem_book::ProblemSnapshot &problem : problems)
        if (problem.problem_id == problem_id)
            for (const problem_book::SolutionSlot &slot : problem_book::solution_paths(problem, options))
                list << slot.variation_number;
    return list;
}

} // namespace

std::optional<AnswerSlot> read_answer_slot(Connection &conn, const QString &schema, qint64 book_id, int page,
                                           std::optional<int> position, std::optional<qint64> dia_id,
                                           std::optional<int> n_var) {
    QString where;
    QVariantList params{book_id, page};
    // The position is the more exact address and wins over the diagram, which is ignored if both
    // are given. With neither, the first slot with a variation on the page is taken.
    if (position) {
        where += QStringLiteral(" AND l.position_on_page = ?");
        params << *position;
    } else if (dia_id) {
        where += QStringLiteral(" AND l.diagram_id = ?");
        params << *dia_id;
    }
    // Narrows either search, which helps when one diagram stands on the page with several
    // variations.
    if (n_var) {
        where += QStringLiteral(" AND l.n_var = ?");
        params << *n_var;
    }
    const QList<QVariantList> rows =
        conn.run(sql(QStringLiteral("SELECT l.link_id, l.n_var, d.diagram_id, d.sgf, d.board_part, d.w, d.h, "
                                    "d.dia_name, l.x0, l.y0, l.x1, l.y1, l.position_on_page "
                                    "FROM {b}.page_diagram_links l JOIN {b}.book_pages p ON p.page_id = l.page_id "
                                    "JOIN {b}.book_diagrams d ON d.diagram_id = l.diagram_id "
                                    "WHERE p.book_id = ? AND p.page_number = ? AND l.n_var > 0") +
                         where + QStringLiteral(" ORDER BY l.position_on_page, l.link_id LIMIT 1"),
                     schema),
                 params)
            .rows;
    if (rows.isEmpty()) return std::nullopt;
    const QVariantList &r = rows.first();
    AnswerSlot slot;
    slot.link_id = r.value(0).toLongLong();
    slot.n_var = r.value(1).toInt();
    slot.diagram_id = r.value(2).toLongLong();
    slot.sgf = r.value(3).toString();
    // An empty string counts like NULL, so the field stays unset in both cases.
    if (!r.value(4).isNull() && !r.value(4).toString().isEmpty()) slot.board_part = r.value(4).toString();
    slot.w = optional_int(r.value(5));
    slot.h = optional_int(r.value(6));
    slot.dia_name = r.value(7).toString();
    slot.rect = {r.value(8).toDouble(), r.value(9).toDouble(), r.value(10).toDouble(), r.value(11).toDouble()};
    slot.position = r.value(12).toInt();
    return slot;
}

std::optional<StoredAnswerArea> store_answer_area(Connection &conn, const QString &schema, qint64 book_id, int page,
                                                  int position, const AnswerArea &choice,
                                                  const ConfirmVariationChange &confirm) {
    Transaction transaction(conn);
    // Taken before the slot is read, so that the old variation shown to the user and the lists
    // rebuilt below cannot be changed by another holder of this lock.
    lock_book(conn, book_id);
    // FOR UPDATE OF l, d locks the link and diagram rows that are updated below, but not the page
    // row.
    const QList<QVariantList> rows =
        conn.run(sql(QStringLiteral("SELECT l.link_id, l.n_var, d.dia_name, d.diagram_id "
                                    "FROM {b}.page_diagram_links l JOIN {b}.book_pages p ON p.page_id = l.page_id "
                                    "JOIN {b}.book_diagrams d ON d.diagram_id = l.diagram_id "
                                    "WHERE p.book_id = ? AND p.page_number = ? AND l.position_on_page = ? "
                                    "AND l.n_var > 0 ORDER BY l.link_id LIMIT 1 FOR UPDATE OF l, d"),
                     schema),
                 {book_id, page, position})
            .rows;
    if (rows.isEmpty())
        throw core::ValueError(QStringLiteral("Answer slot %1-%2 no longer exists. Refresh the page and try again.")
                                   .arg(page)
                                   .arg(position));
    const qint64 link_id = rows[0].value(0).toLongLong();
    const StoredAnswerArea stored{rows[0].value(1).toInt(), choice.variation};
    const QString name = rows[0].value(2).toString();
    const qint64 diagram_id = rows[0].value(3).toLongLong();
    // The question is asked only if the variation really changes and a callback was given. The
    // transaction and its locks stay open until it returns. A refusal writes nothing and returns
    // nullopt, while a vanished slot is an error.
    if (stored.changed() && confirm && !confirm(stored.old_variation, stored.new_variation)) {
        transaction.rollback();
        return std::nullopt;
    }
    conn.run(sql(QStringLiteral("UPDATE {b}.page_diagram_links SET n_var = ? WHERE link_id = ?"), schema),
             {choice.variation, link_id});
    // The window belongs to the diagram and not to the link, so other links to the same diagram
    // get it too.
    conn.run(
        sql(QStringLiteral("UPDATE {b}.book_diagrams SET board_part = ?, w = ?, h = ? WHERE diagram_id = ?"), schema),
        {problem_book::db_board_part_for_area(choice.area), choice.width, choice.height, diagram_id});

    // Without a problem number in the name, or without a linked problem of that number, the two
    // rows above are still saved and the book options stay as they are.
    if (const std::optional<int> sequence = sequence_number_of_card_name(name)) {
        const QList<QVariantList> problem =
            conn.run(sql(QStringLiteral("SELECT problem_id FROM {b}.book_problem_links WHERE book_id = ? AND "
                                        "sequence_number = ? ORDER BY problem_id LIMIT 1"),
                         schema),
                     {book_id, *sequence})
                .rows;
        if (!problem.isEmpty()) {
            const qint64 problem_id = problem[0].value(0).toLongLong();
            QList<int> list;
            // Read after the update in the same transaction, so the new variation is already
            // included: links with 1, 2, 3 whose second slot was set to 5 give [1, 5, 3]. A link
            // with variation 0 is entered as 1.
            for (const QVariantList &row : problem_answer_rows(conn, schema, book_id, *sequence))
                list << std::max(1, row.value(1).toInt());
            // The window is filed under problem and variation: problem 12 with variation 5 has the
            // key "12:5". The options have to agree with the rows, because answer_list_of prefers
            // the saved list.
            merge_book_link_options(
                conn, schema, book_id,
                {{QStringLiteral("selected_solution_variations"), QString::number(problem_id), json_list(list)},
                 {QStringLiteral("solution_viewport_overrides"),
                  QStringLiteral("%1:%2").arg(problem_id).arg(choice.variation), window_json(choice)}});
        }
    }
    stamp_book(conn, schema, book_id);
    transaction.commit();
    return stored;
}

// Selects by the diagram type "solution", unlike read_answer_slot, which asks for a variation
// above 0.
QList<PageAnswer> read_page_answers(Connection &conn, const QString &schema, qint64 book_id, int page) {
    QList<PageAnswer> answers;
    for (const QVariantList &row :
         conn.run(sql(QStringLiteral("SELECT l.link_id, l.n_var, d.diagram_id, d.dia_name, l.position_on_page "
                                     "FROM {b}.page_diagram_links l JOIN {b}.book_pages p ON p.page_id = l.page_id "
                                     "JOIN {b}.book_diagrams d ON d.diagram_id = l.diagram_id "
                                     "WHERE p.book_id = ? AND p.page_number = ? AND d.diagram_type = 'solution' "
                                     "ORDER BY l.position_on_page, l.link_id"),
                      schema),
                  {book_id, page})
             .rows)
        answers << PageAnswer{row.value(0).toLongLong(), row.value(1).toInt(), row.value(2).toLongLong(),
                              row.value(3).toString(), row.value(4).toInt()};
    return answers;
}

// Returns an index into `answers`, not a position on the page. nullopt means that the choice is
// ambiguous or the page has no answers.
std::optional<qsizetype> insert_anchor(const QList<PageAnswer> &answers, int capacity, std::optional<qint64> dia_id,
                                       std::optional<int> n_var) {
    QList<int> used;
    for (const PageAnswer &answer : answers) used << answer.position;
    QList<int> free;
    for (int position = 1; position <= capacity; ++position)
        if (!used.contains(position)) free << position;
    // A single gap decides the place before the clicked answer does: with capacity 4 and positions
    // 1, 2 and 4 in use, 3 is free and the answer at 2 is the anchor. If the gap is at 1, nothing
    // stands before it and the next rules apply.
    if (free.size() == 1 && free.first() > 1) {
        std::optional<qsizetype> below;
        // Looks for the highest position below the gap without relying on the order of the list;
        // with equal positions the later entry wins.
        for (qsizetype i = 0; i < answers.size(); ++i)
            if (answers[i].position < free.first() && (!below || answers[i].position >= answers[*below].position))
                below = i;
        if (below) return below;
    }
    if (dia_id || n_var) {
        QList<qsizetype> matching;
        for (qsizetype i = 0; i < answers.size(); ++i)
            if ((!dia_id || answers[i].diagram_id == *dia_id) && (!n_var || answers[i].n_var == *n_var)) matching << i;
        // Several matches, such as one diagram shown twice with the same variation, decide nothing
        // and fall through to the last rule.
        if (matching.size() == 1) return matching.first();
    }
    if (answers.size() == 1) return 0;
    return std::nullopt;
}

AnswerInsertPlan plan_answer_insert(Connection &conn, const QString &schema, qint64 book_id,
                                    const std::vector<problem_book::ProblemSnapshot> &problems,
                                    const problem_book::ProblemBookOptions &options, const PageAnswer &current,
                                    std::optional<int> initial_n_var) {
    const std::optional<int> sequence = sequence_number_of_card_name(current.dia_name);
    if (!sequence) throw core::ValueError(QStringLiteral("Could not identify the problem for the selected answer."));
    // Problems are numbered without gaps from start_number, so the number gives the index: with a
    // start of 101, problem 103 is at index 2. A number outside the list is refused before it is
    // used as an index.
    const qsizetype index = qsizetype(*sequence) - options.start_number;
    if (index < 0 || index >= qsizetype(problems.size()))
        throw core::ValueError(QStringLiteral("Problem %1 is not linked to this book.").arg(*sequence));
    const problem_book::ProblemSnapshot &problem = problems[size_t(index)];
    AnswerInsertPlan plan;
    plan.problem_id = problem.problem_id;
    plan.sequence = *sequence;
    plan.sgf = problem.canonical_sgf;
    plan.answers = answer_list_of(problems, options, problem.problem_id);
    // Link i is expected to show answers[i], so the place of the current link is also its place in
    // the answer list.
    for (const QVariantList &row : problem_answer_rows(conn, schema, book_id, *sequence))
        plan.answer_links << row.value(0).toLongLong();
    const qsizetype after = plan.answer_links.indexOf(current.link_id);
    if (after < 0) throw core::ValueError(QStringLiteral("The selected answer is no longer in the generated layout."));
    // There can be more links than list entries, for instance when the list was changed after the
    // pages were laid out. answers[after] below would then read past the end.
    if (after >= plan.answers.size())
        throw core::ValueError(QStringLiteral("The selected answer slot does not match the saved answer list."));
    plan.after_index = int(after);
    // At least 1, even if no variation is found, because std::clamp needs a lower bound that is
    // not above the upper one.
    plan.variation_count = std::max<int>(1, int(shared::enumerate_variation_paths(plan.sgf, 51).size()));
    // Suggests the variation after the current one: after 3 of 5 it is 4, and after 5 of 5 the 6
    // is cut back to 5.
    plan.initial_variation = std::clamp(initial_n_var.value_or(plan.answers[after] + 1), 1, plan.variation_count);
    // The settings are looked up for one variation, so initial_variation has to be fixed first.
    plan.initial_settings = options.diagram_settings(QStringLiteral("solutions"), plan.problem_id,
                                                     plan.initial_variation);
    plan.answer_placement = options.answer_placement;
    return plan;
}

QList<int> store_answer_insert(Connection &conn, const QString &schema, qint64 book_id, const AnswerInsertPlan &plan,
                               const AnswerArea &choice) {
    Transaction transaction(conn);
    lock_book(conn, book_id);
    // Loaded again under the lock, because the plan was made earlier, without this lock, while the
    // user was still choosing.
    const auto [problems, options] = problem_book::load_problem_book_definition(conn, book_id, schema);
    QList<qint64> links;
    for (const QVariantList &row : problem_answer_rows(conn, schema, book_id, plan.sequence))
        links << row.value(0).toLongLong();
    // Both parts are compared: the list can change while the links stay, and the links can change
    // while the list stays. Either would make after_index point to a different answer.
    if (answer_list_of(problems, options, plan.problem_id) != plan.answers || links != plan.answer_links)
        throw core::ValueError(QStringLiteral("The answer list changed meanwhile. Try again."));
    const QList<int> list = problem_book::insert_solution_slot(plan.answers, plan.after_index, choice.variation);
    const QString problem = QString::number(plan.problem_id);
    // Only options are written; no link or diagram row changes here. The new list is stored as the
    // selected and as the pending one, but the window goes under the pending key alone, whereas
    // store_answer_area writes to the key without "pending".
    merge_book_link_options(
        conn, schema, book_id,
        {{QStringLiteral("selected_solution_variations"), problem, json_list(list)},
         {QStringLiteral("pending_selected_solution_variations"), problem, json_list(list)},
         {QStringLiteral("pending_solution_viewport_overrides"),
          QStringLiteral("%1:%2").arg(plan.problem_id).arg(choice.variation), window_json(choice)}});
    stamp_book(conn, schema, book_id);
    // Errors thrown above leave before this line, so the options and the stamp are committed
    // together or not at all.
    transaction.commit();
    return list;
}

} // namespace eklo::book::problem_pages
