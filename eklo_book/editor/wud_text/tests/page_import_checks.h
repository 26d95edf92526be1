#pragma once
// The page-text import checked the same way on SQLite and PostgreSQL over the small bookshelf.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/database_config.h"

#include <functional>
#include <optional>

namespace eklo::book::testing {

struct ImportShelf {
    std::function<ConnectionPtr()> connect;
    std::optional<DatabaseConfig> config;
    FixtureIds ids;
};

// The current layout with the fixture's book and a level-2 contents heading on page 2.
void fill_import_shelf(ImportShelf &shelf, const QString &schema = {});
void check_batch_is_written_with_links_and_headings(const ImportShelf &shelf);
void check_failure_on_the_last_page_keeps_every_page(const ImportShelf &shelf);
void check_uncaptioned_boards_are_linked_to_their_headings(const ImportShelf &shelf);

} // namespace eklo::book::testing
