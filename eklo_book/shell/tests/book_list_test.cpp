/*
 * Covers the book list from pure filtering up to reading and creating books in SQLite shelves. The
 * filter tests work on a fixed list without a database. The others build a shelf in a temporary
 * data home and call activate(), because the functions under test find their database through the
 * active profile. That call must come before the first lookup. The last test checks the lifetime
 * and permissions of temporary PDF files.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/connection.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/shell/book_list.h"
#include "eklo_core/errors.h"
#include "eklo_recognition/testing/foreign_diagrams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Writes a profile file whose single entry "test" is also the active one, replacing what an
// earlier call wrote under that name.
void activate(const fx::TemporaryDataHome &home, const DatabaseConfig &config) {
    QJsonObject profiles{{"test", QJsonObject::fromVariantMap(config.to_dict())}};
    home.write_config_file("db_profiles.json",
                           QJsonDocument(QJsonObject{{"active_profile", "test"}, {"profiles", profiles}}).toJson());
}

// Creates an empty file and its parent folders; for path lookup only its existence matters. The
// file is closed when f goes out of scope.
void touch(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

// The entries are chosen for the edge cases: ids out of order, one journal, an empty author, an
// empty path, and a mix of upper and lower case in titles and file names.
QList<BookEntry> sample_books() {
    return {
        {10, "Tesuji", "Davies", "/b/tesuji.pdf", ""},
        {9, "European Go Journal 2021", "EGJ team", "", ""},
        {2, "life and death", "", "/b/Alpha.pdf", ""},
        {3, "Joseki", "Ishida", "/x/zeta.pdf", "pw"},
    };
}

QList<qint64> ids(const QList<BookEntry> &books) {
    QList<qint64> out;
    for (const BookEntry &b : books) out.append(b.book_id);
    return out;
}

} // namespace

// Each case gives a filter text, whether journals are hidden, a sort column and a direction, with
// the ids expected in display order.
TEST(BookListFilter, WordsJournalsAndSorting) {
    const QList<BookEntry> books = sample_books();
    struct Case {
        BookListView view;
        QList<qint64> expected;
    };
    // Hiding journals yields to a filter that names them: "2021" finds nothing, while "2021 EGJ"
    // and "Journal" find book 9. All words must match, in any order and case, across title,
    // author, id and file name. Sorting ignores case too: "life and death" comes before "Tesuji",
    // although a plain character comparison would put the lower-case "l" after "T". Empty authors
    // and paths sort first.
    const Case cases[] = {
        {{"", true, BookSortColumn::BookId, false}, {2, 3, 10}},
        {{"2021", true, BookSortColumn::BookId, false}, {}},
        {{"2021 EGJ", true, BookSortColumn::BookId, false}, {9}},
        {{"Journal", true, BookSortColumn::BookId, false}, {9}},
        {{"2021", false, BookSortColumn::BookId, false}, {9}},
        {{"davies TESUJI", true, BookSortColumn::BookId, false}, {10}},
        {{"3", true, BookSortColumn::BookId, false}, {3}},
        {{"zeta.pdf", true, BookSortColumn::BookId, false}, {3}},
        {{"pdf", false, BookSortColumn::BookId, false}, {2, 3, 10}},
        {{"x", false, BookSortColumn::BookId, false}, {}}, // folders are not searched
        {{"", false, BookSortColumn::BookId, true}, {10, 9, 3, 2}},
        {{"", false, BookSortColumn::Name, false}, {9, 3, 2, 10}},
        {{"", false, BookSortColumn::Author, false}, {2, 10, 9, 3}},
        {{"", false, BookSortColumn::Pdf, false}, {9, 2, 10, 3}},
        {{"nothing matches", false, BookSortColumn::BookId, false}, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(ids(filter_books(books, c.view)), c.expected) << c.view.filter.toStdString();

    BookListView view;
    // The first click on a column sorts upwards and a second one on the same column turns the
    // order round. Moving to another column starts upwards again, even from a descending order.
    click_sort_heading(view, BookSortColumn::Name);
    EXPECT_EQ(view.sort, BookSortColumn::Name);
    EXPECT_FALSE(view.descending);
    click_sort_heading(view, BookSortColumn::Name);
    EXPECT_TRUE(view.descending);
    click_sort_heading(view, BookSortColumn::Pdf);
    EXPECT_FALSE(view.descending);
}

// The candidate files are created from the lowest priority to the highest, so each new file must
// take over from the one before. Creating them in the opposite order would prove nothing, since
// the first would win throughout.
TEST(ResolvePdfPath, BesideTheShelfThenProjectThenWorkingFolder) {
    fx::TemporaryDataHome home;
    QTemporaryDir shelf_dir, project, work;
    const QString shelf = QDir(shelf_dir.path()).filePath("shelf.sqlite");
    activate(home, DatabaseConfig::create_sqlite(shelf));
    const QString old_cwd = QDir::currentPath();
    // The working folder belongs to the whole process, so it is put back at the end for the tests
    // that follow.
    QDir::setCurrent(work.path());

    EXPECT_EQ(_resolve_pdf_path(QString(), project.path()), std::nullopt);
    EXPECT_EQ(_resolve_pdf_path("/abs/book.pdf", project.path()), QStringLiteral("/abs/book.pdf"));
    EXPECT_EQ(_resolve_pdf_path("~/book.pdf", project.path()), QDir::homePath() + "/book.pdf");

    const QString beside = QDir(shelf_dir.path()).filePath("pdfs/book.pdf");
    EXPECT_EQ(_resolve_pdf_path("pdfs/book.pdf", project.path()), beside) << "none exists: the likeliest place";
    touch(QDir(work.path()).filePath("pdfs/book.pdf"));
    // A hit in the working folder returns the relative path as it was stored, not an absolute one.
    EXPECT_EQ(_resolve_pdf_path("pdfs/book.pdf", project.path()), QStringLiteral("pdfs/book.pdf"));
    touch(QDir(project.path()).filePath("pdfs/book.pdf"));
    EXPECT_EQ(_resolve_pdf_path("pdfs/book.pdf", project.path()), QDir(project.path()).filePath("pdfs/book.pdf"));
    touch(beside);
    EXPECT_EQ(_resolve_pdf_path("pdfs/book.pdf", project.path()), beside);
    QDir::setCurrent(old_cwd);
}

// Book 1 has a path, a password and two translations but no PDF bytes. Book 2 is the reverse:
// bytes, but no path, password, language or translation. Together they cover both the filled and
// the empty side of each lookup.
TEST(BookListSqlite, ReadsBooksDetailsPasswordsAndStoredPdfs) {
    fx::TemporaryDataHome home;
    const QString shelf = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
    create_bookshelf_schema(c);
    c->execute("INSERT INTO books (book_id, primary_language, pdf_path, password, pdf, isbn) VALUES (1, 'en', "
               "'one.pdf', 'secret', NULL, '978')");
    c->execute("INSERT INTO books (book_id, primary_language, pdf_path, password, pdf) VALUES (2, NULL, '', NULL, ?)",
               {QByteArray("%PDF-bytes")});
    c->execute("INSERT INTO book_translations (book_id, language, title, author) VALUES (1, 'en', 'Life', 'Cho'), (1, "
               "'ru', 'Жизнь', 'Чо')");
    c->commit();
    c->close();
    activate(home, DatabaseConfig::create_sqlite(shelf));

    const QList<BookEntry> books = get_books_from_db();
    ASSERT_EQ(books.size(), 2);
    // The list shows the Russian title although the book's primary language is English; the
    // details further down use the primary language instead.
    EXPECT_EQ(books[0], (BookEntry{1, QStringLiteral("Жизнь"), QStringLiteral("Чо"), "one.pdf", "secret"}));
    // A book without any translation row still appears in the list, under a placeholder title.
    EXPECT_EQ(books[1].name, QStringLiteral("No Title"));

    const std::optional<QVariantMap> details = get_book_details(1);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->value("name").toString(), QStringLiteral("Life")) << "primary language only";
    EXPECT_EQ(details->value("isbn").toString(), QStringLiteral("978"));
    EXPECT_EQ(details->value("language").toString(), QStringLiteral("en"));
    EXPECT_TRUE(details->value("structure").toString().isEmpty());
    // The primary language of book 2 is NULL and is reported as "en".
    EXPECT_EQ(get_book_details(2)->value("language").toString(), QStringLiteral("en"));
    EXPECT_FALSE(get_book_details(99));
    EXPECT_EQ(get_book_password(1), QStringLiteral("secret"));
    EXPECT_EQ(get_book_password(2), std::nullopt);
    EXPECT_EQ(_get_book_tuple_by_id(2)->book_id, 2);
    EXPECT_FALSE(_get_book_tuple_by_id(std::nullopt));
    EXPECT_FALSE(_get_book_tuple_by_id(5));

    EXPECT_FALSE(read_stored_pdf(1)) << "no bytes";
    const std::optional<StoredPdf> stored = read_stored_pdf(2);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bytes, QByteArray("%PDF-bytes"));
}

// The profile names a file that does not exist. The lookups must answer with empty results and not
// throw, so a caller can carry on without a database.
TEST(BookListSqlite, AnUnreadableDatabaseGivesNoBooks) {
    fx::TemporaryDataHome home;
    activate(home, DatabaseConfig::create_sqlite(home.path("missing.sqlite")));
    EXPECT_TRUE(get_books_from_db().isEmpty());
    EXPECT_FALSE(get_book_details(1));
    EXPECT_EQ(get_book_password(1), std::nullopt);
}

// Uses a real typeset PDF instead of stub bytes and follows it from creation through the list to
// path lookup. It needs a working LibreOffice; otherwise the assertion stops the test and prints
// the reason.
TEST(NewBookFromPdf, APdfTypesetByLibreOfficeBecomesABookOfTheList) {
    fx::TemporaryDataHome home;
    const QString shelf = home.path("shelf.sqlite");
    {
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        create_bookshelf_schema(c);
        c->commit();
        c->close();
    }
    activate(home, DatabaseConfig::create_sqlite(shelf));
    QString why;
    const std::optional<QByteArray> pdf = eklo::recognition::test_pages::typeset_with_libreoffice(
        QStringLiteral("<html><body><h1>Tesuji</h1><p>Black to play.</p></body></html>"), {}, &why);
    ASSERT_TRUE(pdf) << why.toStdString();
    QDir().mkpath(home.path("books"));
    QFile file(home.path("books/Tesuji for beginners.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*pdf);
    file.close();

    const QString working = QDir::currentPath();
    // The relative path below resolves only from this folder. It is restored right after the call,
    // so the later checks show that the stored path no longer depends on it.
    QDir::setCurrent(home.path());
    const BookEntry made = create_book_from_pdf(QStringLiteral("books/Tesuji for beginners.pdf"), std::nullopt);
    QDir::setCurrent(working);
    // The same file a second time makes a second book: entries are not merged by path. Only this
    // one carries a password.
    const BookEntry locked = create_book_from_pdf(file.fileName(), QStringLiteral("pw"));
    const QList<BookEntry> books = get_books_from_db();
    ASSERT_EQ(books.size(), 2);
    EXPECT_EQ(books[0], made);
    EXPECT_EQ(books[0].name, QStringLiteral("Tesuji for beginners"));
    EXPECT_EQ(books[0].pdf_path, QFileInfo(file).absoluteFilePath()) << "stored absolute";
    EXPECT_EQ(get_book_password(made.book_id), std::nullopt);
    EXPECT_EQ(books[1], locked);
    EXPECT_EQ(get_book_password(locked.book_id), QStringLiteral("pw"));
    EXPECT_EQ(_resolve_pdf_path(books[0].pdf_path), QFileInfo(file).absoluteFilePath());

    // A missing file must throw before a row is added, hence the count of two afterwards.
    EXPECT_THROW(create_book_from_pdf(home.path("gone.pdf"), std::nullopt), eklo::core::FileNotFoundError);
    EXPECT_EQ(get_books_from_db().size(), 2);
}

TEST(TemporaryPdf, IsPrivateUniqueAndRemovedWithItsOwner) {
    QString first_path;
    {
        TemporaryPdf first("%PDF-1");
        TemporaryPdf second("%PDF-2");
        first_path = first.path();
        EXPECT_NE(first.path(), second.path());
        EXPECT_TRUE(first.path().endsWith(".pdf"));
        // The mask picks the read bits of group and others and the write bit of others; a result
        // of 0 means none of them is set.
        EXPECT_EQ(QFileInfo(first.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
        QFile f(first.path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("%PDF-1"));
    }
    // Both owners went out of scope with the block above, so the file must be gone by now. The
    // path was copied out beforehand to allow this check.
    EXPECT_FALSE(QFile::exists(first_path));
}
