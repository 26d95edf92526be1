#pragma once
// The page rows a book needs before its pages' boxes are stored, on the current and the legacy
// layout of the bookshelf database, the default part and chapter of a legacy book, and the title
// to show for a book.
#include "eklo_book/db/books_connection.h"

#include <functional>
#include <optional>
#include <utility>

namespace eklo::book {

using BooksConnectionOpener = std::function<BooksConnection()>;

// Adds the page rows of `book_id` above its highest page up to `total_pages` (gaps below the
// highest stay), on SQLite after "BEGIN IMMEDIATE" with up to three attempts while the file is
// locked; pages another writer added meanwhile are skipped. Then a legacy book without a part
// gets the default part and chapter. (1, 1) on success; nothing without a book or on failure
// (logged, nothing committed).
std::optional<std::pair<int, int>> ensure_book_structure(std::optional<qint64> book_id, int total_pages,
                                                         const BooksConnectionOpener &open = {});

// Inside the caller's transaction: a book without a row in "Book_Parts" gets the part "Основная
// часть" and its chapter "Диаграммы"; nothing when either legacy table is absent.
void ensure_parts_chapters_exist(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 book_id);

// Inside the caller's transaction on a SQLite bookshelf, the whole legacy scaffold of a book: the part "Основная часть"
// (text "Автоматически созданная структура при сканировании"), its chapter "Диаграммы" and a page
// row for every page from 1 to `total_pages` in the book's page table, with the columns that table
// has (the book, the chapter, the page number; `Num_Dias` 0 and an empty `Text` on the legacy
// layout); pages already there keep their rows. Returns (part id, chapter id). RuntimeError, before
// anything is written, on PostgreSQL or when the legacy contents tables or a page table are missing.
std::pair<qint64, qint64> create_complete_book_structure(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                         qint64 book_id, int total_pages);

// The book's title: its translation in "ru", else "en", else any (lowest id first), else its
// name; "Книга {id}" when none is set, "Неизвестно" without a book. Never fails.
QString book_display_name(std::optional<qint64> book_id, const BooksConnectionOpener &open = {});

} // namespace eklo::book
