#pragma once
// A small book for the translation repository tests, on SQLite or a PostgreSQL schema, and the
// checks both back ends run over it.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <functional>

namespace eklo::book::testing {

struct TranslationShelf {
    qint64 book_id = 0;
    qint64 toc_page = 0, uk_page = 0, chapter_page = 0, late_page = 0; // page numbers 1, 2, 3, 7
    qint64 chapter_entry = 0, preface_entry = 0;                       // "Глава 1" on page 3, no start page
    qint64 diagram = 0;                                                // linked from pages 7 and 3
};

// Creates the bookshelf tables when missing and one book; commits.
TranslationShelf fill_translation_shelf(const ConnectionPtr &connection, const QString &schema, qint64 book_id);

// The repository's checks over an active profile whose database `connect` opens (`schema` on
// PostgreSQL, empty on SQLite).
void check_translation_repository(const std::function<ConnectionPtr()> &connect, const QString &schema);
// Two savers of overlapping batches on connections of their own: one batch is saved whole.
void check_overlapping_batches(const std::function<ConnectionPtr()> &connect, const QString &schema);

} // namespace eklo::book::testing
