#pragma once
// The slot readers and row updates checked the same way on a SQLite file and a PostgreSQL schema.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <functional>
#include <optional>

namespace eklo::book::testing {

struct SlotShelf {
    std::function<ConnectionPtr()> connect;
    std::optional<DatabaseConfig> config;
    qint64 book_id = 0;
    qint64 other_book_id = 0;
};

// Builds a small book of five pages of Ukrainian, Russian and English captions with its links.
void fill_slot_shelf(SlotShelf &shelf);

void check_lessons_and_targets(const SlotShelf &shelf);
void check_links_and_answer_tasks(const SlotShelf &shelf);
void check_row_updates_and_detaching(const SlotShelf &shelf);
void check_text_language(const SlotShelf &shelf);
void check_task_answer_targets_and_plan(const SlotShelf &shelf);
// `folder`: an empty folder of the test's own.
void check_applying_a_plan(const SlotShelf &shelf, const QString &folder);
void check_odd_even_linking(const SlotShelf &shelf, const QString &folder);

} // namespace eklo::book::testing
