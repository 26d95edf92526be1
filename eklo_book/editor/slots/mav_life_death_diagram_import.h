#pragma once
// The life-and-death collection's diagram import: every DGR file of a form becomes one diagram
// row of the book, linked to the page of its level-3 heading (frames already marked there are
// re-pointed, never deleted) with a token appended to that heading, and each condition diagram is
// linked again from the index pages right after the printed page number. Earlier results, known by
// the name prefix, are cleared first. One transaction of the active books database, SQLite or
// PostgreSQL (under the book's page writers' lock there). The dry-run report lives here too.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/slots/mav_life_death_sources.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace eklo::book::editor::mav_life_death {

struct ImportStats {
    int diagrams_inserted = 0;
    int page_links_inserted = 0;
    int page_links_reused = 0;
    int page_texts_updated = 0;
    int h3_tokens_inserted = 0;
    int index_tokens_inserted = 0;
    int extra_diagrams_without_h3 = 0;
    int deleted_old_diagrams = 0;
    int deleted_old_links = 0;
    QStringList warnings;
    // "Mav L&D diagram import completed." and one line per counter, then the warnings.
    QString summary() const;
    bool operator==(const ImportStats &) const = default;
};

// The book used when no book is open: the collection's id on the bookshelf it was first imported to.
inline constexpr qint64 DEFAULT_BOOK_ID = 8;

struct ImportRequest {
    qint64 book_id = DEFAULT_BOOK_ID;
    QString language = QStringLiteral("ru");
    QString dgr_folder; // empty: the default source folder
    int regular_start_page = 16;
    int index_start_page = 6;
    int index_end_page = 13;
    bool replace_existing = true;
    std::function<BooksConnection()> open_connection; // empty: the active profile's database
};

// The editor setting "mav_life_death_dgr_folder": the folder of the volume's finished DGR files.
QString default_dgr_folder();

// Every page of the book in page-number order with its text in the language ("" when it has none),
// on a connection of its own.
QList<PageText> load_book_pages(qint64 book_id, const QString &language,
                                const std::function<BooksConnection()> &open_connection = {});

ImportStats run_mav_life_death_import(const ImportRequest &request);

// The dry run: the folder and the page texts compared form by form; writes nothing.
QString build_preview_report(const ImportRequest &request);

} // namespace eklo::book::editor::mav_life_death
