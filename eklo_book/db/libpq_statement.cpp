/*
 * Runs SQL with bound values on the libpq session inside a Qt PostgreSQL connection and turns
 * results and errors into Qt values. Preparing a statement yields its parameter types, from which
 * sendable tells whether the values may go apart from the text. run, or the pipeline functions,
 * then send them through a Values object, and read or error_of converts what comes back. The
 * session is shared with Qt's driver, so a pipeline that was entered has to be left again before
 * the driver runs anything.
 */
#include "eklo_book/db/libpq_statement.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTime>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <libpq-fe.h>
#include <limits>

namespace eklo::book::libpq {

namespace {

// Type ids of the server's built-in types (pg_type.oid).
enum : Oid {
    BOOL_TYPE = 16,
    BYTEA_TYPE = 17,
    INT8_TYPE = 20,
    INT2_TYPE = 21,
    INT4_TYPE = 23,
    REGPROC_TYPE = 24,
    TEXT_TYPE = 25,
    OID_TYPE = 26,
    XID_TYPE = 28,
    CID_TYPE = 29,
    FLOAT4_TYPE = 700,
    FLOAT8_TYPE = 701,
    ABSTIME_TYPE = 702,
    RELTIME_TYPE = 703,
    BPCHAR_TYPE = 1042,
    VARCHAR_TYPE = 1043,
    DATE_TYPE = 1082,
    TIME_TYPE = 1083,
    TIMESTAMP_TYPE = 1114,
    TIMESTAMPTZ_TYPE = 1184,
    TIMETZ_TYPE = 1266,
    NUMERIC_TYPE = 1700,
    // Qt's driver takes this id (the pseudo-type "void") for "oid" and reads it as an integer.
    QT_OID_TYPE = 2278,
};

bool is_text_type(Oid type) { return type == TEXT_TYPE || type == VARCHAR_TYPE || type == BPCHAR_TYPE; }
bool is_number_type(Oid type) {
    return type == INT2_TYPE || type == INT4_TYPE || type == INT8_TYPE || type == NUMERIC_TYPE || type == FLOAT4_TYPE ||
           type == FLOAT8_TYPE;
}

// Qt's driver sends NULL for these as well as for an invalid value.
bool is_null_value(const QVariant &value) {
    // A QVariant that holds a null QString need not be null itself, so the held value is asked as
    // well. An empty but non-null string is not NULL.
    if (value.isNull()) return true;
    switch (value.typeId()) {
    case QMetaType::QString: return static_cast<const QString *>(value.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray *>(value.constData())->isNull();
    case QMetaType::QDate: return !static_cast<const QDate *>(value.constData())->isValid();
    default: return false;
    }
}

bool is_integer_value(int type_id) {
    return type_id == QMetaType::Int || type_id == QMetaType::UInt || type_id == QMetaType::LongLong ||
           type_id == QMetaType::ULongLong || type_id == QMetaType::Short || type_id == QMetaType::UShort ||
           type_id == QMetaType::Long || type_id == QMetaType::ULong;
}

// Whether an integer fits a parameter of `type` (else the cast of Qt's literal and the type's own
// reading refuse it in other words).
bool integer_fits(const QVariant &value, Oid type) {
    const int id = value.typeId();
    const bool is_unsigned = id == QMetaType::UInt || id == QMetaType::ULongLong || id == QMetaType::UShort ||
                             id == QMetaType::ULong;
    // Refused first because toLongLong would wrap: 2^64 - 1 would turn into -1 and seem to fit
    // even a smallint.
    if (is_unsigned && value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) return false;
    const qint64 v = value.toLongLong();
    if (type == INT2_TYPE) return v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max();
    if (type == INT4_TYPE) return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
    return true;
}

// Whether a parameter of `type` reads `value`'s text as it reads Qt's literal for it: a quoted
// literal (text, bytes, a date, a float that is no number) is read by the type itself; a number
// literal and TRUE/FALSE are cast, which gives the same value, or refuses it in the same words,
// only for these types and values.
bool reads_alike(const QVariant &value, const Oid *type) {
    if (is_null_value(value)) return true;
    const int id = value.typeId();
    if (id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QDate) return true;
    if (id == QMetaType::Double) {
        const double d = std::abs(value.toDouble());
        if (!std::isfinite(d)) return true;
        // A finite number needs a known type: 2.5 cast to an integer parameter is rounded, while
        // the integer type's own reading of the text "2.5" is an error.
        if (!type) return false;
        // The bounds lie just inside the normal range of a 32-bit float; 1e39 would overflow it
        // and is left to Qt's driver.
        if (*type == FLOAT4_TYPE) return d == 0 || (d >= 1.2e-38 && d <= 3.4e38);
        return *type == NUMERIC_TYPE || *type == FLOAT8_TYPE;
    }
    if (!type) return false;
    if (id == QMetaType::Bool) return *type == BOOL_TYPE || is_text_type(*type);
    if (is_integer_value(id)) return (is_number_type(*type) || is_text_type(*type)) && integer_fits(value, *type);
    return false;
}

// Expects a value that is_null_value denied and sendable accepted. The server's type reads the
// text directly, so it carries no SQL quoting: the bytes 01 FF become "\x01ff", bytea's hex form.
QByteArray value_text(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::QString: return static_cast<const QString *>(value.constData())->toUtf8();
    case QMetaType::QByteArray: return "\\x" + static_cast<const QByteArray *>(value.constData())->toHex();
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::Bool: return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isnan(d)) return QByteArrayLiteral("NaN");
        if (std::isinf(d)) return d > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
        return value.toString().toLatin1();
    }
    default: return value.toString().toLatin1();
    }
}

