/*
 * Switches off SQLite's allocation counting with a single sqlite3_config call, which SQLite
 * refuses once it is initialised; a refusal is only logged at debug level.
 */
#include "apps/eklo_server/core/sqlite_memory_statistics.h"

#include "eklo_core/logging.h"

#include <mutex>
#include <sqlite3.h>

namespace eklo::server {

void turn_off_sqlite_memory_statistics() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK)
            core::get_logger(QStringLiteral("eklo.server"))
                .debug(QStringLiteral("SQLite was started before its memory statistics could be turned off"));
    });
}

} // namespace eklo::server
