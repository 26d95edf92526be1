/*
 * Turns the links stored for one page of a generated problem book into the rows a card drawer
 * needs. The problem a link belongs to is not stored on the link: the sequence number is parsed
 * from the diagram's name and looked up among the book's problem links. Answers are first numbered
 * over the whole book, because a problem's answers may start on an earlier page, and the requested
 * page is read after that. The functions here only run SELECT statements and leave any transaction
 * handling to the caller.
 */
#include "eklo_book/editor/problem_pages/page_slot_rows.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/problem_book/problem_book_options.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace eklo::book::problem_pages {

namespace {

// PostgreSQL takes bound parameters for values but not for identifiers, so the schema name has to
// be put into the text. It passes through check_schema_name first; values such as the book id stay
// bound to "?".
QString sql(QString statement, const QString &schema) {
    return statement.replace(QStringLiteral("{b}"), check_schema_name(schema));
}

} // namespace

std::optional<int> sequence_number_of_card_name(const QString &name) {
    // Compiled once and reused. "Problem 7" and "Problem 7 - solution 1" both give 7, while
    // "Problem 7b" gives nothing; the dot option lets the text after "solution " contain line
    // breaks.
    static const QRegularExpression form(QStringLiteral("^Problem (\\d+)(?: - solution .*)?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = form.match(name);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    // The pattern accepts a run of digits of any length, so a number too large for int matches but
    // fails here and counts as no number.
    const int n = m.captured(1).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

bool is_generated_problem_book(Connection &conn, const QString &schema, qint64 book_id) {
    // to_regclass returns null for a table that does not exist, whereas selecting from it would
    // raise an error and abort an open transaction. A schema without the table therefore just
    // means "not generated".
    if (!conn.run(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"),
                  {check_schema_name(schema) + ".book_problem_links"})
             .rows.value(0)
             .value(0)
             .toBool())
        return false;
    return !conn.run(sql(QStringLiteral("SELECT 1 FROM {b}.book_problem_links WHERE book_id = ? LIMIT 1"), schema),
                     {book_id})
                .rows.isEmpty();
}

std::vector<SlotRow> read_page_slot_rows(Connection &conn, const QString &schema, qint64 book_id, int page_number,
                                         const std::optional<QList<int>> &positions) {
    // emplace does not overwrite, so if two problems share a sequence number the one with the
    // lower problem_id is used, following the ORDER BY.
    std::map<int, qint64> problem_of_sequence;
    for (const QVariantList &row :
         conn.run(sql(QStringLiteral("SELECT sequence_number, problem_id FROM {b}.book_problem_links WHERE book_id = ? "
                                     "ORDER BY sequence_number, problem_id"),
                      schema),
                  {book_id})
             .rows)
        problem_of_sequence.emplace(row.value(0).toInt(), row.value(1).toLongLong()); // the first row holds

    // The answers of the whole book in page, position and link order give each answer its ordinal.
    std::map<int, int> answers_seen; // sequence number -> answers counted so far
    // Ordinals come from the order in the book, not from the number in the name: answers named for
    // problems 7, 7, 8 in that order get 1, 2, 1.
    std::map<qint64, int> ordinal_of_link;
    for (const QVariantList &row :
         conn.run(sql(QStringLiteral("SELECT l.link_id, d.dia_name FROM {b}.page_diagram_links l "
                                     "JOIN {b}.book_pages p ON p.page_id = l.page_id "
                                     "JOIN {b}.book_diagrams d ON d.diagram_id = l.diagram_id "
                                     "WHERE p.book_id = ? AND d.diagram_type = 'solution' "
                                     "ORDER BY p.page_number, l.position_on_page, l.link_id"),
                      schema),
                  {book_id})
             .rows) {
        const std::optional<int> n = sequence_number_of_card_name(row.value(1).toString());
        if (n) ordinal_of_link[row.value(0).toLongLong()] = ++answers_seen[*n];
    }

    std::vector<SlotRow> rows;
    for (const QVariantList &row :
         conn.run(sql(QStringLiteral("SELECT l.link_id, l.position_on_page, l.n_var, d.sgf, d.dia_name, "
                                     "d.diagram_type, d.board_part FROM {b}.page_diagram_links l "
                                     "JOIN {b}.book_pages p ON p.page_id = l.page_id "
                                     "JOIN {b}.book_diagrams d ON d.diagram_id = l.diagram_id "
                                     "WHERE p.book_id = ? AND p.page_number = ? "
                                     "ORDER BY l.position_on_page, l.link_id"),
                      schema),
                  {book_id, page_number})
             .rows) {
        SlotRow slot;
        slot.position = row.value(1).toInt();
        // An empty list differs from no list: it lets no position through, while nullopt lets
        // every position through.
        if (positions && !positions->contains(slot.position)) continue;
        const std::optional<int> n = sequence_number_of_card_name(row.value(4).toString());
        if (!n) continue;
        const auto problem = problem_of_sequence.find(*n);
        if (problem == problem_of_sequence.end()) continue;
        slot.variation = row.value(2).isNull() ? 0 : row.value(2).toInt();
        slot.sgf = row.value(3).toString();
        const bool answer = row.value(5).toString() == QStringLiteral("solution");
        slot.section = answer ? QStringLiteral("solutions") : QStringLiteral("tasks");
        slot.area = problem_book::area_for_db_board_part(
            row.value(6).isNull() ? std::nullopt : std::optional(row.value(6).toString()));
        slot.problem_id = problem->second;
        slot.sequence_number = *n;
        // The numbering query joins the same tables and parses the same name, so an answer that
        // gets this far normally has its entry, counted from 1. A link absent from the map would
        // get 0, the value of a task.
        slot.answer_ordinal = answer ? ordinal_of_link[row.value(0).toLongLong()] : 0;
        rows.push_back(slot);
    }
    return rows;
}

} // namespace eklo::book::problem_pages