// "?" placeholders as "$1", "$2", ... outside quoted text, as Qt's driver numbers them.
QByteArray numbered_placeholders(const QString &text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    // The quote character that ends the current quoted text, null outside one. A doubled quote
    // closes and reopens it at once, so the "?" in 'it''s ?' stays untouched.
    QChar closing;
    int count = 0;
    for (const QChar c : text) {
        if (!closing.isNull()) {
            if (c == closing) closing = QChar();
            out += c;
        } else if (c == u'?') {
            out += u'$';
            // "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2".
            out += QString::number(++count);
        } else {
            if (c == u'\'' || c == u'"' || c == u'`') closing = c;
            out += c;
        }
    }
    return out.toUtf8();
}

enum class Kind { Bool, Int, LongLong, Double, Date, Time, DateTime, Bytes, Text };

Kind kind_of(Oid type) {
    switch (type) {
    case BOOL_TYPE: return Kind::Bool;
    case INT8_TYPE: return Kind::LongLong;
    case INT2_TYPE:
    case INT4_TYPE:
    case QT_OID_TYPE:
    case REGPROC_TYPE:
    case XID_TYPE:
    case CID_TYPE: return Kind::Int;
    case NUMERIC_TYPE:
    case FLOAT4_TYPE:
    case FLOAT8_TYPE: return Kind::Double;
    case ABSTIME_TYPE:
    case RELTIME_TYPE:
    case DATE_TYPE: return Kind::Date;
    case TIME_TYPE:
    case TIMETZ_TYPE: return Kind::Time;
    case TIMESTAMP_TYPE:
    case TIMESTAMPTZ_TYPE: return Kind::DateTime;
    case BYTEA_TYPE: return Kind::Bytes;
    default: return Kind::Text;
    }
}

