#pragma once
// The bookshelf SQLite file and a plain connection to it.
#include "eklo_book/db/connection.h"

#include <QString>

namespace eklo::book {

inline constexpr const char *BOOKSHELF_FILE_NAME = "Eklo_Bookshelf.sqlite";
inline constexpr const char *BOOK_DB_PATH_ENV = "EKLO_BOOK_DB_PATH";

// "Eklo_Bookshelf.sqlite" in the book tools' data folder.
QString default_bookshelf_path();

// The explicit path ("~" expanded, made absolute); else EKLO_BOOK_DB_PATH; else the active
// profile's sqlite_path when that profile is a SQLite one and the file exists; else the default
// file. Always absolute; never fails; the file need not exist.
QString get_bookshelf_db_path(const QString &explicit_path = {});

// A SQLite connection to get_bookshelf_db_path(path); read-only through "mode=ro". A missing file
// raises FileNotFoundError "Database file not found: <path>" unless `create` is set.
ConnectionPtr connect_bookshelf_db(const QString &path = {}, bool readonly = false, double timeout = 5.0,
                                   bool create = false);

} // namespace eklo::book
