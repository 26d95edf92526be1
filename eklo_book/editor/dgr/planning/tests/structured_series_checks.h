#pragma once
// The structured series plan and import over a six-page book of four chapters and a folder of DGR
// files written by the test, the same on a SQLite file and a PostgreSQL schema.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace eklo::book::testing {

struct SeriesShelf {
    std::function<ConnectionPtr()> connect;
    std::optional<DatabaseConfig> config;
    QString schema; // PostgreSQL: the schema the tables live in
};

// The six-page book of four chapters on the shelf: its id and the link of each (page, position).
struct SeriesBook {
    qint64 id = 0;
    QMap<std::pair<int, int>, qint64> links;
};
SeriesBook fill_series_book(const SeriesShelf &shelf);
// The series' DGR files (9 x 9 corners, one exact duplicate in chapter 1) and a text file.
void write_series_files(const QString &folder);

void check_series_targets_and_plan(const SeriesShelf &shelf);
void check_series_import(const SeriesShelf &shelf);

} // namespace eklo::book::testing
