#pragma once
// Statements run on the session of a QtSql PostgreSQL connection through libpq itself, the values
// sent apart from the statement text, with results and errors in the form Qt's driver gives them
// (the connection's callers cannot tell which way a statement went).
//
// Qt's driver writes each bound value into the text as a literal ("EXECUTE name (values)"), which
// the server coerces to the parameter's type. A value goes apart from the text only where the
// parameter's type reads the value's text exactly as that coercion would: text and bytes always,
// numbers into numeric and text parameters, booleans into boolean and text parameters
// (`sendable`). Any other statement goes on through Qt's driver.
#include <QByteArray>
#include <QSqlError>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace eklo::book::libpq {

using Session = pg_conn;

struct ResultFree {
    void operator()(pg_result *result) const;
};
using Result = std::unique_ptr<pg_result, ResultFree>;

// The libpq session of a QtSql PostgreSQL connection, or null.
Session *session_of(const QString &qt_connection_name);

// A statement name no other statement of this process uses.
QByteArray unique_statement_name();

// Whether every value reads as Qt's driver's literal for it would, for parameters of these types
// (type ids as the server gives them); with no types known, only values that every type reads
// from their text alone (text, bytes, NULL).
bool sendable(const QVariantList &values, const std::vector<unsigned> *types);

// The values as libpq takes them (text, or null for NULL).
class Values {
public:
    explicit Values(const QVariantList &values);
    int count() const { return int(pointers_.size()); }
    const char *const *data() const { return pointers_.data(); }
    const int *lengths() const { return lengths_.data(); }

private:
    std::vector<QByteArray> texts_;
    std::vector<const char *> pointers_;
    std::vector<int> lengths_;
};

// Prepares `text` ("?" placeholders) as `name` and returns its parameter types; an error as Qt's
// driver reports a statement it cannot prepare.
bool prepare(Session *session, const QByteArray &name, const QString &text, std::vector<unsigned> &types,
             QSqlError &error);
// Runs a prepared statement (or, with an empty name, `text` unprepared).
Result run(Session *session, const QByteArray &name, const QString &text, const QVariantList &values);
// A statement as `run` runs it in one round trip with plain statements before and after it (a
// BEGIN; a SAVEPOINT and COMMIT), each given or null.
struct Around {
    const char *before = nullptr;
    const char *after = nullptr;
};
struct AroundResults {
    Result before;
    Result statement;
    Result after; // PGRES_PIPELINE_ABORTED where the statement failed
};
// In two halves: sent, then the results read later, so that the caller works while the server
// does. False where the session cannot take a pipeline (nothing was sent); between the halves the
// session runs nothing else. Where a result is missing (null), it was not run.
bool send_in_pipeline(Session *session, const QByteArray &name, const QString &text, const QVariantList &values,
                      const Around &around);
AroundResults receive_from_pipeline(Session *session, const Around &around);
// Both halves at once; without a pipeline, the statements one after another.
AroundResults run_around(Session *session, const QByteArray &name, const QString &text, const QVariantList &values,
                         const Around &around);
bool succeeded(const pg_result *result);
// The error of a failed run, as Qt's driver words it.
QSqlError error_of(Session *session, const pg_result *result);
// Forgets prepared statements on the server; only outside a transaction, so that a failure can
// abort none. Returns whether it ran.
bool deallocate(Session *session, const std::vector<QByteArray> &names);

// What a result holds, as Qt's driver reads it (`forward_only`: row by row).
struct Rows {
    bool select = false;
    std::shared_ptr<const QStringList> columns;
    QList<QVariantList> rows;
    qint64 rows_affected = 0;
};
Rows read(const pg_result *result, bool forward_only);

} // namespace eklo::book::libpq
