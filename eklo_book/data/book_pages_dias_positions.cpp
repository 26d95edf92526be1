/*
 * Brings an older slot table up to date by adding the position column if absent and giving each
 * unnumbered slot the next free number on its page.
 */
#include "eklo_book/data/book_pages_dias_positions.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/transaction.h"

#include <QHash>
#include <QPair>

namespace eklo::book {

int ensure_book_pages_dias_positions(const ConnectionPtr &connection) {
    const QString table = resolve_table_name(connection, "Book_Pages_Dias");
    if (table.isEmpty()) return 0;
    int numbered = 0;
    {
        Transaction transaction(*connection);
        if (!table_columns(connection, table).contains("N_Position", Qt::CaseInsensitive))
            connection->run("ALTER TABLE " + table + " ADD COLUMN N_Position INTEGER");
        // A page without numbered slots has a NULL maximum, which toInt reads as 0, so its
        // numbering starts at 1.
        QHash<QPair<qint64, qint64>, int> highest;
        for (const auto &row :
             connection->run("SELECT Book_ID, N_Page, max(N_Position) FROM " + table + " GROUP BY Book_ID, N_Page")
                 .rows)
            highest.insert({row[0].toLongLong(), row[1].toLongLong()}, row[2].toInt());
        const auto open = connection->run("SELECT Page_Dia_ID, Book_ID, N_Page FROM " + table +
                                          " WHERE N_Position IS NULL ORDER BY Book_ID, N_Page, Page_Dia_ID");
        for (const auto &row : open.rows) {
            // A reference, so the count carries over to the page's next slot: after a highest of
            // 2, two open slots get 3 and 4.
            int &last = highest[{row[1].toLongLong(), row[2].toLongLong()}];
            connection->run("UPDATE " + table + " SET N_Position = ? WHERE Page_Dia_ID = ?", {++last, row[0]});
            ++numbered;
        }
    }
    return numbered;
}

} // namespace eklo::book
