/*
 * Supplies the book selector with its data: it reads books and their details through a repository
 * chosen by database kind, creates a book for a PDF, resolves stored PDF paths, and filters and
 * sorts the list. Database work runs in callbacks handed to with_books_connection(). The list,
 * details and password lookups catch errors, log them and return an empty result, while
 * create_book_from_pdf() and read_stored_pdf() have no catch, so their callers must expect
 * exceptions. Filtering and sorting work in memory on a BookListView.
 */
#include "eklo_book/shell/book_list.h"

#include "eklo_book/data/books_repository.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/database_selector.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.book_selector"));
    return logger;
}

std::unique_ptr<BooksRepository> repository_for(const ConnectionPtr &connection, const QString &schema) {
    if (connection->is_postgresql()) return std::make_unique<PostgreSQLBooksRepository>(connection, schema);
    return std::make_unique<SQLiteBooksRepository>(connection);
}

std::optional<QVariantMap> read_book(qint64 book_id) {
    return with_books_connection([&](const ConnectionPtr &connection, const QString &schema) {
        return repository_for(connection, schema)->get_book_by_id(book_id);
    });
}

QString file_name_of(const QString &path) { return QFileInfo(path).fileName(); }

} // namespace

// An empty list means either no books or a failed read; the log tells which.
QList<BookEntry> get_books_from_db() {
    try {
        QString kind;
        const QList<QVariantMap> rows = with_books_connection(
            [&](const ConnectionPtr &connection, const QString &schema) {
                kind = connection->is_postgresql() ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
                return repository_for(connection, schema)->get_all_books(QStringLiteral("ru"));
            });
        QList<BookEntry> books;
        for (const QVariantMap &row : rows) {
            books.append(BookEntry{row.value("book_id").toLongLong(), row.value("book_name").toString(),
                                   row.value("author").toString(), row.value("pdf_path").toString(),
                                   row.value("password").toString()});
        }
        log().info(QStringLiteral("[BOOK_SELECTOR] Loaded %1 books from %2").arg(books.size()).arg(kind));
        return books;
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_SELECTOR] Failed to load books: ") + core::error_text(e));
        return {};
    }
}

std::optional<QVariantMap> get_book_details(qint64 book_id) {
    try {
        const std::optional<QVariantMap> book = read_book(book_id);
        if (!book) return std::nullopt;
        QVariantMap details;
        details["book_id"] = book->value("book_id");
        details["name"] = book->value("book_name");
        for (const char *key : {"author", "publisher", "year", "isbn", "pdf_path", "password"})
            details[key] = book->value(key);
        const QString language = book->value("primary_language").toString();
        details["language"] = language.isEmpty() ? QStringLiteral("en") : language;
        // These keys are filled with empty strings so that a reader finds them in the map; the
        // PDF's bytes come from read_stored_pdf() instead.
        for (const char *key : {"printed", "num_pages", "pdf", "preface", "structure"}) details[key] = QString();
        return details;
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_SELECTOR] Failed to load details of book %1: %2")
                        .arg(book_id)
                        .arg(core::error_text(e)));
        return std::nullopt;
    }
}

// No such book, no password and a failed read all give nullopt, so a returned password is never
// empty.
std::optional<QString> get_book_password(qint64 book_id) {
    try {
        const std::optional<QVariantMap> book = read_book(book_id);
        const QString password = book ? book->value("password").toString() : QString();
        if (password.isEmpty()) return std::nullopt;
        return password;
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BOOK_SELECTOR] Failed to load PDF password for book %1: %2")
                          .arg(book_id)
                          .arg(core::error_text(e)));
        return std::nullopt;
    }
}

