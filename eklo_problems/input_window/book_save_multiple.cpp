/*
 * Saves one SGF into a list of book slots in three steps that depend on their order. All rows are
 * first checked for a link, then one diagram record is rewritten or created, and last the slots
 * are pointed at that record's id. Problems found in the first step stop the whole save, while a
 * problem in the last step costs only its own row. The outcome collected on the way is what
 * multiple_save_notice turns into text.
 */
#include "eklo_problems/input_window/book_save_multiple.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_problems/input_window/book_slot_list.h"
#include "eklo_problems/input_window/db_adapter.h"

namespace eklo::problems::input_window {

namespace {
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input_window");
    return l;
}
QString place(const MultipleSaveRow &row) {
    return QStringLiteral("стр.%1, поз.%2, вар.%3").arg(row.page).arg(row.position).arg(row.variant);
}
} // namespace

MultipleSaveOutcome save_book_diagram_multiple(const book::ConnectionPtr &connection, const QString &schema,
                                               qint64 book_id, const QList<MultipleSaveRow> &rows, const QString &sgf,
                                               std::optional<qint64> dia_id) {
    MultipleSaveOutcome out;
    // Leaves before the adapter is built, with dia_id 0; rows.front() further down relies on this
    // check.
    if (rows.isEmpty()) return out;
    DatabaseAdapter db(connection, schema);
    if (db.repository) db.repository->set_commit_writes(false);
    // Each write on its own, the book's problem-book lock first.
    const auto write = [&](const auto &work) {
        book::Transaction transaction(*connection, book::TransactionLock::Immediate);
        // The lock lasts as long as the surrounding transaction, so it is taken after the
        // transaction opens and before the work touches the book.
        lock_problem_book(*connection, book_id);
        return work();
    };
    QStringList missing;
    for (const MultipleSaveRow &row : rows) {
        // The lookup takes only page and position, so the row's variant is not compared here.
        if (db.get_existing_link_for_slot(book_id, row.page, row.position)) continue;
        QStringList known;
        for (int v : db.existing_variants_for_slot(book_id, row.page, row.position)) known << QString::number(v);
        // A row for page 3, position 1, variant 2 whose slot has variants 0 and 1 gives "стр.3,
        // поз.1, вар.2 (имеются варианты: 0, 1)". All such rows are gathered so that one error
        // names them together.
        missing << place(row) +
                       (known.isEmpty() ? QString() : QStringLiteral(" (имеются варианты: %1)").arg(known.join(", ")));
    }
    if (db.is_postgresql && connection->in_transaction()) connection->commit(); // the reads' own
    if (!missing.isEmpty())
        throw core::RuntimeError(QStringLiteral("Нет заранее размеченных ссылок для:\n") + missing.join(u'\n'));
    const MultipleSaveRow &first = rows.front();
    // An id whose record is gone counts as no id: a new record is made and out.dia_id differs from
    // the id passed in.
    if (dia_id && db.check_diagram_exists(*dia_id)) {
        write([&] {
            db.update_diagram(*dia_id, sgf, first.symmetry, first.board_width, first.board_height);
            return 0;
        });
        out.dia_id = *dia_id;
        out.updated = true;
    } else {
        if (db.is_postgresql && connection->in_transaction()) connection->commit();
        out.dia_id = write([&] {
            // The name carries the first row's page even when the rows span several pages.
            return db.create_diagram(book_id, QStringLiteral("Diagram_multi_%1").arg(first.page), sgf, first.symmetry,
                                     first.board_width, first.board_height);
        });
    }
    for (const MultipleSaveRow &row : rows) {
        // The try sits inside the loop, so a throwing row is logged and the next one still gets
        // its turn. Neither a throw nor a false result adds to done_places, which can therefore be
        // shorter than rows.
        try {
            const bool done = write([&] {
                return db.replace_existing_link_diagram(book_id, row.page, out.dia_id, row.position, row.variant);
            });
            if (done) out.done_places << place(row);
            else logger().warning(QStringLiteral("[SAVE_BOOK_DB] No link to re-point at %1").arg(place(row)));
        } catch (const std::exception &e) {
            logger().warning(
                QStringLiteral("[SAVE_BOOK_DB] %1 skipped: %2").arg(place(row), QString::fromUtf8(e.what())));
        }
    }
    return out;
}

QString multiple_save_notice(const MultipleSaveOutcome &outcome) {
    QStringList lines;
    for (const QString &p : outcome.done_places) lines << QStringLiteral("• ") + p;
    return QStringLiteral("Диаграмма %1 (Dia_ID %2). SGF сохранен в %3 позиций:\n\n%4")
        .arg(outcome.updated ? QStringLiteral("обновлена") : QStringLiteral("создана"))
        .arg(outcome.dia_id)
        .arg(outcome.done_places.size())
        .arg(lines.join(u'\n'));
}

} // namespace eklo::problems::input_window
