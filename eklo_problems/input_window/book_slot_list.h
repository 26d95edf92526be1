#pragma once
// The slots of one book that show a diagram, as the open dialog lists them, and the change of one
// slot's variant.
#include "eklo_book/db/connection.h"

#include <QList>
#include <QString>

namespace eklo::problems::input_window {

struct BookSlotRow {
    int page = 0;
    int position = 0;
    int variant = 0;
    qint64 diagram_id = 0;
    QString name;
    bool operator==(const BookSlotRow &) const = default;
};

// Every link of the book with a diagram, ordered by page, position, variant and diagram id.
QList<BookSlotRow> read_book_slot_rows(const book::ConnectionPtr &connection, qint64 book_id,
                                       const QString &schema = {});
// "page:position:variant:diagram" (12:3:0:47), the remembered row of a book.
QString slot_row_key(const BookSlotRow &row);
// "Markup p12 #3": a diagram row page markup made before any SGF was entered.
bool is_markup_placeholder_name(const QString &name);
// The indices of the rows whose page and position, as text, equal the trimmed filters (an empty
// filter lets every row through).
QList<int> filter_slot_rows(const QList<BookSlotRow> &rows, const QString &page_filter, const QString &position_filter);
// The page filter stepped by `delta`, kept between 1 and `highest_page`; a filter that is no whole
// number steps from 1 upwards and from the highest page downwards.
QString step_page_filter(const QString &page_filter, int delta, int highest_page);

// On PostgreSQL the transaction-scoped problem-book lock of the book, so that saves and problem
// book generation of one book take turns; nothing on SQLite.
void lock_problem_book(book::Connection &connection, qint64 book_id);

// Sets the variant a slot shows, in one transaction (under the problem-book lock on PostgreSQL):
// RuntimeError "This frame changed. Reopen the diagram list." when the slot's only link shows
// another diagram or is gone, "SGF is missing." without the diagram, the variant checks of the
// SGF, "The selected frame could not be updated." when nothing was written.
void set_book_slot_variation(const book::ConnectionPtr &connection, const QString &schema, qint64 book_id, int page,
                             int position, qint64 diagram_id, int variation);

} // namespace eklo::problems::input_window
