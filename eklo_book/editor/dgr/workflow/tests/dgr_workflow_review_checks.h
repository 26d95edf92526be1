#pragma once
// Analysis, planning, previews and the workflow mapping window's save over a real book on either
// back end: H1 and H2 ranges come from the book's section context, and no table, row or source
// file changes.
#include "eklo_book/db/connection.h"

#include <QString>
#include <functional>

namespace eklo::book::testing {

// Over the placement shelf (book 5) of the active profile's database; `home` is the data folder
// whose editor settings the window uses.
void check_review_writes_nothing(const std::function<ConnectionPtr()> &connect, const QString &schema,
                                 const QString &home);

} // namespace eklo::book::testing
