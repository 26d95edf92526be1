#pragma once
// Checks of the per-language diagram SGF that run unchanged on SQLite and on PostgreSQL.
#include "eklo_book/db/connection.h"

#include <QString>

#include <functional>

namespace eklo::problems::input_window::testing {

struct TranslationShelf {
    std::function<book::ConnectionPtr()> connect; // a new connection each time
    QString store_schema;                         // where the store's table is (PostgreSQL)
};

// Which languages a save writes, the digest of each row, updates in place, a failing language,
// and the writes joining the caller's transaction.
void check_translations_save(const TranslationShelf &shelf);
// Rows of another base SGF are reported outdated on load.
void check_translations_load(const TranslationShelf &shelf);

} // namespace eklo::problems::input_window::testing
