#pragma once
// Analysis and planning of the book-structure workflow over the placement shelf: they read the
// book's texts and a folder of DGR files and change neither.
#include "eklo_book/db/connection.h"

#include <QString>
#include <functional>

namespace eklo::book::testing {

// Over a shelf filled by fill_placement_shelf, on the active profile's database.
void check_planning_writes_nothing(const std::function<ConnectionPtr()> &connect, const QString &schema);

} // namespace eklo::book::testing
