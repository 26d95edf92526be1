#pragma once
// The book's options that every problem link of a generated book holds (layout_options), changed
// in place for every link at once (PostgreSQL).
#include "eklo_book/db/connection.h"

#include <QJsonValue>
#include <QList>
#include <QString>

namespace eklo::book::problem_pages {

struct OptionEntry {
    QString object; // a member of layout_options holding an object (a fixed name)
    QString key;
    QJsonValue value;
};

// The entries merged into the objects of layout_options of every problem link of the book, other
// members kept (a stored object that is JSON text is read as the object it holds), and
// solution_policy "selected". The merge is computed once for all links that store the same bytes
// as the book's first link, and on its own for any other link. Each merged value's options and
// objects are taken out once, in subqueries kept apart by OFFSET 0: every reference to a big stored
// value would unpack it again. Does not commit.
void merge_book_link_options(Connection &conn, const QString &schema, qint64 book_id,
                             const QList<OptionEntry> &entries);

} // namespace eklo::book::problem_pages
