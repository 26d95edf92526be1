#pragma once
// A small book for the placement store and the section structure, on a SQLite file or a
// PostgreSQL schema, and the store checks both back ends run over it.
#include "eklo_book/db/connection.h"

#include <QString>
#include <functional>

namespace eklo::book::testing {

// Book 5: pages 3 (ru, uk), 5 (ru) and 7 (ru, uk); frames 501 and 502 on page 3 at positions 1
// and 2, frame 503 on page 7 at position 1; contents "Глава 1" (level 1, page 3) and "Раздел"
// (level 2, page 7) with Russian names. Creates the bookshelf tables when missing; commits.
void fill_placement_shelf(const ConnectionPtr &connection, const QString &schema);

// `connect` opens the active profile's database; `config_file` the editor settings file whose
// folder takes the backups.
void check_placement_store(const std::function<ConnectionPtr()> &connect, const QString &schema,
                           const QString &config_file);

} // namespace eklo::book::testing
