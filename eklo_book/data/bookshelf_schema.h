#pragma once
// The bookshelf's tables on both back ends: creation of the current layout (lower-case names; on
// PostgreSQL inside a named schema), of the older capitalised layout (SQLite files only), and of
// the per-language diagram SGF store; layout detection, the stored spelling of a table name, and
// the page text column ("content", or "page_text" in older files).
#include "eklo_book/db/connection.h"

#include <QString>
#include <QStringList>

namespace eklo::book {

inline constexpr const char *TRANSLATION_STORE_SCHEMA = "users_schema";

enum class TableSpelling {
    LowerCase,   // books, book_pages, book_diagrams, page_diagram_links, ...
    Capitalised, // Books, Book_Pages, Book_Diagrams, Page_Diagram_Links, ... (SQLite files of some tools)
};

struct BookshelfSchemaOptions {
    QString schema; // PostgreSQL: created when missing; ignored on SQLite
    TableSpelling spelling = TableSpelling::LowerCase;
    bool diagram_comments = true;  // the comment table diagram_translations (dia_id, comment)
    bool library_catalogue = true; // PostgreSQL: library_books, the catalogue of real books
};

// Creates every missing table of the current layout and commits. On PostgreSQL the schema name is
// required and checked.
void create_bookshelf_schema(const ConnectionPtr &connection, const BookshelfSchemaOptions &options = {});
// The older capitalised layout (SQLite): Books, Book_Translations, Book_Pages, Book_Pages_Dias,
// Book_Dias, Book_Parts, Book_Chapters. Without `with_positions`, Book_Pages_Dias lacks
// N_Position, as in files made before it existed. Commits.
void create_legacy_bookshelf_schema(const ConnectionPtr &connection, bool with_positions = true);
// The per-language diagram SGF store: "<store_schema>.diagram_translations" on PostgreSQL, the
// file's diagram_translations on SQLite (left alone when the file has that table already). Commits.
void create_diagram_translations_store(const ConnectionPtr &connection,
                                       const QString &store_schema = TRANSLATION_STORE_SCHEMA);

enum class BookshelfLayout { None, Current, Legacy };

// Current when the page text, link or diagram tables of the current layout exist; Legacy when only
// the capitalised tables do; None for a database without book tables.
BookshelfLayout detect_bookshelf_layout(const ConnectionPtr &connection, const QString &schema = {});
// DatabaseError "Database has no book tables: <name>" for BookshelfLayout::None.
BookshelfLayout require_bookshelf_layout(const ConnectionPtr &connection, const QString &schema = {});

// SQLite: the name as stored in the file for a table named `table` in any letter case, or an
// empty string. PostgreSQL: the lower-cased name when it exists in `schema`, or empty.
QString resolve_table_name(const ConnectionPtr &connection, const QString &table, const QString &schema = {});
// The table's column names as stored (empty when the table is missing).
QStringList table_columns(const ConnectionPtr &connection, const QString &table, const QString &schema = {});
// The names to put into statements for the link, page and diagram tables: qualified with `schema`
// on PostgreSQL, as stored in the file on SQLite.
struct BookTables {
    QString links, pages, diagrams;
};
BookTables book_tables(const ConnectionPtr &connection, const QString &schema = {});

// "content" or "page_text" of page_translations; DatabaseError when it has neither.
QString page_text_column(const ConnectionPtr &connection, const QString &schema = {});

} // namespace eklo::book
