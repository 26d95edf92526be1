/*
 * Sorts a driver error into the suite's error classes by its native code: the SQLSTATE class on
 * PostgreSQL, the primary result code on SQLite. The driver's own error type is asked only when
 * the code settles nothing, and DatabaseError is what remains.
 */
#include "eklo_book/db/sql_errors.h"

#include "eklo_core/errors.h"

#include <QSqlError>
#include <QString>

namespace eklo::book {

QString sql_error_text(const QSqlError &error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.text().trimmed();
    if (text.isEmpty()) text = QStringLiteral("Unknown database error");
    return text;
}

void raise_sql_error(const QSqlError &error, eklo::core::SqlDialect dialect) {
    const QString text = sql_error_text(error);
    const QString code = error.nativeErrorCode();
    if (dialect == eklo::core::SqlDialect::PostgreSQL) {
        // The first two characters of a SQLSTATE are its class: 23505 and 23503 both give 23.
        const QString cls = code.left(2);
        if (cls == u"23") throw core::IntegrityError(text);
        if (cls == u"08" || cls == u"40" || cls == u"53" || cls == u"55" || cls == u"57" || cls == u"58")
            throw core::OperationalError(text);
        if (error.type() == QSqlError::ConnectionError) throw core::OperationalError(text);
        throw core::DatabaseError(text);
    }
    bool ok = false;
    // Extended SQLite codes carry the primary code in their low byte: 2067 & 0xff is 19.
    const int primary = code.toInt(&ok) & 0xff;
    if (ok) {
        switch (primary) {
        case 19: throw core::IntegrityError(text); // SQLITE_CONSTRAINT
        case 1:
        case 5:
        case 6:
        case 8:
        case 10:
        case 11:
        case 13:
        case 14:
        case 26: throw core::OperationalError(text); // error, busy, locked, readonly, I/O, ...
        default: break;
        }
    }
    if (error.type() == QSqlError::ConnectionError) throw core::OperationalError(text);
    throw core::DatabaseError(text);
}

} // namespace eklo::book