// Parses the text form of a cell; read handles NULL before it gets here. The text belongs to the
// result and ends with a zero byte, which atoi and qstricmp rely on.
QVariant cell_value(const char *text, int length, Kind kind) {
    switch (kind) {
    case Kind::Bool: return QVariant(text[0] == 't');
    case Kind::Text: return QString::fromUtf8(text, length);
    case Kind::LongLong: {
        const QByteArray digits = QByteArray::fromRawData(text, length);
        // The sign decides the held type: "-5" becomes a signed and "5" an unsigned 64-bit
        // integer, so callers must expect both.
        if (text[0] == '-') return digits.toLongLong();
        return digits.toULongLong();
    }
    case Kind::Int: return std::atoi(text);
    case Kind::Double: {
        bool ok = false;
        double d = QByteArray::fromRawData(text, length).toDouble(&ok);
        if (!ok) {
            if (qstricmp(text, "NaN") == 0) d = qQNaN();
            else if (qstricmp(text, "Infinity") == 0) d = qInf();
            else if (qstricmp(text, "-Infinity") == 0) d = -qInf();
            else return QVariant();
        }
        return d;
    }
    case Kind::Date: return QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case Kind::Time: return QTime::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    // A value with an offset is converted to local time; one without is taken as local time and
    // keeps its clock reading.
    case Kind::DateTime: return QDateTime::fromString(QString::fromLatin1(text, length), Qt::ISODate).toLocalTime();
    case Kind::Bytes: {
        size_t size = 0;
        // libpq allocates the unescaped bytes; they are copied into the QByteArray before
        // PQfreemem releases them.
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        QByteArray value(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return value;
    }
    }
    return {};
}

} // namespace

void ResultFree::operator()(pg_result *result) const { PQclear(result); }

Session *session_of(const QString &qt_connection_name) {
    const QSqlDatabase db = QSqlDatabase::database(qt_connection_name, false);
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid()) return nullptr;
    // Qt names the type as libpq's header spells it.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0) return nullptr;
    // The variant holds the pointer itself, so its data is the address of a PGconn pointer. The
    // session still belongs to Qt's driver: callers must not finish it, nor use it once the Qt
    // connection is closed.
    return *static_cast<PGconn *const *>(handle.constData());
}

QByteArray unique_statement_name() {
    // The first name is "eklo_stmt_1", the tenth ends in "a". Lower-case hex matters: deallocate
    // writes the name unquoted, and the server folds unquoted names to lower case.
    static std::atomic<quint64> counter{0};
    return "eklo_stmt_" + QByteArray::number(++counter, 16);
}

bool sendable(const QVariantList &values, const std::vector<unsigned> *types) {
    if (types && types->size() != size_t(values.size())) return false;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const Oid *type = types ? &(*types)[size_t(i)] : nullptr;
        if (!reads_alike(values[i], type)) return false;
    }
    return true;
}

// Fills three parallel vectors, one entry per value in placeholder order. pointers_ points into
// the buffers of texts_, so those strings must not change while the object is in use.
Values::Values(const QVariantList &values) {
    texts_.reserve(size_t(values.size()));
    pointers_.reserve(size_t(values.size()));
    lengths_.reserve(size_t(values.size()));
    for (const QVariant &value : values) {
        if (is_null_value(value)) {
            // A null pointer is what libpq sends as NULL. An empty string takes the other path and
            // gets a real pointer with length 0, so it stays an empty text.
            texts_.emplace_back();
            pointers_.push_back(nullptr);
            lengths_.push_back(0);
            continue;
        }
        texts_.push_back(value_text(value));
        pointers_.push_back(texts_.back().constData());
        lengths_.push_back(int(texts_.back().size()));
    }
}

bool prepare(Session *session, const QByteArray &name, const QString &text, std::vector<unsigned> &types,
             QSqlError &error) {
    // No parameter types are given, so the server infers them; the describe call below fetches
    // what it chose.
    const Result prepared(PQprepare(session, name.constData(), numbered_placeholders(text).constData(), 0, nullptr));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
        const char *code = PQresultErrorField(prepared.get(), PG_DIAG_SQLSTATE);
        QString message = QString::fromUtf8(PQerrorMessage(session));
        if (prepared) message += QStringLiteral("(%1)").arg(QString::fromLatin1(code));
        error = QSqlError(QStringLiteral("QPSQL: Unable to prepare statement"), message, QSqlError::StatementError,
                          QString::fromLatin1(code));
        return false;
    }
    const Result described(PQdescribePrepared(session, name.constData()));
    if (PQresultStatus(described.get()) != PGRES_COMMAND_OK) {
        error = error_of(session, described.get());
        return false;
    }
    types.resize(size_t(PQnparams(described.get())));
    for (int i = 0; i < int(types.size()); ++i) types[size_t(i)] = PQparamtype(described.get(), i);
    return true;
}

