#pragma once
// The SQLite bookshelf files the database selector offers, and opening the one chosen.
#include "eklo_book/db/connection.h"

#include <QString>
#include <QStringList>

namespace eklo::book {

inline constexpr int MAX_DATABASE_CHOICES = 10;

// The working folder, its parent, and the parent of the folder that holds the running program
// (left out while there is no application object), without repeats.
QStringList database_search_folders();

// Files ending in ".sqlite", ".db" or ".sqlite3" (any letter case) in the folders, in folder and
// then name order, absolute and without repeats, at most `limit`; an existing `current` file
// comes first.
QStringList candidate_database_files(const QString &current, const QStringList &folders,
                                     int limit = MAX_DATABASE_CHOICES);

// A SQLite connection to a file that holds a Books (or Go_Books) table; the caller closes it.
// ValueError "Choose a database file." for an empty path, FileNotFoundError "Database file not
// found: <path>", ValueError "No Books table in <path>" for another database, and the driver's
// error for a file that is not a database.
ConnectionPtr open_books_database(const QString &path);

} // namespace eklo::book
