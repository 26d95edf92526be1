#pragma once
// The markup editor's page store checked the same way on SQLite and PostgreSQL.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <functional>
#include <optional>

namespace eklo::book::testing {

struct EditorShelf {
    std::function<ConnectionPtr()> connect;
    std::optional<DatabaseConfig> config;
    QString schema;
};

void check_editor_load_order(const EditorShelf &shelf);
void check_editor_save_keeps_link_rows(const EditorShelf &shelf);
void check_editor_swap(const EditorShelf &shelf);
// The answer link's diagram read and its variant and board area written.
void check_editor_answer_link(const EditorShelf &shelf);

} // namespace eklo::book::testing