// Blocks until the server has answered. The result can be null, which succeeded counts as a
// failure.
Result run(Session *session, const QByteArray &name, const QString &text, const QVariantList &values) {
    const Values sent(values);
    if (name.isEmpty())
        return Result(PQexecParams(session, numbered_placeholders(text).constData(), sent.count(), nullptr, sent.data(),
                                   sent.lengths(), nullptr, 0));
    return Result(PQexecPrepared(session, name.constData(), sent.count(), sent.data(), sent.lengths(), nullptr, 0));
}

namespace {

// The first result of the next statement of a pipeline, its other results read and dropped.
Result next_statement_result(Session *session) {
    // In pipeline mode libpq ends each statement's results with a null, so reading up to it leaves
    // the session at the next statement.
    Result first(PQgetResult(session));
    while (pg_result *more = PQgetResult(session)) PQclear(more);
    return first;
}

void leave_pipeline(Session *session) {
    // Up to the sync point (everything, where the statements could not all be queued), then out of
    // pipeline mode, in which Qt's driver cannot run its statements.
    for (int attempt = 0; attempt < 4 && PQpipelineStatus(session) != PQ_PIPELINE_OFF; ++attempt) {
        // PQexitPipelineMode refuses while results are unread, so they are dropped up to the sync
        // result. After a normal run that is the only one left and one pass is enough; the limit
        // on attempts ends the loop for a session that cannot leave.
        while (pg_result *rest = PQgetResult(session)) {
            const bool sync = PQresultStatus(rest) == PGRES_PIPELINE_SYNC;
            PQclear(rest);
            if (sync) break;
        }
        PQexitPipelineMode(session);
    }
}

} // namespace

