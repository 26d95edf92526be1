#pragma once
// The audit read from a small book on either back end.
#include "eklo_book/db/tests/db_test_support.h"

namespace eklo::book::testing {

// Fills the shelf (schema: PostgreSQL only), makes it the active profile and checks the findings.
void check_audit_gathering(const TemporaryDataHome &home, const ShelfAccess &shelf, const QString &schema);

} // namespace eklo::book::testing
