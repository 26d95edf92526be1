/*
 * Runs the shared SGF import checks against a PostgreSQL test schema. The fixture fills its shelf
 * while it is being built, and the test macro asks whether a server was there before it hands the
 * shelf to a check.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/slots/tests/book_sgf_import_checks.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// The connect function captures this, so the fixture must stay in place for as long as the shelf
// is used. Without a server the constructor returns early and leaves connect empty, which is why
// ok() has to be asked first.
struct PgImport {
    fx::TemporaryDataHome home;
    fx::PgTestSchema schema;
    fx::ImportShelf shelf;
    bool ok() const { return schema.ok(); }
    PgImport() {
        if (!schema.ok()) return;
        shelf.connect = [this] { return schema.connect(); };
        shelf.config = schema.config();
        shelf.folder = home.path("files");
        fx::fill_import_shelf(shelf);
    }
};

} // namespace

#define PG_IMPORT_TEST(name, check)                                                                                    \
    TEST(BookSgfImportPg, name) {                                                                                      \
        PgImport s;                                                                                                    \
        if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";                                                      \
        fx::check(s.shelf);                                                                                            \
    }

PG_IMPORT_TEST(FolderImportAndRepeat, check_folder_import_and_repeat)
PG_IMPORT_TEST(MergeLinksFile, check_merge_links_file)
PG_IMPORT_TEST(FailuresWriteNothing, check_failures_write_nothing)
PG_IMPORT_TEST(CancelKeepsWhatWasDone, check_cancel_keeps_what_was_done)
