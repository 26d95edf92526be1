// The stored-text replacement on a SQLite bookshelf.
#include "eklo_book/generator/testing/saved_text_replacement_checks.h"

#include <gtest/gtest.h>

namespace {

using namespace eklo::book::generator::testing;

// A new fixture object is built for each test, so each check starts with its own SqliteTestShelf.
// Nothing is skipped here, because SQLite needs no running server.
struct SqliteShelf : ::testing::Test {
    eklo::book::testing::SqliteTestShelf sqlite;
};

TEST_F(SqliteShelf, TheSearchReadsByPageAndLanguageWithinBounds) {
    check_the_search_reads_by_page_and_language_within_bounds(sqlite.shelf);
}
TEST_F(SqliteShelf, AWriteKeepsItsHistoryAndTheUndoPutsTheTextsBack) {
    check_a_write_keeps_its_history_and_the_undo_puts_the_texts_back(sqlite.shelf);
}
TEST_F(SqliteShelf, ChangedTextsAndDatabasesRefuseTheWholeWrite) {
    check_changed_texts_and_databases_refuse_the_whole_write(sqlite.shelf);
}

} // namespace
