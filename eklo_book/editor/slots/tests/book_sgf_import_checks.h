#pragma once
// The SGF import checked the same way on a SQLite file and a PostgreSQL schema.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <functional>
#include <optional>

namespace eklo::book::testing {

struct ImportShelf {
    std::function<ConnectionPtr()> connect;
    std::optional<DatabaseConfig> config;
    QString folder; // an empty folder of the test's own
    qint64 book_id = 0;
    qint64 page1 = 0, page2 = 0, page3 = 0;
    qint64 real_diagram = 0;
};

// A book of four pages: page 1 has placeholder slots 1 and 2 (slot 2 also links a real diagram at
// variation 1), page 2 a placeholder slot with a fractional box, page 3 two links of one slot and
// variation, page 4 no link; one orphan placeholder.
void fill_import_shelf(ImportShelf &shelf);

void check_folder_import_and_repeat(const ImportShelf &shelf);
void check_merge_links_file(const ImportShelf &shelf);
void check_failures_write_nothing(const ImportShelf &shelf);
void check_cancel_keeps_what_was_done(const ImportShelf &shelf);

} // namespace eklo::book::testing
