#pragma once
// The DGR preparation and the direct DGR import over the slot shelf's lesson 2, the same on a
// SQLite file and a PostgreSQL schema.
#include "eklo_book/editor/slots/tests/book_slots_checks.h"

namespace eklo::book::testing {

void check_dgr_preparation(SlotShelf &shelf);
void check_dgr_direct_import(SlotShelf &shelf);
void check_dgr_import_scopes(SlotShelf &shelf);

} // namespace eklo::book::testing
