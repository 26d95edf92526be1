#pragma once
// The stored-text replacement checked the same way on SQLite and PostgreSQL: book 5 with pages 1 to
// 3 in Russian and English (Latin letters standing for Cyrillic ones on pages 1 and 2), and book 6,
// whose pages no write for book 5 may reach.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/generator/saved_text_replacement.h"

#include <QTemporaryDir>

namespace eklo::book::generator::testing {

struct ReplacementShelf {
    const eklo::book::testing::ShelfAccess &access;
    QTemporaryDir history;
    bool pg() const;
    QString t(const char *name) const;
    void fill() const;
    OpenBooks open() const;
    QString database_id() const { return active_database_id(open()); }
    // "page|language|text" of book 5 (and 6) by page and language.
    QStringList texts(qint64 book_id = 5) const;
    void set_text(int page, const QString &language, const QString &text) const;
    QStringList history_files() const;
};

void check_the_search_reads_by_page_and_language_within_bounds(const eklo::book::testing::ShelfAccess &shelf);
void check_a_write_keeps_its_history_and_the_undo_puts_the_texts_back(const eklo::book::testing::ShelfAccess &shelf);
void check_changed_texts_and_databases_refuse_the_whole_write(const eklo::book::testing::ShelfAccess &shelf);

} // namespace eklo::book::generator::testing
