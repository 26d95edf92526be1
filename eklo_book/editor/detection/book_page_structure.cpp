/*
 * Creates the page rows and legacy contents rows a book needs, and looks up the title to show for
 * it. `ensure_book_structure` and `book_display_name` open and close their own connection and turn
 * errors into an empty result or a fallback name. The two functions that take a cursor write in
 * the caller's transaction and let errors out, so the caller decides about the rollback.
 * `page_table` chooses the table and column names that are put into the SQL text, while ids and
 * page numbers are bound as parameters.
 */
#include "eklo_book/editor/detection/book_page_structure.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QThread>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.page_structure"));
    return logger;
}

// Swallows whatever closing throws, so it cannot replace a result or an error already in hand.
// Callers may also pass a default `BooksConnection`, when the opening itself failed.
void close_quietly(const BooksConnection &books) {
    try {
        _viewer_close_books_connection(books);
    } catch (...) {
    }
}

// Where a book's page rows live on this connection.
struct PageTable {
    // `table` goes into SQL as it stands, so on PostgreSQL it already carries the schema.
    QString table, number_column, book_column;
    bool legacy_fields = false; // Num_Dias 0 and an empty Text on new rows
};

// Picks the layout by probing the database. `Page_Number` is tried before `N_Page`, so a table
// with both columns counts as the current layout and gets no legacy fields. A `Book_Pages` table
// with neither column ends in the same error as a missing table.
PageTable page_table(Cursor &cursor, const std::optional<DatabaseConfig> &config) {
    if (cursor.connection().is_postgresql()) {
        if (_viewer_table_exists(cursor, QStringLiteral("book_pages"), config))
            return {qualified_table(check_schema_name(_viewer_pg_schema(config)), QStringLiteral("book_pages")),
                    QStringLiteral("page_number"), QStringLiteral("book_id")};
    } else if (_viewer_table_exists(cursor, QStringLiteral("Book_Pages"), config)) {
        if (_viewer_column_exists(cursor, QStringLiteral("Book_Pages"), QStringLiteral("Page_Number"), config))
            return {QStringLiteral("Book_Pages"), QStringLiteral("Page_Number"), QStringLiteral("Book_ID")};
        if (_viewer_column_exists(cursor, QStringLiteral("Book_Pages"), QStringLiteral("N_Page"), config))
            return {QStringLiteral("Book_Pages"), QStringLiteral("N_Page"), QStringLiteral("Book_ID"), true};
    }
    throw core::RuntimeError(QStringLiteral("No supported book_pages/Book_Pages table found"));
}

// Goes by the message text, so only this SQLite wording counts; "database table is locked", for
// one, does not match and is not retried.
bool is_locked(const std::exception &e) {
    return QString::fromUtf8(e.what()).contains(QStringLiteral("database is locked"), Qt::CaseInsensitive);
}

// The timeout applies only to the default opener; a given `open` is called without it and settles
// its own waiting.
BooksConnection open_with(const BooksConnectionOpener &open, double timeout) {
    return open ? open() : _viewer_open_books_connection(timeout);
}

} // namespace

void ensure_parts_chapters_exist(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 book_id) {
    if (!_viewer_table_exists(cursor, QStringLiteral("Book_Parts"), config)) {
        log().debug(
            QStringLiteral("[SCAN] Book_Parts table is absent for book %1; skipping legacy contents scaffolding")
                .arg(book_id));
        return;
    }
    // Both tables are checked before the first insert, so a missing chapter table cannot leave a
    // part without its chapter.
    if (!_viewer_table_exists(cursor, QStringLiteral("Book_Chapters"), config)) {
        log().debug(
            QStringLiteral("[SCAN] Book_Chapters table is absent for book %1; skipping legacy contents scaffolding")
                .arg(book_id));
        return;
    }
    // One part of any name is enough to leave the book alone, even if that part has no chapters.
    if (cursor.execute(QStringLiteral("SELECT 1 FROM Book_Parts WHERE Book_ID = ? LIMIT 1"), {book_id}).fetchone())
        return;
    cursor.execute(
        QStringLiteral("INSERT INTO Book_Parts (Book_ID, Part_Name, Start_Page, Part_Text) VALUES (?, ?, "
                       "1, ?)"),
        {book_id, QStringLiteral("Основная часть"), QStringLiteral("Автоматически созданная при сканировании")});
    // Has to be read before the next insert on this cursor, which would replace it with the
    // chapter's id.
    const QVariant part_id = cursor.lastrowid();
    cursor.execute(QStringLiteral("INSERT INTO Book_Chapters (Part_ID, Chapter_Name, Start_Page, Chapter_Text) VALUES "
                                  "(?, ?, 1, ?)"),
                   {part_id, QStringLiteral("Диаграммы"), QStringLiteral("Все диаграммы книги")});
    log().info(QStringLiteral("[SCAN] Created basic Parts/Chapters structure for book %1").arg(book_id));
}

