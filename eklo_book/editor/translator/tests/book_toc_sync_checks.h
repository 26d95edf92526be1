#pragma once
// The contents page-text update's checks over a small book, run on SQLite and on PostgreSQL.
#include "eklo_book/db/connection.h"

#include <functional>

namespace eklo::book::testing {

// `connect` opens the active profile's database (`schema` on PostgreSQL, empty on SQLite).
void check_book_toc_sync_repository(const std::function<ConnectionPtr()> &connect, const QString &schema);

} // namespace eklo::book::testing
