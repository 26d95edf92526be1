#pragma once
// The book list of the active database profile, the selector's filtering and sorting, and the
// PDF of a book: its stored path resolved, or the bytes kept in the database.
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace eklo::book {

struct BookEntry {
    qint64 book_id = 0;
    QString name;
    QString author;
    QString pdf_path;
    QString password;
    bool operator==(const BookEntry &) const = default;
};

// Every book of the active profile (titles in Russian where a book has them); empty when the
// database cannot be read (logged under "[BOOK_SELECTOR]").
QList<BookEntry> get_books_from_db();
// book_id, name, author, publisher, year, isbn, printed, language, num_pages, pdf, pdf_path,
// password, preface, structure; nothing when the book is missing or the read fails.
std::optional<QVariantMap> get_book_details(qint64 book_id);
// The stored PDF password; nothing when there is none or the read fails.
std::optional<QString> get_book_password(qint64 book_id);
std::optional<BookEntry> _get_book_tuple_by_id(const std::optional<qint64> &book_id);
// A new book in the active profile's bookshelf for a PDF file: named after the file, with the
// file's absolute path and its password (nothing for none). Its entry as the book list gives it.
// FileNotFoundError for a missing file; database errors reach the caller.
BookEntry create_book_from_pdf(const QString &pdf_path, const std::optional<QString> &password);

// The path to open for a stored PDF path; nothing for an empty path. project_dir: the book tools'
// own folder (empty: project_folder()).
std::optional<QString> _resolve_pdf_path(const QString &pdf_path, const QString &project_dir = QString());
// The book tools' own folder: their per-user data folder (which holds "db_profiles.json"). Never
// the folder the programs were built from or installed into: nothing is written there.
QString project_folder();

enum class BookSortColumn { BookId, Name, Author, Pdf };
struct BookListView {
    QString filter;
    bool hide_journal = true;
    BookSortColumn sort = BookSortColumn::BookId;
    bool descending = false;
};
inline constexpr const char *JOURNAL_PREFIX = "European Go Journal";
// The books the selector shows for this filter, hide-journal flag and sort.
QList<BookEntry> filter_books(const QList<BookEntry> &books, const BookListView &view);
// A click on a heading: the column ascending, or the reverse direction for the current column.
void click_sort_heading(BookListView &view, BookSortColumn column);

// A PDF kept in the database, written to a private temporary file (owner-only, unique name)
// that is removed when this object goes.
class TemporaryPdf {
public:
    explicit TemporaryPdf(const QByteArray &bytes);
    ~TemporaryPdf();
    TemporaryPdf(const TemporaryPdf &) = delete;
    TemporaryPdf &operator=(const TemporaryPdf &) = delete;
    const QString &path() const { return path_; }

private:
    QString path_;
};

struct StoredPdf {
    QByteArray bytes;
    QString password;
};
// The columns pdf and password of the book's row; nothing when there is no row or no bytes.
// Raises on database errors.
std::optional<StoredPdf> read_stored_pdf(qint64 book_id);

} // namespace eklo::book
