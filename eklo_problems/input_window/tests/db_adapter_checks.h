#pragma once
// Checks of the book database adapter that run unchanged on SQLite and on PostgreSQL.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/connection.h"

#include <QString>

namespace eklo::problems::input_window::testing {

// `schema`: the PostgreSQL schema of the fixture ("" on SQLite).
void check_diagram_records(const book::ConnectionPtr &connection, const QString &schema,
                           const book::testing::FixtureIds &ids);
void check_slot_reads(const book::ConnectionPtr &connection, const QString &schema,
                      const book::testing::FixtureIds &ids);
void check_link_repointing(const book::ConnectionPtr &connection, const QString &schema,
                           const book::testing::FixtureIds &ids);
// The save dialog's next free position on a page: its links counted + 1.
void check_next_free_position(const book::ConnectionPtr &connection, const QString &schema,
                              const book::testing::FixtureIds &ids);

// The open dialog's rows and the change of a slot's variant.
void check_slot_list_and_variant_change(const book::ConnectionPtr &connection, const QString &schema,
                                        const book::testing::FixtureIds &ids);

} // namespace eklo::problems::input_window::testing
