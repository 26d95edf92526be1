/*
 * Finds bookshelf files and opens one after checking its tables. The search folders feed the
 * candidate list, and a path picked from it or typed by the user goes to the opener, which checks
 * again, since a file may have gone or hold something else.
 */
#include "eklo_book/selector/database_files.h"

#include "eklo_core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace eklo::book {

QStringList database_search_folders() {
    const QString work = QDir::current().absolutePath();
    // The parent of "/home/a/books" is "/home/a".
    QStringList candidates = {work, QFileInfo(work).dir().absolutePath()};
    if (QCoreApplication::instance())
        candidates << QFileInfo(QCoreApplication::applicationDirPath()).dir().absolutePath();
    QStringList folders;
    for (const QString &f : candidates)
        if (!folders.contains(f)) folders << f;
    return folders;
}

QStringList candidate_database_files(const QString &current, const QStringList &folders, int limit) {
    QStringList files;
    auto add = [&](const QString &path) {
        // Made absolute before comparing, so a relative `current` does not reappear when its
        // folder is listed.
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (files.size() < limit && !files.contains(absolute)) files << absolute;
    };
    if (!current.isEmpty() && QFileInfo(current).isFile()) add(current);
    for (const QString &folder : folders) {
        QDir dir(folder);
        const QStringList names = dir.entryList(QDir::Files, QDir::Name)
                                      .filter(QRegularExpression(R"(\.(sqlite|db|sqlite3)$)",
                                                                 QRegularExpression::CaseInsensitiveOption));
        for (const QString &name : names) add(dir.filePath(name));
    }
    return files;
}

ConnectionPtr open_books_database(const QString &path) {
    if (path.trimmed().isEmpty()) throw core::ValueError("Choose a database file.");
    // Checked first because SQLite by default creates a missing file.
    if (!QFileInfo(path).isFile()) throw core::FileNotFoundError("Database file not found: " + path);
    ConnectionPtr connection = Connection::open_sqlite(path);
    try {
        // SQLite may notice only at the first query that a file is no database, so this runs
        // inside the try and the connection is closed on every failure.
        const auto tables = connection->run("SELECT name FROM sqlite_master WHERE type = 'table' "
                                            "AND lower(name) IN ('books', 'go_books')");
        if (tables.rows.isEmpty()) throw core::ValueError("No Books table in " + path);
    } catch (...) {
        connection->close();
        throw;
    }
    return connection;
}

} // namespace eklo::book
