/*
 * Tests building and importing book packages against real SQLite bookshelves in a temporary
 * folder. The fixture makes a source bookshelf and a good package before each test; the tests then
 * import that package, or a damaged one, and look at the bookshelf that results. Damaged packages
 * are put together by raw_zip and manifest_for, bypassing the builder's own checks. A refusal has
 * to carry the expected message and leave the target bookshelf unchanged, or absent if it did not
 * exist.
 */
#include "eklo_reader/packages/book_package.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/data/sql_session.h"
#include "eklo_reader/data/tests/test_bookshelf.h"
#include "eklo_reader/packages/package_archive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace eklo::reader;

namespace {

// Hashes the file's bytes rather than its rows, so even a write that leaves the same rows behind
// shows up.
QByteArray digest(const QString &path) {
    return QCryptographicHash::hash(eklo::core::read_file_bytes(path), QCryptographicHash::Sha256);
}

// Reads the first column of the first row, so the query must give at least one row, as a COUNT
// does.
int count(const QString &shelf, const QString &sql) {
    SqlSession db = SqlSession::sqlite(shelf);
    return db.rows(sql).front().first().toInt();
}

// A ZIP written directly, so entries the builder would refuse can be made.
void raw_zip(const QString &path, const QList<std::pair<QByteArray, QByteArray>> &entries) {
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    // A failed ASSERT returns from this helper only, not from the test calling it; it also needs
    // the helper to return void.
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto &[name, data] : entries) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        archive_entry_set_size(e, data.size());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, data.constData(), static_cast<size_t>(data.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

QByteArray sha_hex(const QByteArray &data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Checksums are always the true ones. A listed_size of 0 or more replaces the size of every listed
// file, so a manifest can lie about sizes alone. The version is a QJsonValue so that strings, null
// and fractions can be tried.
QByteArray manifest_for(const QList<std::pair<QByteArray, QByteArray>> &files, int book_id = 1,
                        const QJsonValue &version = 1, qint64 listed_size = -1) {
    QJsonObject listed;
    for (const auto &[name, data] : files)
        listed.insert(QString::fromUtf8(name), QJsonObject{{"sha256", QString(sha_hex(data))},
                                                           {"size", listed_size < 0 ? data.size() : listed_size}});
    return eklo::core::to_json_text(QJsonObject{{"format", "eklo-book"},
                                                {"format_version", version},
                                                {"book_id", book_id},
                                                {"database", "book.db"},
                                                {"files", listed}});
}

} // namespace

class BookPackageTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so no test sees another's files, and the
    // temporary folder goes away with the fixture.
    void SetUp() override {
        source = dir.filePath("source.sqlite");
        test_support::make_test_bookshelf(source);
        package = dir.filePath("Eklo_Book_1.eklo-book");
        build_book_package(source, 1, package);
    }
    QTemporaryDir dir;
    QString source;
    QString package;
};

TEST_F(BookPackageTest, BuildsAndImportsIntoAnEmptyBookshelf) {
    // The folder "new" does not exist yet, so the import has to create it along with the
    // bookshelf.
    const QString target = dir.filePath("new/shelf.sqlite");
    const QVariantMap result = import_book_package(package, target);
    EXPECT_EQ(result.value("book_id").toInt(), 1);
    EXPECT_EQ(result.value("pages").toInt(), 4);
    DatabaseManager db(target);
    ASSERT_EQ(db.get_books().size(), 1);
    EXPECT_EQ(db.get_book(1)->value("Book_Name").toString(), "Basic Go");
    const auto [text, diagrams] = db.get_page_content(1, 1);
    EXPECT_EQ(text, "Page one @DIAGRAM1:A@");
    ASSERT_EQ(diagrams.size(), 2);
    EXPECT_EQ(diagrams[0].name.value_or(""), "Ladder");
    // The diagram's id is taken from the page just read, not written as a number, so the test does
    // not depend on the ids the import gives out.
    EXPECT_EQ(db.get_diagram(diagrams[0].dia_id)->sgf, "(;SZ[19]AB[dd])");
    EXPECT_EQ(db.get_book_parts(1).size(), 3);
    EXPECT_EQ(db.get_book_pdf_blob(1).value_or(""), QByteArray("%PDF-"));
    // Searching on from page 1, the same diagram next appears on page 3.
    EXPECT_EQ(db.find_later_page_for_diagram(1, diagrams[0].dia_id, 1), 3);
}

TEST_F(BookPackageTest, ReimportReplacesTheEarlierCopyAndKeepsOtherBooks) {
    const QString target = dir.filePath("shelf.sqlite");
    // The target already holds books 1 and 2, so the first import replaces a copy and the second
    // replaces the imported one.
    test_support::make_test_bookshelf(target);
    import_book_package(package, target);
    import_book_package(package, target);
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM books"), 2);
    // Without replacement the three copies of book 1 would add up to 12 pages.
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM book_pages WHERE book_id = 1"), 4);
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM book_pages WHERE book_id = 2"), 1);
    // These counts cover the whole bookshelf, so rows left behind by a replaced copy would raise
    // them.
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM page_translations"), 6);
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM page_diagram_links"), 5);
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM book_diagrams"), 2);
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM content_translations"), 3);
    // every link points at a page and a diagram of the book
    EXPECT_EQ(count(target,
                    "SELECT COUNT(*) FROM page_diagram_links l JOIN book_pages p ON p.page_id = l.page_id "
                    "JOIN book_diagrams d ON d.diagram_id = l.diagram_id WHERE p.book_id = 1 AND d.book_id = 1"),
              5);
}

TEST_F(BookPackageTest, ExternalPdfTravelsInThePackage) {
    const QString pdf = dir.filePath("printed.pdf");
    eklo::core::write_file_atomic(pdf, "%PDF-1.4 printed");
    // Builds over the fixture's package. The given file must win over the PDF stored in the
    // bookshelf, which is just "%PDF-".
    build_book_package(source, 1, package, pdf);
    const QString target = dir.filePath("shelf.sqlite");
    import_book_package(package, target);
    EXPECT_EQ(DatabaseManager(target).get_book_pdf_blob(1).value_or(""), QByteArray("%PDF-1.4 printed"));
    // The source bookshelf has no book 42.
    EXPECT_THROW(build_book_package(source, 42, package), eklo::core::ValueError);
}

// A file given as the book's PDF that is not one is refused, naming the file, and no package is
// written: an empty file, random bytes, a 2 GiB sparse file, a text.
TEST_F(BookPackageTest, AGivenPdfThatIsNotOneIsRefused) {
    QByteArray noise(4096, '\0');
    quint32 seed = 11;
    // A fixed seed gives the same bytes on each run. The product wraps at 32 bits and the top byte
    // is kept: the first step gives 3548745448, whose top byte is 211, so the noise does not begin
    // like a PDF.
    for (char &c : noise) c = char((seed = seed * 1103515245u + 12345u) >> 24);
    const QString refused = dir.filePath("refused.eklo-book");
    const struct {
        const char *name;
        QByteArray bytes;
        qint64 size; // -1: the bytes' size
        const char *says;
    } cases[] = {
        {"empty.pdf", {}, -1, "is empty"},
        {"noise.pdf", noise, -1, "is not a PDF file"},
        {"sparse.pdf", {}, 2LL << 30, "is not a PDF file"},
        {"notes.pdf", "Chapter 1\nthe header comes only far on\n" + QByteArray(2000, 'x') + "%PDF-1.4", -1,
         "is not a PDF file"},
    };
    // In notes.pdf the marker does appear, but at offset 2039 (10 + 29 + 2000 bytes before it), so
    // a check that searched the whole file for it would wrongly accept the text.
    for (const auto &c : cases) {
        const QString pdf = dir.filePath(QString::fromLatin1(c.name));
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Growing the empty file leaves a hole, so 2 GiB takes hardly any disk space where the
        // file system supports sparse files.
        if (c.size >= 0) ASSERT_TRUE(f.resize(c.size));
        f.close();
        try {
            build_book_package(source, 1, refused, pdf);
            ADD_FAILURE() << c.name << " was taken";
        } catch (const eklo::core::Error &e) {
            // The full path must be in the message, not just the file's name.
            EXPECT_TRUE(e.message().contains(pdf) && e.message().contains(QString::fromLatin1(c.says)))
                << c.name << ": " << e.message().toStdString();
        }
        // The cases share this output path, so a file left by one would also fail the next.
        EXPECT_FALSE(QFile::exists(refused)) << c.name;
        QFile::remove(pdf);
    }
}

TEST_F(BookPackageTest, BadPackagesLeaveTheBookshelfAsItWas) {
    const QString target = dir.filePath("shelf.sqlite");
    test_support::make_test_bookshelf(target);
    // Taken once, before any case runs: each bad package is measured against the same untouched
    // state.
    const QByteArray before = digest(target);

    // a book database without page texts
    const QString thin_db = dir.filePath("thin.sqlite");
    {
        // The inner block ends the session before the file is read as bytes below.
        SqlSession db = SqlSession::sqlite(thin_db);
        db.exec("CREATE TABLE books (book_id INTEGER PRIMARY KEY)");
        db.exec("CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INTEGER, page_number INTEGER)");
        db.exec("INSERT INTO books VALUES (1)");
    }
    const QByteArray thin = eklo::core::read_file_bytes(thin_db);
    // Listed with its true checksum further down, so this content gets past the checksum and has
    // to be refused when it is opened as a database.
    const QByteArray good_db = "not a database";
    QByteArray tampered = thin; // same size, other bytes
    // Flipping the lowest bit of the last byte keeps the size, so the checksum is what gives the
    // change away.
    tampered[tampered.size() - 1] = char(tampered.back() ^ 1);

    // The message is a fragment to be found in the error, which pins down the rule that refused
    // the package and not just that something did.
    struct Case {
        const char *what;
        std::function<void(const QString &)> make;
        const char *message;
    };
    QList<Case> cases = {
        {"not a ZIP", [](const QString &p) { eklo::core::write_file_atomic(p, "plain text, no archive"); },
         "is not a ZIP archive"},
        {"no manifest",
         [&](const QString &p) {
             raw_zip(p, {{"book.db", thin}});
         },
         "manifest.json is missing"},
        {"checksum mismatch",
         [&](const QString &p) {
             raw_zip(p, {{"manifest.json", manifest_for({{"book.db", thin}})}, {"book.db", tampered}});
         },
         "book.db does not match its SHA-256 checksum"},
        {"missing tables",
         [&](const QString &p) {
             raw_zip(p, {{"manifest.json", manifest_for({{"book.db", thin}})}, {"book.db", thin}});
         },
         "the book database lacks the table page_translations"},
        {"not a database",
         [&](const QString &p) {
             raw_zip(p, {{"manifest.json", manifest_for({{"book.db", good_db}})}, {"book.db", good_db}});
         },
         "the book database cannot be read"},
        {"path traversal",
         [&](const QString &p) {
             // book.db is missing here as well, but the expected message shows that the entry name
             // is refused first.
             raw_zip(p, {{"manifest.json", manifest_for({{"book.db", thin}})}, {"../../escaped.db", thin}});
         },
         "unsafe entry name ../../escaped.db"},
        {"absolute path",
         [&](const QString &p) {
             raw_zip(p, {{"/tmp/abs.db", thin}});
         },
         "unsafe entry name /tmp/abs.db"},
        {"manifest not JSON",
         [&](const QString &p) {
             raw_zip(p, {{"manifest.json", "{"}});
         },
         "manifest.json is not a JSON object"},
        {"unlisted entry",
         [&](const QString &p) {
             raw_zip(p, {{"manifest.json", manifest_for({{"book.db", thin}})},
                         {"book.db", thin},
                         {"extra.bin", QByteArray(4096, 'x')}});
         },
         "the entry extra.bin is not listed in manifest.json"},
        {"unlisted entry before the manifest",
         [&](const QString &p) {
             // big.bin comes ahead of the manifest, so the refusal must not depend on having read
             // the list before meeting the entry.
             raw_zip(p, {{"big.bin", QByteArray(4096, 'x')},
                         {"manifest.json", manifest_for({{"book.db", thin}})},
                         {"book.db", thin}});
         },
         "the entry big.bin is not listed in manifest.json"},
        {"entry over its listed size",
         [&](const QString &p) {
             // The listed size of 100 acts as the cap. A SQLite file's header alone takes 100
             // bytes, so a database with tables is always larger.
             raw_zip(p, {{"manifest.json", manifest_for({{"book.db", thin}}, 1, 1, 100)}, {"book.db", thin}});
         },
         "the entry book.db is too large"},
        {"listed sizes over the maximum",
         [&](const QString &p) {
             // The real entry is small, so the refusal comes from the listed 5368709120 bytes. The
             // shift needs qint64, as 5 << 30 does not fit a 32-bit int.
             raw_zip(p,
                     {{"manifest.json", manifest_for({{"book.db", thin}}, 1, 1, qint64(5) << 30)}, {"book.db", thin}});
         },
         "the package holds more than"},
        {"huge manifest",
         [&](const QString &p) {
             // 2 MiB of spaces: the size limit has to strike before anything is parsed as JSON.
             raw_zip(p, {{"manifest.json", QByteArray(2 << 20, ' ')}});
         },
         "the entry manifest.json is too large"},
    };
    // Only format versions this reader knows, as whole numbers, are read.
    for (const QJsonValue &version :
         {QJsonValue("2"), QJsonValue("1"), QJsonValue(1e300), QJsonValue(2), QJsonValue(1.5), QJsonValue(0),
          QJsonValue(-1), QJsonValue(QJsonValue::Null), QJsonValue(true)})
        cases.append(
            {"format version",
             [&, version](const QString &p) {
                 // The version is captured by value because the loop variable is gone by the time
                 // the case runs. A loose conversion to int would turn 1.5 into 1 and let it
                 // through.
                 raw_zip(p, {{"manifest.json", manifest_for({{"book.db", thin}}, 1, version)}, {"book.db", thin}});
             },
             "the package was made by a newer version of Eklo"});
    for (const Case &c : cases) {
        const QString bad = dir.filePath("bad.eklo-book");
        // Removes the previous case's package, so a case that failed to write its own cannot pass
        // on the old one.
        QFile::remove(bad);
        c.make(bad);
        try {
            import_book_package(bad, target);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const eklo::core::ValueError &e) {
            // Only ValueError is caught, so a bad package that raised another kind of error would
            // fail the test.
            EXPECT_TRUE(e.message().startsWith("Not a valid book package: ")) << c.what;
            EXPECT_TRUE(e.message().contains(c.message)) << c.what << ": " << e.what();
        }
        EXPECT_EQ(digest(target), before) << c.what;
        // a bookshelf that did not exist is not left behind either
        const QString fresh = dir.filePath("fresh.sqlite");
        // The same package again, now with no bookshelf at the target: the refusal must come
        // without leaving a new file there.
        EXPECT_THROW(import_book_package(bad, fresh), eklo::core::ValueError) << c.what;
        EXPECT_FALSE(QFile::exists(fresh)) << c.what;
    }
    // This is where "../../escaped.db" would land from an extraction folder lying directly in the
    // temporary folder.
    EXPECT_FALSE(QFile::exists(dir.filePath("../escaped.db")));
}

TEST_F(BookPackageTest, TotalSizeIsCappedByTheConfiguredMaximum) {
    const QString target = dir.filePath("shelf.sqlite");
    PackageImportOptions options;
    // Less than the good package holds, so its size is the one thing wrong with it.
    options.max_total_bytes = 1000;
    try {
        import_book_package(package, target, options);
        ADD_FAILURE() << "no error";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_TRUE(e.message().contains("the package holds more than 1000 bytes")) << e.what();
    }
    EXPECT_FALSE(QFile::exists(target));
    // The same package and target now succeed, which shows that the limit alone caused the refusal
    // and that the failed attempt does not block a later one.
    options.max_total_bytes = MAX_PACKAGE_BYTES;
    EXPECT_EQ(import_book_package(package, target, options).value("book_id").toInt(), 1);
}

TEST_F(BookPackageTest, FoldersOfKilledImportsAreRemovedAtTheNextImport) {
    const QString work = dir.filePath("work");
    QProcess ended;
    // A program that ends at once gives a process that is certainly over.
    ended.start("true", {});
    ASSERT_TRUE(ended.waitForFinished());
    // QProcess gives 0 as the id when no program is running; the fixed number is used then.
    const qint64 dead = ended.processId() > 0 ? ended.processId() : 999999;
    const QString prefix = QString(IMPORT_FOLDER_PREFIX);
    const QString stale = work + "/" + prefix + QString::number(dead) + "-aB3dE9";
    // The parent of the test process is still running and is not the importing process itself, so
    // its folder stands for another import under way.
    const QString live = work + "/" + prefix + QString::number(::getppid()) + "-xY7zQ1";
    for (const QString &folder : {stale, live}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        // A file inside makes the folder non-empty, so removing it has to take its contents along.
        eklo::core::write_file_atomic(folder + "/entry_2.bin", "left over");
    }
    PackageImportOptions options;
    // Leftover folders are looked for in this folder, so the import must be pointed at it.
    options.work_dir = work;
    import_book_package(package, dir.filePath("shelf.sqlite"), options);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(live)); // its process still runs
    // The import's own folder is gone too.
    EXPECT_EQ(QDir(work).entryList({prefix + "*"}, QDir::Dirs).size(), 1);
}
