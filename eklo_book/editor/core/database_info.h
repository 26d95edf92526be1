#pragma once
// "Database Info" of the book editor: what is read of the active books database (kind, where it
// lives, its size, the rows of its three main tables and its table names) and the text shown.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <QString>
#include <QStringList>

namespace eklo::book {

struct DatabaseInfo {
    QString kind;        // "sqlite" or "postgresql"
    QString path;        // the SQLite file, or host:port/database
    double size_mb = 0;  // SQLite only; 0 for a missing file and on PostgreSQL
    qint64 books = 0;    // rows of Books (any letter case on SQLite)
    qint64 pages = 0;    // rows of book_pages
    qint64 diagrams = 0; // rows of book_diagrams
    QStringList tables;  // ordered by name
};

// Reads the figures over an open connection. Only the three fixed tables are counted, each only
// when it exists; the PostgreSQL schema is the profile's ("public" when none is set) and must be an
// identifier (ValueError "Invalid schema name").
DatabaseInfo read_database_info(const ConnectionPtr &connection, const DatabaseConfig &config);

// The text of the "Database Information" window.
QString database_info_text(const DatabaseInfo &info);

} // namespace eklo::book
