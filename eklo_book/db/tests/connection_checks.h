#pragma once
// Connection checks that run unchanged on a SQLite file and on a PostgreSQL schema.
#include "eklo_book/db/connection.h"

namespace eklo::book::testing {

// Every writing statement form joins the connection's transaction, so rollback() undoes it.
void check_writing_forms_roll_back(const ConnectionPtr &c);
// The Transaction guard: commit at scope end, rollback on an exception, savepoints when nested.
void check_transaction_guard(const ConnectionPtr &c);
// Kept statements follow another session's schema change (`other` is a second connection to the
// same database); a streamed result survives other statements run while it is read.
void check_statement_reuse(const ConnectionPtr &c, const ConnectionPtr &other);
void check_streamed_reads(const ConnectionPtr &c);
// A statement that fails after its first rows raises, read at once or streamed (also when another
// statement settles the stream), and an autocommit INSERT ... RETURNING whose commit fails raises
// instead of giving the id of a row that is not stored.
void check_errors_after_the_first_row(const ConnectionPtr &c);

} // namespace eklo::book::testing
