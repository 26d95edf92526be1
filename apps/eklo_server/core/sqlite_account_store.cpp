/*
 * Opens the account database file on the constructing thread and prepares it in a fixed order:
 * connection settings, then tables, then name keys. The statements that other threads' connections
 * will run are handed over last.
 */
#include "apps/eklo_server/core/sqlite_account_store.h"

#include "apps/eklo_server/core/sqlite_memory_statistics.h"
#include "eklo_core/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>

namespace eklo::server {

SqliteAccountStore::SqliteAccountStore(const QString &path)
    : SqlAccountStore(Dialect::Sqlite, QStringLiteral("QSQLITE")) {
    turn_off_sqlite_memory_statistics();
    // Asked before open(), which creates a missing file.
    const bool is_new = !QFileInfo::exists(path);
    db_.setDatabaseName(path);
    if (!db_.open())
        throw core::DatabaseError(QStringLiteral("Cannot open the account database ") + path + QStringLiteral(": ") +
                                  db_.lastError().text());
    // The file holds password hashes and token digests: nobody else may read it.
    if (is_new) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    create_schema();
    rekey_usernames();
    // journal_mode is not repeated: WAL is recorded in the database file itself, while these two
    // settings last only as long as one connection.
    set_session_statements({QStringLiteral("PRAGMA busy_timeout = 5000"), QStringLiteral("PRAGMA foreign_keys = ON")});
}

} // namespace eklo::server