bool send_in_pipeline(Session *session, const QByteArray &name, const QString &text, const QVariantList &values,
                      const Around &around) {
    if (PQpipelineStatus(session) != PQ_PIPELINE_OFF) return false;
    // libpq copies the values into its output buffer while sending, so they may go when this
    // function returns, before the results are read.
    const Values sent(values);
    const auto queue_statement = [&] {
        return name.isEmpty() ? PQsendQueryParams(session, numbered_placeholders(text).constData(), sent.count(),
                                                  nullptr, sent.data(), sent.lengths(), nullptr, 0) == 1
                              : PQsendQueryPrepared(session, name.constData(), sent.count(), sent.data(),
                                                    sent.lengths(), nullptr, 0) == 1;
    };
    const auto queue_plain = [&](const char *plain) {
        // A missing statement counts as queued. PQsendQueryParams takes a single SQL command per
        // string, so `before` and `after` must each hold just one.
        return !plain || PQsendQueryParams(session, plain, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    };
    // A statement alone goes outside pipeline mode: the first statement of a pipeline would take
    // over the row-by-row reading Qt's driver asked for its last query.
    if (!around.before && !around.after) {
        // A failed send still returns true: receive_from_pipeline then finds a null result, and
        // error_of falls back to the session's own message.
        queue_statement();
        return true;
    }
    if (PQenterPipelineMode(session) != 1) return false;
    // Stops at the first statement that cannot be queued, so no COMMIT is queued behind a
    // statement that was not.
    const bool queued = queue_plain(around.before) && queue_statement() && queue_plain(around.after);
    // The sync point flushes what is queued: the server starts on it at once. What could not be
    // queued gives no results.
    if (!queued || PQpipelineSync(session) != 1) leave_pipeline(session);
    return true;
}

// Needs the same `around` as the send, since it decides how many results are read: with a BEGIN
// before and nothing after, two, and leave_pipeline then takes the sync result. For a statement
// sent alone, leave_pipeline has nothing to do.
AroundResults receive_from_pipeline(Session *session, const Around &around) {
    AroundResults out;
    if (around.before) out.before = next_statement_result(session);
    out.statement = next_statement_result(session);
    if (around.after) out.after = next_statement_result(session);
    leave_pipeline(session);
    return out;
}

AroundResults run_around(Session *session, const QByteArray &name, const QString &text, const QVariantList &values,
                         const Around &around) {
    if (send_in_pipeline(session, name, text, values, around)) return receive_from_pipeline(session, around);
    AroundResults out;
    if (around.before) {
        out.before = Result(PQexec(session, around.before));
        // Follows a pipeline, which skips the rest after an error: if `before` fails, the
        // statement is not run, and if the statement fails, `after` (a COMMIT, say) is not. A
        // transaction that `before` opened is then still open, and the caller has to end it.
        if (!succeeded(out.before.get())) return out;
    }
    out.statement = run(session, name, text, values);
    if (around.after && succeeded(out.statement.get())) out.after = Result(PQexec(session, around.after));
    return out;
}

// libpq reports a null result as PGRES_FATAL_ERROR, so a statement that was not run counts as
// failed, as does one skipped with PGRES_PIPELINE_ABORTED.
bool succeeded(const pg_result *result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

QSqlError error_of(Session *session, const pg_result *result) {
    // The result's own message is the session's last one, also where a pipeline holds several.
    const char *text = result ? PQresultErrorMessage(result) : "";
    QString message = QString::fromUtf8(*text ? text : PQerrorMessage(session));
    QString code;
    if (result) {
        code = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        message += QStringLiteral("(%1)").arg(code);
    }
    return QSqlError(QStringLiteral("QPSQL: Unable to create query"), message, QSqlError::StatementError, code);
}

// False means the names are still prepared and the caller has to try again outside a transaction.
// An empty list or a session that is gone gives true, as nothing is left to do.
bool deallocate(Session *session, const std::vector<QByteArray> &names) {
    if (names.empty()) return true;
    if (!session || PQstatus(session) != CONNECTION_OK) return true; // the session took them along
    if (PQtransactionStatus(session) != PQTRANS_IDLE) return false;
    QByteArray text;
    for (const QByteArray &name : names) text += "DEALLOCATE " + name + ";";
    PQclear(PQexec(session, text.constData()));
    return true;
}

// Copies everything out, so the result may be freed afterwards. A failed or null result reads like
// a command that affected no rows, so succeeded has to be asked first.
Rows read(const pg_result *result, bool forward_only) {
    Rows out;
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        // PQcmdTuples gives "3" for an UPDATE of three rows and an empty text for a command
        // without a count, such as BEGIN, which toInt turns into 0. `columns` stays null on this
        // path.
        out.rows_affected = QByteArray(PQcmdTuples(const_cast<pg_result *>(result))).toInt();
        return out;
    }
    out.select = true;
    // Row by row, Qt's driver asks the first row's result, which holds no count.
    out.rows_affected = forward_only ? 0 : QByteArray(PQcmdTuples(const_cast<pg_result *>(result))).toInt();
    const int columns = PQnfields(result);
    QStringList names;
    std::vector<Kind> kinds;
    names.reserve(columns);
    kinds.reserve(size_t(columns));
    for (int k = 0; k < columns; ++k) {
        names << QString::fromUtf8(PQfname(result, k));
        kinds.push_back(kind_of(PQftype(result, k)));
    }
    out.columns = std::make_shared<const QStringList>(std::move(names));
    const int rows = PQntuples(result);
    out.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariantList values;
        values.reserve(columns);
        for (int k = 0; k < columns; ++k) {
            // Tested first because PQgetvalue gives an empty text for NULL, which would otherwise
            // turn into an empty string or false.
            if (PQgetisnull(result, r, k)) {
                values << QVariant();
                continue;
            }
            values << cell_value(PQgetvalue(result, r, k), PQgetlength(result, r, k), kinds[size_t(k)]);
        }
        out.rows.append(std::move(values));
    }
    return out;
}

} // namespace eklo::book::libpq