// Searches the full list, so the entry holds the same values as the list shows. A failed load
// arrives here as an empty list and gives nullopt.
std::optional<BookEntry> _get_book_tuple_by_id(const std::optional<qint64> &book_id) {
    if (!book_id) return std::nullopt;
    try {
        for (const BookEntry &book : get_books_from_db()) {
            if (book.book_id == *book_id) return book;
        }
    } catch (const std::exception &e) {
        log().warning(
            QStringLiteral("[BOOK_SELECTOR] Failed to look up book %1: %2").arg(*book_id).arg(core::error_text(e)));
    }
    return std::nullopt;
}

BookEntry create_book_from_pdf(const QString &pdf_path, const std::optional<QString> &password) {
    const QFileInfo file(pdf_path);
    if (!file.isFile()) throw core::FileNotFoundError(QStringLiteral("PDF file not found: ") + pdf_path);
    NewBook book;
    // Only the last suffix is cut: "Go.Vol.2.pdf" becomes "Go.Vol.2".
    book.name = file.completeBaseName();
    book.pdf_path = file.absoluteFilePath();
    // An empty password is passed on as none, in line with get_book_password().
    book.password = password && !password->isEmpty() ? password : std::nullopt;
    const qint64 id = with_books_connection([&](const ConnectionPtr &connection, const QString &schema) {
        return repository_for(connection, schema)->add_book(book);
    });
    log().info(QStringLiteral("[BOOK_SELECTOR] Created book %1 for %2").arg(id).arg(book.pdf_path));
    return BookEntry{id, book.name, QString::fromLatin1(UNKNOWN_AUTHOR), book.pdf_path,
                     book.password.value_or(QString())};
}

QString project_folder() { return book_config_dir(); }

// Relative paths are tried in the SQLite file's folder, the project folder and then the working
// folder. If the file is in none of them the first candidate is returned all the same, so a result
// does not prove that the file exists.
std::optional<QString> _resolve_pdf_path(const QString &pdf_path, const QString &project_dir) {
    if (pdf_path.isEmpty()) return std::nullopt;
    QString path = pdf_path;
    // mid(1) drops the tilde: "~/go/a.pdf" becomes the home path plus "/go/a.pdf". A name such as
    // "~ann/a.pdf" is not expanded and counts as relative.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) path = QDir::homePath() + path.mid(1);
    if (QFileInfo(path).isAbsolute()) return path;
    QStringList candidates;
    try {
        const DatabaseConfig config = get_active_config();
        if (config.db_type == DatabaseType::SQLITE && !config.sqlite_path.isEmpty())
            candidates.append(QFileInfo(config.sqlite_path).absoluteDir().filePath(path));
    } catch (const std::exception &e) {
        // An unreadable profile costs just the first candidate; the others are still tried.
        log().debug(QStringLiteral("[BOOK_SELECTOR] Profile not read while resolving a PDF path: ") +
                    core::error_text(e));
    }
    const QString project = project_dir.isEmpty() ? project_folder() : project_dir;
    if (!project.isEmpty()) candidates.append(QDir(project).filePath(path));
    // Added without a condition, so the list is never empty and first() below is valid.
    candidates.append(path);
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return candidates.first();
}