std::pair<qint64, qint64> create_complete_book_structure(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                         qint64 book_id, int total_pages) {
    if (cursor.connection().is_postgresql())
        throw core::RuntimeError(QStringLiteral("The legacy book structure exists only in a SQLite bookshelf"));
    for (const QString &table : {QStringLiteral("Book_Parts"), QStringLiteral("Book_Chapters")})
        if (!_viewer_table_exists(cursor, table, config))
            throw core::RuntimeError(QStringLiteral("No %1 table found for the book structure").arg(table));
    const PageTable t = page_table(cursor, config);
    // The probes can name `Book_Pages` directly because PostgreSQL was refused above.
    const auto has = [&](const QString &column) {
        return _viewer_column_exists(cursor, QStringLiteral("Book_Pages"), column, config);
    };
    QStringList columns{t.number_column};
    // A page row may belong to the book, to the chapter or to both, depending on the columns
    // present. With neither, the rows could not be tied to this book, so the function throws while
    // nothing is written yet.
    const bool by_book = has(t.book_column);
    const bool by_chapter = has(QStringLiteral("Chapter_ID"));
    if (by_book) columns << t.book_column;
    if (by_chapter) columns << QStringLiteral("Chapter_ID");
    if (!by_book && !by_chapter)
        throw core::RuntimeError(QStringLiteral("The Book_Pages table has neither Book_ID nor Chapter_ID"));
    if (t.legacy_fields) columns << QStringLiteral("Num_Dias") << QStringLiteral("Text");

    // Inserted without looking for an existing part, unlike in `ensure_parts_chapters_exist`; it
    // is up to the caller to know that the book needs a new scaffold.
    cursor.execute(
        QStringLiteral("INSERT INTO Book_Parts (Book_ID, Part_Name, Start_Page, Part_Text) VALUES (?, ?, 1, ?)"),
        {book_id, QStringLiteral("Основная часть"),
         QStringLiteral("Автоматически созданная структура при сканировании")});
    const qint64 part_id = cursor.lastrowid().toLongLong();
    cursor.execute(QStringLiteral("INSERT INTO Book_Chapters (Part_ID, Chapter_Name, Start_Page, Chapter_Text) VALUES "
                                  "(?, ?, 1, ?)"),
                   {part_id, QStringLiteral("Диаграммы"), QStringLiteral("Все диаграммы книги")});
    const qint64 chapter_id = cursor.lastrowid().toLongLong();

    QStringList marks(columns.size(), QStringLiteral("?"));
    // One placeholder per column: a legacy table with both owner columns gives N_Page, Book_ID,
    // Chapter_ID, Num_Dias, Text and five marks. Skipping pages already there relies on a
    // uniqueness rule in the table, since without one there is no conflict to skip.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING")
                            .arg(t.table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // The values must be appended in the same order and under the same conditions as `columns`
    // above, or they land in the wrong columns. With `total_pages` 0 no page is written, but the
    // part and the chapter still are.
    for (int page = 1; page <= total_pages; ++page) {
        QVariantList values{page};
        if (by_book) values << book_id;
        if (by_chapter) values << chapter_id;
        if (t.legacy_fields) values << 0 << QStringLiteral("");
        cursor.execute(sql, values);
    }
    log().info(QStringLiteral("Created book structure: Part_ID=%1, Chapter_ID=%2, Pages=1-%3")
                   .arg(part_id)
                   .arg(chapter_id)
                   .arg(total_pages));
    return {part_id, chapter_id};
}

// Every attempt starts afresh with a new connection and transaction. Only a lock on SQLite leads
// to another attempt; any other failure ends the call at once. The (1, 1) returned is a fixed
// success mark, not the ids of a part and a chapter.
std::optional<std::pair<int, int>> ensure_book_structure(std::optional<qint64> book_id, int total_pages,
                                                         const BooksConnectionOpener &open) {
    if (!book_id) return std::nullopt;
    constexpr int attempts = 3;
    double wait = 0.2;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // Declared outside the try so the handler can still close it. The transaction and the
        // cursor live inside the try, so they are already destroyed when the handler closes the
        // connection.
        BooksConnection books;
        try {
            books = open_with(open, 15.0);
            const ConnectionPtr &connection = books.connection;
            // The lock is taken before the highest page is read, so on SQLite no other writer can
            // add pages between that read and the inserts.
            Transaction transaction(*connection, TransactionLock::Immediate);
            Cursor cursor = connection->cursor();
            const PageTable t = page_table(cursor, books.config);
            const std::optional<Row> top = cursor
                                               .execute(QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3 = ?")
                                                            .arg(t.number_column, t.table, t.book_column),
                                                        {*book_id})
                                               .fetchone();
            // MAX over no rows still returns one row, holding NULL; it becomes 0, so a new book
            // gets its pages from 1. With 10 stored and 12 needed, pages 11 and 12 are added; with
            // 12 stored and 10 needed, nothing is added or removed.
            const int highest = top && !(*top)[0].isNull() ? (*top)[0].toInt() : 0;
            log().info(QStringLiteral("[SCAN] Book %1: existing pages up to %2, need %3")
                           .arg(*book_id)
                           .arg(highest)
                           .arg(total_pages));
            if (highest < total_pages) {
                // A second window may add the same pages between the read and the inserts.
                const QString insert =
                    t.legacy_fields
                        ? QStringLiteral("INSERT INTO %1 (%2, %3, Num_Dias, Text) VALUES (?, ?, 0, '') ON CONFLICT DO "
                                         "NOTHING")
                        : QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?) ON CONFLICT DO NOTHING");
                // The book column comes first here and the page number second, matching the order
                // in which the values are bound below.
                const QString sql = insert.arg(t.table, t.book_column, t.number_column);
                int added = 0;
                // Sums the row counts rather than the loop turns, so the log tells inserted pages
                // from skipped ones.
                for (int page = highest + 1; page <= total_pages; ++page)
                    added += int(cursor.execute(sql, {*book_id, page}).rowcount());
                log().info(QStringLiteral("[SCAN] Added %1 missing pages to book ID %2").arg(added).arg(*book_id));
            }
            // Runs even when no page was missing, and before the commit, so the pages and the
            // default part are stored together or not at all.
            if (!connection->is_postgresql()) ensure_parts_chapters_exist(cursor, books.config, *book_id);
            transaction.commit();
            close_quietly(books);
            return std::make_pair(1, 1);
        } catch (const std::exception &e) {
            // When opening failed there is no connection and `pg` is false, so a lock met while
            // opening is retried as well.
            const bool pg = books.connection && books.connection->is_postgresql();
            close_quietly(books);
            if (!pg && is_locked(e) && attempt < attempts) {
                // The pauses are 200 ms after the first attempt and 300 ms after the second; a
                // third failure falls through to the error log without waiting.
                QThread::msleep(static_cast<unsigned long>(wait * 1000));
                wait *= 1.5;
                log().warning(QStringLiteral("Database locked in _ensure_book_structure, retry %1/%2")
                                  .arg(attempt)
                                  .arg(attempts));
                continue;
            }
            // The error type changes only the wording of the log; both branches end in an empty
            // result.
            if (!pg && dynamic_cast<const core::DatabaseError *>(&e))
                log().error(QStringLiteral("Error ensuring book structure after %1 attempts: %2")
                                .arg(attempt)
                                .arg(QString::fromUtf8(e.what())));
            else log().error(QStringLiteral("Error ensuring book structure: %1").arg(QString::fromUtf8(e.what())));
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Tries the translations first, then the book's own name, and builds a name from the id when both
// are blank. An error at any step is logged and leads to the same fallback, so callers always have
// text to show.
QString book_display_name(std::optional<qint64> book_id, const BooksConnectionOpener &open) {
    if (!book_id) return QStringLiteral("Неизвестно");
    QString name;
    BooksConnection books;
    try {
        books = open_with(open, 5.0);
        Cursor cursor = books.connection->cursor();
        const bool pg = books.connection->is_postgresql();
        const QString schema = pg ? check_schema_name(_viewer_pg_schema(books.config)) : QString();
        const auto table = [&](const QString &lower, const QString &legacy) {
            return pg ? qualified_table(schema, lower) : legacy;
        };
        if (_viewer_table_exists(cursor, pg ? QStringLiteral("book_translations") : QStringLiteral("Book_Translations"),
                                 books.config)) {
            // With "de" as id 1 and "en" as id 3, the "en" title wins; with only "de" as 1 and
            // "fr" as 2, "de" does. Only the top row is read, so if its title is blank the search
            // moves on to the book's name, not to the next translation.
            const QString sql = QStringLiteral(
                                    "SELECT %1 FROM %2 WHERE %3 = ? ORDER BY CASE WHEN %4 = 'ru' THEN 0 WHEN %4 = 'en' "
                                    "THEN 1 ELSE 2 END, %5 LIMIT 1")
                                    .arg(
                                        pg ? QStringLiteral("title") : QStringLiteral("Title"),
                                        table(QStringLiteral("book_translations"), QStringLiteral("Book_Translations")),
                                        pg ? QStringLiteral("book_id") : QStringLiteral("Book_ID"),
                                        pg ? QStringLiteral("language") : QStringLiteral("Language"),
                                        pg ? QStringLiteral("translation_id") : QStringLiteral("Translation_ID"));
            if (const auto row = cursor.execute(sql, {*book_id}).fetchone()) name = (*row)[0].toString().trimmed();
        }
        if (name.isEmpty() &&
            _viewer_column_exists(cursor, pg ? QStringLiteral("books") : QStringLiteral("Books"),
                                  pg ? QStringLiteral("book_name") : QStringLiteral("Book_Name"), books.config)) {
            const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                    .arg(pg ? QStringLiteral("book_name") : QStringLiteral("Book_Name"),
                                         table(QStringLiteral("books"), QStringLiteral("Books")),
                                         pg ? QStringLiteral("book_id") : QStringLiteral("Book_ID"));
            if (const auto row = cursor.execute(sql, {*book_id}).fetchone()) name = (*row)[0].toString().trimmed();
        }
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Error getting book name: %1").arg(QString::fromUtf8(e.what())));
    }
    // Outside the try, so it runs after success and after an error alike.
    close_quietly(books);
    return name.isEmpty() ? QStringLiteral("Книга %1").arg(*book_id) : name;
}

} // namespace eklo::book
