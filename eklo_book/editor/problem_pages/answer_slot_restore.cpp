/*
 * Puts one missing answer diagram back on a page of a generated book, working out everything about
 * it from the links still on that page and the saved options. The small pure helpers each derive
 * one fact from the page's links or the answer list, and restore_answer_slot feeds them with rows
 * read under the book's lock. The chosen position comes first, because the rectangle, the owning
 * problem and the slot index all depend on it. The new diagram, its page link, the answer list and
 * the book's timestamp are then written in a single transaction, so a refusal at any step leaves
 * the book as it was.
 */
#include "eklo_book/editor/problem_pages/answer_slot_restore.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/problem_pages/book_link_options.h"
#include "eklo_book/problem_book/problem_book_rebuild.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <map>

namespace eklo::book::problem_pages {

namespace {

// A schema name is an identifier and cannot be bound to a ? placeholder, so it goes into the text
// through check_schema_name. Values stay bound parameters.
QString sql(QString statement, const QString &schema) {
    return statement.replace(QStringLiteral("{b}"), check_schema_name(schema));
}

// NULL and text that is not a whole number both give none, which keeps a missing value distinct
// from a stored 0.
std::optional<int> optional_int(const QVariant &v) {
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

// Links outside 1 to capacity are ignored. With capacity 4 and links at 1 and 3 the result is 2
// and 4.
QList<int> free_positions(const std::vector<PageLink> &links, int capacity) {
    QList<int> free;
    for (int p = 1; p <= capacity; ++p) {
        bool used = false;
        for (const PageLink &l : links) used = used || l.position == p;
        if (!used) free << p;
    }
    return free;
}

double round_half_even(double value) { return std::nearbyint(value); } // the default mode rounds halves to even

// Needs position and columns of at least 1. With 2 columns, position 4 is row 1, column 1 (both
// from 0), so x0 and x1 can come from position 2 and y0 and y1 from position 3. The map iterates
// in ascending order, which makes the lowest used position of the column or row win.
std::optional<std::array<double, 4>> rect_from_page(const std::vector<PageLink> &links, int position, int columns) {
    std::map<int, std::array<double, 4>> by_position; // the later link of a position wins
    for (const PageLink &l : links) by_position[l.position] = l.rect;
    const int row = (position - 1) / columns, column = (position - 1) % columns;
    std::optional<std::array<double, 4>> in_column, in_row;
    for (const auto &[p, r] : by_position) {
        if (!in_column && (p - 1) % columns == column) in_column = r;
        if (!in_row && (p - 1) / columns == row) in_row = r;
    }
    if (!in_column || !in_row) return std::nullopt;
    return std::array<double, 4>{(*in_column)[0], (*in_row)[1], (*in_column)[2], (*in_row)[3]};
}

// With 3 answers per problem, position 5 gives start 4, so the links at 4 to 6 are searched. Links
// whose name does not match are passed over, and a group without a matching link gives none.
std::optional<int> owning_sequence_number(const std::vector<PageLink> &links, int position, int answers_per_problem) {
    static const QRegularExpression answer(QStringLiteral("^Problem\\s*(\\d+)\\s*-\\s*solution"),
                                           QRegularExpression::CaseInsensitiveOption);
    const int k = std::max(1, answers_per_problem);
    const int start = ((position - 1) / k) * k + 1;
    for (const PageLink &l : links) {
        if (l.position < start || l.position >= start + k) continue;
        const QRegularExpressionMatch m = answer.match(l.dia_name);
        if (m.hasMatch()) return m.captured(1).toInt();
    }
    return std::nullopt;
}

// The result points into `links` and is valid only while that vector is unchanged. For position 3
// with links at 2 and 4 it picks 2; of two links at the same position the earlier one stays.
const PageLink *nearest_link(const std::vector<PageLink> &links, int position) {
    const PageLink *best = nullptr;
    for (const PageLink &l : links) {
        if (!best) {
            best = &l;
            continue;
        }
        const int d = std::abs(l.position - position), best_d = std::abs(best->position - position);
        if (d < best_d || (d == best_d && l.position < best->position)) best = &l;
    }
    return best;
}

// The slot index counts from 0. With the list 3, 5, slot 1 shows variation 5, and slot 2, past the
// end, shows variation 3.
int slot_variation(const QList<int> &answers, int slot_index) {
    return slot_index < answers.size() ? answers[slot_index] : slot_index + 1;
}

// Works on its own copy, so the caller's list is untouched. The list 2 with slot 2 and variation 3
// becomes 2, 3, 3.
QList<int> answers_with_slot(QList<int> answers, int slot_index, int variation) {
    while (answers.size() <= slot_index) answers << variation;
    answers[slot_index] = variation;
    return answers;
}

std::optional<RestoredSlot> restore_answer_slot(Connection &conn, const QString &schema, qint64 book_id,
                                                int page_number, const ChoosePosition &choose) {
    if (!conn.is_postgresql())
        throw core::ValueError(QStringLiteral("Add Diagram is currently available for PostgreSQL Problem Books."));
    Transaction transaction(conn);
    // Taken before the first read, so writers using the same lock cannot change the layout between
    // the reads and the writes. PostgreSQL holds it until the transaction commits or rolls back.
    conn.run(QStringLiteral("SELECT pg_advisory_xact_lock(?, ?)"),
             {problem_book::PROBLEM_BOOK_LOCK_NAMESPACE, QVariant::fromValue<qint64>(book_id)});
    std::vector<PageLink> links;
    // The order matters to the helpers: the first matching name decides the owning problem, and
    // the last link of a position decides its rectangle.
    for (const QVariantList &row :
         conn.run(sql(QStringLiteral("SELECT l.position_on_page, l.n_var, l.x0, l.y0, l.x1, l.y1, d.dia_name, "
                                     "d.board_part, d.w, d.h FROM {b}.page_diagram_links l "
                                     "JOIN {b}.book_pages p ON p.page_id = l.page_id "
                                     "JOIN {b}.book_diagrams d ON d.diagram_id = l.diagram_id "
                                     "WHERE p.book_id = ? AND p.page_number = ? "
                                     "ORDER BY l.position_on_page, l.link_id"),
                      schema),
                  {book_id, page_number})
             .rows) {
        PageLink l;
        l.position = row.value(0).toInt();
        // A NULL variation becomes 0 and is then refused by the n_var check below.
        l.n_var = optional_int(row.value(1)).value_or(0);
        l.rect = {row.value(2).toDouble(), row.value(3).toDouble(), row.value(4).toDouble(), row.value(5).toDouble()};
        l.dia_name = row.value(6).toString();
        // An empty board part counts as missing, so the book's own area option can stand in for it
        // later.
        if (!row.value(7).isNull() && !row.value(7).toString().isEmpty()) l.board_part = row.value(7).toString();
        l.w = optional_int(row.value(8));
        l.h = optional_int(row.value(9));
        links.push_back(l);
    }
    if (links.empty())
        throw core::ValueError(QStringLiteral("This page has no Problem Book diagram layout to extend."));
    // One link without a positive variation refuses the whole page, since the slot arithmetic
    // below assumes that the page holds answers only.
    for (const PageLink &l : links)
        if (l.n_var <= 0)
            throw core::ValueError(
                QStringLiteral("For generated books, Add Diagram currently restores answer slots. Add "
                               "new problems to the saved draft/list instead."));

    // Loaded after the lock, because the answer list in these options is extended and written back
    // below; a copy read earlier could undo another change.
    const auto [problems, options] = problem_book::load_problem_book_definition(conn, book_id, schema);
    (void)problems;
    const auto [rows, columns] = options.grid_for(QStringLiteral("solutions"));
    const int capacity = rows * columns;
    const QList<int> free = free_positions(links, capacity);
    if (free.isEmpty())
        throw core::ValueError(
            QStringLiteral("The current %1 x %2 page layout has no free slots.").arg(rows).arg(columns));
    int position = free.first();
    // A single free position is used without asking. Otherwise the callback runs with the
    // transaction open and the lock held, so other holders of this lock wait for the user's
    // choice.
    if (free.size() > 1) {
        const std::optional<int> chosen = choose(free, capacity);
        if (!chosen) {
            // Nothing has been written yet; the rollback ends the transaction and with it the
            // lock.
            transaction.rollback();
            return std::nullopt;
        }
        position = *chosen;
        // `free` holds only unused positions from 1 to capacity, so this also refuses a number
        // outside the grid.
        if (!free.contains(position))
            throw core::ValueError(QStringLiteral("Position %1 is already occupied.").arg(position));
    }

    std::optional<std::array<double, 4>> rect = rect_from_page(links, position, columns);
    if (!rect) {
        // When the page has no used position in the same row or column, the rectangle comes from
        // the same position on the nearest other page with an answer there. For page 10, pages 8
        // and 12 are equally near and page 8 wins.
        const QList<QVariantList> other =
            conn.run(sql(QStringLiteral("SELECT l.x0, l.y0, l.x1, l.y1 FROM {b}.page_diagram_links l "
                                        "JOIN {b}.book_pages p ON p.page_id = l.page_id "
                                        "WHERE p.book_id = ? AND p.page_number <> ? AND l.position_on_page = ? "
                                        "AND l.n_var > 0 ORDER BY abs(p.page_number - ?), p.page_number, l.link_id "
                                        "LIMIT 1"),
                         schema),
                     {book_id, page_number, position, page_number})
                .rows;
        if (other.isEmpty())
            throw core::ValueError(QStringLiteral("Could not determine the standard rectangle for this slot."));
        rect = std::array<double, 4>{other[0].value(0).toDouble(), other[0].value(1).toDouble(),
                                     other[0].value(2).toDouble(), other[0].value(3).toDouble()};
    }
    // Applies to both sources, so the stored corners are whole numbers either way.
    for (double &v : *rect) v = round_half_even(v);

    // A setting of 0 or less counts as 1, which keeps the group arithmetic from dividing by zero.
    const int k = std::max(1, options.fixed_solutions);
    const std::optional<int> sequence = owning_sequence_number(links, position, k);
    if (!sequence)
        throw core::ValueError(QStringLiteral("Could not identify the problem belonging to this answer slot."));
    const QList<QVariantList> problem_rows =
        conn.run(sql(QStringLiteral("SELECT problem_id FROM {b}.book_problem_links WHERE book_id = ? AND "
                                    "sequence_number = ? ORDER BY problem_id LIMIT 1"),
                     schema),
                 {book_id, *sequence})
            .rows;
    if (problem_rows.isEmpty())
        throw core::ValueError(QStringLiteral("Problem %1 is not linked to this generated book.").arg(*sequence));
    const qint64 problem_id = problem_rows[0].value(0).toLongLong();

    const QList<int> answers = options.selected_solution_variations.value(QString::number(problem_id));
    // The index inside the problem's group, from 0: with k 3, position 5 belongs to the group
    // starting at 4 and gives index 1.
    const int slot_index = position - (((position - 1) / k) * k + 1);
    const int variation = slot_variation(answers, slot_index);

    // The task diagram is found by its exact name, such as "Problem 7". Its SGF and symmetry are
    // copied to the new answer diagram.
    const QList<QVariantList> task =
        conn.run(sql(QStringLiteral("SELECT sgf, base_language, symmetry FROM {b}.book_diagrams WHERE book_id = ? "
                                    "AND diagram_type = 'problem' AND dia_name = ? ORDER BY diagram_id LIMIT 1"),
                     schema),
                 {book_id, QStringLiteral("Problem %1").arg(*sequence)})
            .rows;
    if (task.isEmpty())
        throw core::ValueError(QStringLiteral("The task diagram for Problem %1 is missing.").arg(*sequence));

    // Never null here, as a page without links was refused above. Board part, width and height
    // each fall back to the book's options on their own.
    const PageLink *near = nearest_link(links, position);
    const QString board_part = near->board_part.value_or(
        problem_book::db_board_part_for_area(options.solution_diagram_area));
    const int w = near->w.value_or(options.solution_diagram_width);
    const int h = near->h.value_or(options.solution_diagram_height);
    const QString language = task[0].value(1).isNull() || task[0].value(1).toString().isEmpty()
                                 ? options.language
                                 : task[0].value(1).toString();
    // The name must keep the "Problem <n> - solution" form, since owning_sequence_number reads the
    // problem's number back from it. The diagram is inserted before the link because the link
    // needs the returned id.
    const qint64 diagram_id =
        conn.run(sql(QStringLiteral("INSERT INTO {b}.book_diagrams (book_id, sgf, base_language, dia_name, board_part, "
                                    "symmetry, w, h, diagram_type) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'solution') "
                                    "RETURNING diagram_id"),
                     schema),
                 {book_id, task[0].value(0), language,
                  QStringLiteral("Problem %1 - solution %2").arg(*sequence).arg(variation), board_part,
                  task[0].value(2), w, h})
            .rows.value(0)
            .value(0)
            .toLongLong();
    const QList<QVariantList> page =
        conn.run(sql(QStringLiteral("SELECT page_id FROM {b}.book_pages WHERE book_id = ? AND page_number = ? "
                                    "ORDER BY page_id LIMIT 1"),
                     schema),
                 {book_id, page_number})
            .rows;
    conn.run(sql(QStringLiteral("INSERT INTO {b}.page_diagram_links (page_id, diagram_id, position_on_page, n_var, "
                                "x0, y0, x1, y1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 schema),
             {page.value(0).value(0), diagram_id, position, variation, (*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]});

    // The list is saved along with the link, so the variation stored at this slot index matches
    // the n_var just written to the page.
    QJsonArray list;
    for (const int v : answers_with_slot(answers, slot_index, variation)) list.append(v);
    merge_book_link_options(conn, schema, book_id,
                            {{QStringLiteral("selected_solution_variations"), QString::number(problem_id), list}});
    // clock_timestamp() gives the actual time, whereas now() would give the transaction's start,
    // which may lie well before a wait for the lock or for the user.
    conn.run(sql(QStringLiteral("UPDATE {b}.books SET updated_at = clock_timestamp() WHERE book_id = ?"), schema),
             {book_id});
    transaction.commit();
    return RestoredSlot{diagram_id, page_number, position, variation};
}

} // namespace eklo::book::problem_pages
