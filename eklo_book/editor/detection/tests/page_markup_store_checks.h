#pragma once
// The page markup store checked the same way on a SQLite file and a PostgreSQL schema.
#include "eklo_book/db/connection.h"

#include <functional>

namespace eklo::book::testing {

struct MarkupShelf {
    std::function<ConnectionPtr()> connect;
    QString schema; // empty: SQLite
    qint64 book_id = 0;
    QString table(const QString &name) const { return schema.isEmpty() ? name : schema + "." + name; }
};

// Creates the current layout and one book in it.
MarkupShelf make_markup_shelf(std::function<ConnectionPtr()> connect, const QString &schema);
// Makes every insert of a link at position 2 fail.
void refuse_second_links(const MarkupShelf &shelf);

void check_replace_keeps_diagrams_of_covered_links(const MarkupShelf &shelf);
void check_replace_keeps_reviewed_ranges(const MarkupShelf &shelf);
void check_book_structure(const MarkupShelf &shelf);
// The legacy scaffold refuses a bookshelf without the legacy contents tables and writes nothing.
void check_legacy_scaffold_refused(const MarkupShelf &shelf);
void check_failed_attempt_leaves_the_page(const MarkupShelf &shelf);
void check_range_delete_and_page_clearing(const MarkupShelf &shelf);

} // namespace eklo::book::testing
