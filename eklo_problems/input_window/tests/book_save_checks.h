#pragma once
// Checks of the book save that run unchanged on SQLite and on PostgreSQL.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/connection.h"

#include <QString>

#include <functional>

namespace eklo::problems::input_window::testing {

struct SaveShelf {
    std::function<book::ConnectionPtr()> connect; // a new connection each time
    QString schema;                               // "" on SQLite
    book::testing::FixtureIds ids;
};

void check_save_updates_and_creates(const SaveShelf &shelf);
void check_save_refusals(const SaveShelf &shelf);
void check_shared_records(const SaveShelf &shelf);
// A failure at each write step leaves the database as it was, seen from a second connection.
void check_failed_saves_write_nothing(const SaveShelf &shelf);
// While the save asks its questions another connection can still write to the database.
void check_questions_hold_no_write_lock(const SaveShelf &shelf);
// One SGF into several slots: unmarked slots refuse before any write, the others are re-pointed.
void check_multiple_save(const SaveShelf &shelf);

} // namespace eklo::problems::input_window::testing
