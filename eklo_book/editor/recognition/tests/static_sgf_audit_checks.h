#pragma once
// The audit's sources read from a bookshelf, the same on SQLite and PostgreSQL.
#include "eklo_book/db/connection.h"
#include "eklo_book/editor/slots/book_slots.h"

#include <functional>

namespace eklo::book::testing {

void check_static_audit_sources(const std::function<ConnectionPtr()> &connect, const QString &schema,
                                const SlotDbConfig &config);

} // namespace eklo::book::testing
