#pragma once
// The frame-style commands' reading side on either back end: deriving styles, reviewing the
// styles of the texts and finishing a plan with its placements read the book and write nothing.
#include "eklo_book/db/connection.h"

#include <QString>
#include <functional>

namespace eklo::book::testing {

// Over the placement shelf (book 5) of the active profile's database.
void check_frame_planning_writes_nothing(const std::function<ConnectionPtr()> &connect, const QString &schema,
                                         const QString &config_file);

} // namespace eklo::book::testing
