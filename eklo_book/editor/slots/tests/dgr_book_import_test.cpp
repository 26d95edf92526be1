/*
 * Checks how DGR file and folder names are read and written, then runs the shared import checks on
 * a SQLite file. The name tests need no database, only a temporary folder where the disk matters.
 * The shelf tests each build a SqliteTestShelf, wrap it with sqlite_shelf and hand it to the
 * checks that the PostgreSQL tests use too. The last test covers a schema that lacks most book
 * tables.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/slots/dgr_book_import.h"
#include "eklo_book/editor/slots/tests/dgr_book_import_checks.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Takes over only the connection factory and the config, so the SqliteTestShelf has to stay alive
// in the calling test.
fx::SlotShelf sqlite_shelf(const fx::SqliteTestShelf &file) {
    fx::SlotShelf s;
    s.connect = file.shelf.connect;
    s.config = file.shelf.config;
    return s;
}

} // namespace

TEST(DgrNames, ReferencesVariantsAndBookNames) {
    const struct {
        const char *path;
        std::optional<DgrReference> with_variant, base;
    } cases[] = {
        {"/b/drl2-gl3-p12-1.dgr", DgrReference{3, "p", 12, 1}, DgrReference{3, "p", 12, 0}},
        {"drl2-gl3-p12b.dgr", DgrReference{3, "p", 12, 2}, std::nullopt},
        {"drl2-gl3-d4.dgr", DgrReference{3, "d", 4, 0}, DgrReference{3, "d", 4, 0}},
        {"GL3-P12_2.DGR", DgrReference{3, "p", 12, 2}, DgrReference{3, "p", 12, 0}},
        {"xgl3-p12.dgr", std::nullopt, std::nullopt},
        {"drl2-gl3-q12.dgr", std::nullopt, std::nullopt},
        {"notes.dgr", std::nullopt, std::nullopt},
    };
    // Both parsers see every path. A numeric suffix becomes the variant in the first and is
    // dropped to 0 in the second; the letter suffix of p12b counts as 2 in the first and makes the
    // second refuse the name.
    for (const auto &c : cases) {
        EXPECT_EQ(_dgr_reference_and_variant(c.path), c.with_variant) << c.path;
        EXPECT_EQ(_dgr_reference_from_path(c.path), c.base) << c.path;
    }
    // Padding is a minimum width, not a cut: page 7 becomes p007, while 1234 keeps its four
    // digits.
    EXPECT_EQ(_dgr_book_sgf_name(12, 7, 3), "book_12_p007_03.sgf");
    EXPECT_EQ(_dgr_book_sgf_name(12, 1234, 12, true), "book_12_p1234_12_merged.sgf");
    EXPECT_EQ(_dgr_base_path("/b/drl2-gl3-p12-1.dgr"), "/b/drl2-gl3-p12.dgr");
    EXPECT_EQ(_dgr_base_path("/b/drl2-gl3-p12_3.dgr"), "/b/drl2-gl3-p12.dgr");
    EXPECT_EQ(_dgr_base_path("/b/drl2-gl3-p12.dgr"), "/b/drl2-gl3-p12.dgr");
    // Case and the separator before the number do not matter, but the word does: Lesson 4 yields
    // no chapter.
    for (const auto &[folder, chapter] : QList<std::pair<const char *, std::optional<int>>>{
             {"/x/Glava12", 12}, {"/x/Chapter 12", 12}, {"/x/chapter_3", 3}, {"/x/GLAVA-4", 4}, {"/x/Lesson 4", {}}})
        EXPECT_EQ(_dgr_chapter_from_folder(folder), chapter) << folder;
}

TEST(DgrNames, ChapterFoldersInNaturalOrderAndReportsNamedToTheSecond) {
    QTemporaryDir dir;
    for (const char *name : {"Glava10", "Glava2", "Glava02"}) QDir(dir.path()).mkpath(name);
    // Glava2 and Glava02 both stand for chapter 2, so the choice between them has to be fixed;
    // Glava02 wins.
    EXPECT_EQ(_dgr_resolve_chapter_folder(dir.path(), 2), dir.filePath("Glava02"));
    // A path that is itself the chapter's folder comes back unchanged.
    EXPECT_EQ(_dgr_resolve_chapter_folder(dir.filePath("Glava10"), 10), dir.filePath("Glava10"));
    const QString first = dgr_unique_report_path(dir.path(), "dgr_import_book_1_20261231_234005");
    // Opening for writing creates the empty file, which makes the name taken; the second call then
    // has to add _2.
    QFile(first).open(QIODevice::WriteOnly);
    EXPECT_EQ(QFileInfo(dgr_unique_report_path(dir.path(), "dgr_import_book_1_20261231_234005")).fileName(),
              "dgr_import_book_1_20261231_234005_2.txt");
}

TEST(DgrBookImport, PreparationOnSqlite) {
    fx::SqliteTestShelf file;
    fx::SlotShelf s = sqlite_shelf(file);
    fx::check_dgr_preparation(s);
}

TEST(DgrBookImport, DirectImportOnSqlite) {
    fx::SqliteTestShelf file;
    fx::SlotShelf s = sqlite_shelf(file);
    fx::check_dgr_direct_import(s);
}

TEST(DgrBookImport, ScopesOnSqlite) {
    fx::SqliteTestShelf file;
    fx::SlotShelf s = sqlite_shelf(file);
    fx::check_dgr_import_scopes(s);
}

TEST(DgrBookImport, ASchemaWithoutTheBookTablesIsRefused) {
    fx::SqliteTestShelf file;
    fx::SlotShelf s = sqlite_shelf(file);
    // With this single table present, the refusal has to come from the missing others, not from an
    // empty database.
    s.connect()->execute("CREATE TABLE book_pages (page_id INTEGER)");
    QTemporaryDir dir;
    // The folder holds a properly named, built file, so the folder gives no cause for the error.
    eklo::problems::dgr::testing::write_bytes(dir.path(), "drl2-gl2-p5.dgr",
                                              eklo::problems::dgr::testing::DgrBuilder(19, 19).bytes());
    DgrImportRequest request;
    request.book_id = 1;
    request.dgr_folder = dir.path();
    // Captures s by reference: neither request nor the copy in prepare may be used after s is
    // gone.
    request.open_connection = [&s] {
        BooksConnection b;
        b.connection = s.connect();
        return b;
    };
    try {
        _import_dgr_diagrams_into_book(request);
        // Reached only if nothing was thrown; without it a silent success would pass.
        ADD_FAILURE();
    } catch (const eklo::core::Error &e) {
        EXPECT_EQ(e.message(), "DGR import requires the book tables and existing markup links.");
    }
    DgrPrepareRequest prepare;
    prepare.book_id = 1;
    prepare.dgr_folder = dir.path();
    prepare.open_connection = request.open_connection;
    try {
        _prepare_dgr_sgf_files(prepare);
        ADD_FAILURE();
    } catch (const eklo::core::Error &e) {
        EXPECT_EQ(e.message(), "DGR preparation requires existing book text and markup links.");
    }
}
