// The book save on SQLite files.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_problems/input_window/tests/book_save_checks.h"

#include <gtest/gtest.h>

using namespace eklo::problems::input_window::testing;
namespace bt = eklo::book::testing;

namespace {
// Runs the shared book-save checks against SQLite, with a new shelf for each test and the
// asserting left to the check functions. The constructor fills the shelf through one connection
// and closes it before a check starts.
struct SqliteSaveShelf {
    bt::SqliteTestShelf file;
    SaveShelf shelf;
    SqliteSaveShelf() {
        // The lambda holds `this`, so the object must stay where it was built; a copy would still
        // connect through the old one.
        shelf.connect = [this] { return file.shelf.connect(); };
        auto c = shelf.connect();
        shelf.ids = bt::make_current_bookshelf(c);
        c->close();
    }
};
} // namespace

TEST(BookSaveSqlite, UpdatesAndCreates) {
    SqliteSaveShelf s;
    check_save_updates_and_creates(s.shelf);
}

TEST(BookSaveSqlite, Refusals) {
    SqliteSaveShelf s;
    check_save_refusals(s.shelf);
}

TEST(BookSaveSqlite, SharedRecords) {
    SqliteSaveShelf s;
    check_shared_records(s.shelf);
}

TEST(BookSaveSqlite, FailedSavesWriteNothing) {
    SqliteSaveShelf s;
    check_failed_saves_write_nothing(s.shelf);
}

TEST(BookSaveSqlite, MultipleSave) {
    SqliteSaveShelf s;
    check_multiple_save(s.shelf);
}

TEST(BookSaveSqlite, QuestionsHoldNoWriteLock) {
    SqliteSaveShelf s;
    check_questions_hold_no_write_lock(s.shelf);
}
