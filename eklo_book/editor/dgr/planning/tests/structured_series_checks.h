#pragma once
// The structured series plan and import over a six-page book of four chapters and a folder of DGR
// files written by the test, the same on a SQLite file and a PostgreSQL schema.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <functional>
#include <optional>

namespace eklo::book::testing {

struct SeriesShelf {
    std::function<ConnectionPtr()> connect;
    std::optional<DatabaseConfig> config;
    QString schema; // PostgreSQL: the schema the tables live in
};

void check_series_targets_and_plan(const SeriesShelf &shelf);
void check_series_import(const SeriesShelf &shelf);

} // namespace eklo::book::testing
