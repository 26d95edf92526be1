/*
 * Runs the shared SGF import checks on a SQLite file in a temporary folder, and tests how the
 * bytes of an SGF file become text. The fixture creates the database file, gives out connections
 * to it and fills the shelf that a check then uses. The charset test needs no database: it writes
 * small files and compares the text and encoding that come back.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/slots/tests/book_sgf_import_checks.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/sgf_file.h"

#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// The order of the members matters, as path is computed from home. The connect function captures
// this and works while the fixture exists.
struct SqliteImport {
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    fx::ImportShelf shelf;
    SqliteImport() {
        // Creates the file once and closes it; the later connects open it without asking for
        // creation.
        Connection::open_sqlite(path, {.create = true})->close();
        shelf.connect = [this] { return Connection::open_sqlite(path); };
        shelf.config = DatabaseConfig::create_sqlite(path);
        shelf.folder = home.path("files");
        fx::fill_import_shelf(shelf);
    }
};

} // namespace

// The temporary fixture lives until the end of the full expression, so its folder and connect
// function are still there while the check runs.
TEST(BookSgfImport, FolderImportAndRepeat) { fx::check_folder_import_and_repeat(SqliteImport().shelf); }
TEST(BookSgfImport, MergeLinksFile) { fx::check_merge_links_file(SqliteImport().shelf); }
TEST(BookSgfImport, FailuresWriteNothing) { fx::check_failures_write_nothing(SqliteImport().shelf); }
TEST(BookSgfImport, CancelKeepsWhatWasDone) { fx::check_cancel_keeps_what_was_done(SqliteImport().shelf); }

TEST(BookSgfImport, ReadsSgfFilesByTheirCharset) {
    fx::TemporaryDataHome home;
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile f(home.path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return home.path(name);
    };
    QStringEncoder cp1251("windows-1251");
    // The declared charset decides the decoding, and CA is then rewritten to UTF-8 to match the
    // returned text.
    const auto declared = eklo::problems::read_sgf_file(
        put("ru.sgf", QByteArray(cp1251.encode(QStringLiteral("(;CA[windows-1251]C[Задача])")))));
    EXPECT_EQ(declared.text, QStringLiteral("(;CA[UTF-8]C[Задача])"));
    EXPECT_EQ(declared.source_encoding, "windows-1251");
    // Without a CA property, one is inserted right after the first semicolon.
    const auto plain = eklo::problems::read_sgf_file(put("uk.sgf", QStringLiteral("(;C[Відповідь])").toUtf8()));
    EXPECT_EQ(plain.text, QStringLiteral("(;CA[UTF-8]C[Відповідь])"));
    EXPECT_EQ(plain.source_encoding, "utf-8");
    // Bytes that are no UTF-8, declared or not: a Cyrillic word in windows-1251 reads as one, lone
    // high bytes among Latin letters as Latin text.
    EXPECT_EQ(
        eklo::problems::read_sgf_file(put("bad.sgf", QByteArray(cp1251.encode(QStringLiteral("(;C[Задача])"))))).text,
        QStringLiteral("(;CA[UTF-8]C[Задача])"));
    EXPECT_EQ(eklo::problems::read_sgf_file(put("latin.sgf", "(;C[Probl\xE8me 5 cr\xE9\xE9])")).text,
              QStringLiteral("(;CA[UTF-8]C[Problème 5 créé])"));
    // A lone C0 byte is not valid UTF-8, so the declared charset gives way to latin-1.
    EXPECT_EQ(eklo::problems::read_sgf_file(put("lie.sgf", "(;CA[UTF-8]C[\xC0])")).source_encoding, "latin-1");
    EXPECT_THROW(eklo::problems::read_sgf_file(home.path("absent.sgf")), eklo::core::Error);
}
