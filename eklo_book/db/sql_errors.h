#pragma once
// Driver errors as the suite's error classes: constraint violations as IntegrityError, locks,
// busy files, lost connections and I/O faults as OperationalError, the rest as DatabaseError.
#include "eklo_core/sql/sql_executor.h"

class QSqlError;
class QString;

namespace eklo::book {

[[noreturn]] void raise_sql_error(const QSqlError &error, eklo::core::SqlDialect dialect);
// The driver's own text of the error (the database's message when there is one).
QString sql_error_text(const QSqlError &error);

} // namespace eklo::book