// Each word must occur somewhere in the id, title, author or file name, in any order and case.
// With no words all_of() is true, and every book that is not hidden stays.
QList<BookEntry> filter_books(const QList<BookEntry> &books, const BookListView &view) {
    const QString filter = view.filter.trimmed().toLower();
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = filter.split(blanks, Qt::SkipEmptyParts);
    // Asking for the journal lifts the hiding: "EGJ 12" is lowered to "egj 12", so the journal's
    // books stay in and are then matched against both words.
    const bool journal_asked = filter.contains(QLatin1String("journal")) || filter.contains(QLatin1String("egj"));
    QList<BookEntry> kept;
    for (const BookEntry &book : books) {
        if (view.hide_journal && !journal_asked && book.name.startsWith(QLatin1String(JOURNAL_PREFIX))) continue;
        QString haystack = QStringList{QString::number(book.book_id), book.name, book.author,
                                       file_name_of(book.pdf_path)}
                               .join(' ')
                               .toLower();
        // "egj" asks for the journal; let it find the issues whose titles do not spell it.
        if (book.name.startsWith(QLatin1String(JOURNAL_PREFIX))) haystack += QStringLiteral(" egj");
        const bool all = std::all_of(words.begin(), words.end(),
                                     [&](const QString &w) { return haystack.contains(w); });
        if (all) kept.append(book);
    }
    const auto key_less = [&view](const BookEntry &a, const BookEntry &b) {
        switch (view.sort) {
        case BookSortColumn::BookId: return a.book_id < b.book_id;
        case BookSortColumn::Name: return a.name.toLower() < b.name.toLower();
        case BookSortColumn::Author: return a.author.toLower() < b.author.toLower();
        case BookSortColumn::Pdf: return file_name_of(a.pdf_path).toLower() < file_name_of(b.pdf_path).toLower();
        }
        return false;
    };
    // Descending swaps the arguments instead of negating the result: negation would call two equal
    // books each less than the other, which std::stable_sort does not allow. Equal books keep
    // their incoming order in both directions.
    std::stable_sort(kept.begin(), kept.end(), [&](const BookEntry &a, const BookEntry &b) {
        return view.descending ? key_less(b, a) : key_less(a, b);
    });
    return kept;
}

// From Name ascending, a click on Name gives Name descending, and a click on Author then gives
// Author ascending.
void click_sort_heading(BookListView &view, BookSortColumn column) {
    if (view.sort == column) {
        view.descending = !view.descending;
    } else {
        view.sort = column;
        view.descending = false;
    }
}

TemporaryPdf::TemporaryPdf(const QByteArray &bytes) {
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("eklo_book_XXXXXX.pdf")));
    // The file has to outlive the QTemporaryFile object; it is removed by ~TemporaryPdf() or by
    // the error path below.
    file.setAutoRemove(false);
    if (!file.open()) throw core::OSError(QStringLiteral("Cannot create a temporary file: ") + file.errorString());
    // Restricts the file to its owner before any book data is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    path_ = file.fileName();
    // flush() is part of the test because write() may just fill a buffer, and a full disk would
    // then show up later.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // The text is taken before close(), which can reset it. The file is removed here because a
        // constructor that throws gets no destructor call.
        const QString error = file.errorString();
        file.close();
        QFile::remove(path_);
        throw core::OSError(QStringLiteral("Cannot write the temporary PDF: ") + error);
    }
    file.close();
}

TemporaryPdf::~TemporaryPdf() {
    if (!path_.isEmpty()) QFile::remove(path_);
}

// No row, a null PDF and an empty one all give nullopt; a null password comes back as an empty
// string.
std::optional<StoredPdf> read_stored_pdf(qint64 book_id) {
    return with_books_connection(
        [&](const ConnectionPtr &connection, const QString &schema) -> std::optional<StoredPdf> {
            // The two databases take different placeholders, "%s" and "?"; arg() fills in "%1" and
            // leaves "%s" alone.
            const QString sql = connection->is_postgresql()
                                    ? QStringLiteral("SELECT pdf, password FROM %1 WHERE book_id = %s")
                                          .arg(qualified_table(schema, "books"))
                                    : QStringLiteral("SELECT PDF, Password FROM Books WHERE Book_ID = ?");
            Cursor cursor = connection->execute(sql, {book_id});
            const std::optional<Row> row = cursor.fetchone();
            // Ends the transaction the SELECT may have opened; the row is already fetched, so
            // nothing is lost.
            if (connection->is_postgresql()) connection->rollback();
            if (!row) return std::nullopt;
            const QByteArray bytes = (*row)[0].toByteArray();
            if (bytes.isEmpty()) return std::nullopt;
            return StoredPdf{bytes, (*row)[1].toString()};
        });
}

} // namespace eklo::book
