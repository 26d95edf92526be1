/*
 * Reads a book's slots with their diagrams into plain rows, offers helpers that key, filter and
 * page through those rows without the database, and changes the variant of one slot. A row held by
 * a caller can be out of date by the time it is used, so the change looks the slot up again under
 * the book's lock and compares diagram ids before it writes. The same lock function serves
 * save_book_diagram_multiple.
 */
#include "eklo_problems/input_window/book_slot_list.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/row.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_core/errors.h"
#include "eklo_problems/input_window/book_slot_rules.h"
#include "eklo_problems/input_window/db_adapter.h"

#include <QRegularExpression>

#include <algorithm>

namespace eklo::problems::input_window {

// The inner joins drop links without a diagram record. A null variant reads as 0 and a null name
// as empty text, and the sort uses the same 0.
QList<BookSlotRow> read_book_slot_rows(const book::ConnectionPtr &c, qint64 book_id, const QString &schema) {
    const QString pg_schema = c->is_postgresql() ? books_schema_of(schema) : QString();
    const book::BookTables t = book::book_tables(c, pg_schema);
    // Remembered so that the commit after the read ends only a transaction this read started; one
    // the caller had open is left to the caller.
    const bool had_transaction = c->in_transaction();
    const QList<book::Row> rows =
        c->execute("SELECT p.page_number, l.position_on_page, COALESCE(l.n_var, 0), d.diagram_id, "
                   "COALESCE(d.dia_name, '') FROM " +
                       t.pages + " p JOIN " + t.links + " l ON l.page_id = p.page_id JOIN " + t.diagrams +
                       " d ON d.diagram_id = l.diagram_id WHERE p.book_id = ? "
                       "ORDER BY p.page_number, l.position_on_page, COALESCE(l.n_var, 0), d.diagram_id",
                   {book_id})
            .fetchall();
    if (c->is_postgresql() && !had_transaction && c->in_transaction()) c->commit();
    QList<BookSlotRow> out;
    out.reserve(rows.size());
    for (const book::Row &r : rows) {
        // The values follow both the SELECT's column order and the member order of BookSlotRow, so
        // the three change together.
        out.push_back({r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toLongLong(), r[4].toString()});
    }
    return out;
}

// The name is not part of the key, so renaming a diagram leaves its row's key as it was.
QString slot_row_key(const BookSlotRow &row) {
    return QStringLiteral("%1:%2:%3:%4").arg(row.page).arg(row.position).arg(row.variant).arg(row.diagram_id);
}

bool is_markup_placeholder_name(const QString &name) {
    static const QRegularExpression form(QStringLiteral(R"(^Markup\s+p\d+\s*#\d+$)"));
    return form.match(name).hasMatch();
}

QList<int> filter_slot_rows(const QList<BookSlotRow> &rows, const QString &page_filter,
                            const QString &position_filter) {
    const QString page = page_filter.trimmed();
    const QString position = position_filter.trimmed();
    QList<int> shown;
    for (int i = 0; i < rows.size(); ++i) {
        // Compared as text, so "1" does not show page 12 and "03" does not show page 3.
        if (!page.isEmpty() && QString::number(rows[i].page) != page) continue;
        if (!position.isEmpty() && QString::number(rows[i].position) != position) continue;
        shown << i;
    }
    return shown;
}

QString step_page_filter(const QString &page_filter, int delta, int highest_page) {
    // At least 1, because std::clamp needs its lower bound not to exceed its upper one, even for a
    // book with no pages.
    const int top = std::max(1, highest_page);
    bool ok = false;
    int page = page_filter.trimmed().toInt(&ok);
    // With 40 pages and an empty filter, +1 gives 2 and -1 gives 39.
    if (!ok) page = delta > 0 ? 1 : top;
    return QString::number(std::clamp(page + delta, 1, top));
}

void lock_problem_book(book::Connection &connection, qint64 book_id) {
    if (!connection.is_postgresql()) return;
    // The two-key form takes 32-bit keys, hence the cast. The lock ends with the transaction, so
    // callers open one first.
    connection.run(QStringLiteral("SELECT pg_advisory_xact_lock(?, ?)"),
                   {QVariant(book::problem_book::PROBLEM_BOOK_LOCK_NAMESPACE), QVariant(static_cast<int>(book_id))});
}

void set_book_slot_variation(const book::ConnectionPtr &connection, const QString &schema, qint64 book_id, int page,
                             int position, qint64 diagram_id, int variation) {
    DatabaseAdapter db(connection, schema);
    if (!db.repository) throw core::RuntimeError("Repository not initialized. Database schema not supported.");
    db.repository->set_commit_writes(false);
    book::Transaction transaction(*connection, book::TransactionLock::Immediate);
    lock_problem_book(*connection, book_id);
    const auto link = db.get_existing_link_for_slot(book_id, page, position);
    // A link without a diagram counts as id 0 and so differs from a real diagram id.
    if (!link || link->diagram_id.value_or(0) != diagram_id) {
        throw core::RuntimeError("This frame changed. Reopen the diagram list.");
    }
    const auto diagram = db.get_diagram(diagram_id);
    if (!diagram) throw core::RuntimeError("SGF is missing.");
    // Checks against the stored SGF and throws before the link is touched.
    validate_sgf_variation(diagram->sgf, variation);
    if (!db.replace_existing_link_diagram(book_id, page, diagram_id, position, variation)) {
        throw core::RuntimeError("The selected frame could not be updated.");
    }
    // Reached only when the checks passed and the link was written; each throw above leaves the
    // function without this call.
    transaction.commit();
}

} // namespace eklo::problems::input_window
