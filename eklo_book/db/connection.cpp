#include "eklo_book/db/connection.h"

#include "eklo_book/db/sql_errors.h"
#include "eklo_core/errors.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QRegularExpression>
#include <QUrl>
#include <atomic>

namespace eklo::book {

namespace {

// The first word of a statement, upper-cased, after blanks and comments.
QString leading_keyword(const QString &sql) {
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql.at(i).isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == u"--") {
            while (i < n && sql.at(i) != u'\n') ++i;
        } else if (sql.mid(i, 2) == u"/*") {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < n && sql.at(j).isLetter()) ++j;
    return sql.mid(i, j - i).toUpper();
}

bool is_rollback_to(const QString &sql) {
    static const QRegularExpression re(QStringLiteral("^\\s*ROLLBACK\\s+(TRANSACTION\\s+|WORK\\s+)?TO\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

bool changes_data_sqlite(const QString &keyword) {
    static const QStringList words = {"INSERT", "UPDATE", "DELETE", "REPLACE", "CREATE",
                                      "DROP",   "ALTER",  "SAVEPOINT"};
    return words.contains(keyword);
}

QVariant plain_value(const QVariant &value) { return value.isNull() ? QVariant() : value; }

} // namespace

QString unique_connection_name(const QString &prefix) {
    static std::atomic<quint64> counter{0};
    return QStringLiteral("%1_%2").arg(prefix).arg(++counter);
}

void remove_qt_connection(const QString &qt_connection_name) {
    {
        QSqlDatabase db = QSqlDatabase::database(qt_connection_name, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(qt_connection_name);
}

QString normalize_placeholders(const QString &sql, int *count) {
    // One pass finds whether the statement is written with "%s" (then "%%" means "%" everywhere,
    // as in the "format" parameter style) or with "?" (then the text is left as it is).
    bool percent_style = false;
    int questions = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'%' && i + 1 < sql.size() && sql.at(i + 1) == u's') {
            percent_style = true;
        } else if (c == u'?') {
            ++questions;
        }
    }
    if (!percent_style) {
        if (count) *count = questions;
        return sql;
    }
    QString out;
    out.reserve(sql.size());
    int placeholders = 0;
    quote = QChar();
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        const bool pair = c == u'%' && i + 1 < sql.size();
        if (pair && sql.at(i + 1) == u'%') {
            out += u'%';
            ++i;
        } else if (quote.isNull() && pair && sql.at(i + 1) == u's') {
            out += u'?';
            ++placeholders;
            ++i;
        } else {
            if (!quote.isNull() && c == quote) quote = QChar();
            else if (quote.isNull() && (c == u'\'' || c == u'"')) quote = c;
            else if (quote.isNull() && c == u'?') ++placeholders;
            out += c;
        }
    }
    if (count) *count = placeholders;
    return out;
}

// ---- Cursor ---------------------------------------------------------------------------------

Cursor::Cursor(ConnectionPtr connection) : connection_(std::move(connection)) {}

Cursor &Cursor::execute(const QString &sql, const QVariantList &params) {
    result_ = connection_->run(sql, params);
    next_row_ = 0;
    return *this;
}

std::optional<Row> Cursor::fetchone() {
    if (next_row_ >= result_.rows.size()) return std::nullopt;
    return Row(result_.columns, result_.rows.at(next_row_++));
}

QList<Row> Cursor::fetchall() {
    QList<Row> rows;
    rows.reserve(result_.rows.size() - next_row_);
    while (next_row_ < result_.rows.size()) rows.append(Row(result_.columns, result_.rows.at(next_row_++)));
    return rows;
}

// ---- Connection -----------------------------------------------------------------------------

Connection::Connection(QString name, SqlDialect dialect, std::function<void(Connection &)> release)
    : name_(std::move(name)), dialect_(dialect), release_(std::move(release)),
      thread_(QThread::currentThread()) {}

Connection::~Connection() {
    try {
        close();
    } catch (...) {
        // A destructor must not throw; the connection is gone either way.
    }
}

ConnectionPtr Connection::adopt(const QString &qt_connection_name, SqlDialect dialect,
                                std::function<void(Connection &)> release) {
    return ConnectionPtr(new Connection(qt_connection_name, dialect, std::move(release)));
}

ConnectionPtr Connection::open_sqlite(const QString &path, const SqliteOpenOptions &options) {
    if (path.isEmpty()) throw core::ValueError("SQLite path not specified");
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!options.create && !QFileInfo::exists(absolute))
        throw core::FileNotFoundError("Database file not found: " + absolute);
    if (!QSqlDatabase::isDriverAvailable("QSQLITE"))
        throw core::RuntimeError("The SQLite driver of QtSql is not available");

    const QString name = unique_connection_name("eklo_sqlite");
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        QStringList connect_options;
        connect_options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(0, int(options.timeout * 1000)));
        if (options.readonly) {
            QUrl url = QUrl::fromLocalFile(absolute);
            url.setQuery(QStringLiteral("mode=ro"));
            connect_options << QStringLiteral("QSQLITE_OPEN_URI");
            db.setDatabaseName(url.toString(QUrl::FullyEncoded));
        } else {
            db.setDatabaseName(absolute);
        }
        db.setConnectOptions(connect_options.join(u';'));
        if (!db.open()) error = db.lastError();
    }
    if (error.isValid()) {
        QSqlDatabase::removeDatabase(name);
        throw core::OperationalError("Cannot open SQLite database " + absolute + ": " + sql_error_text(error));
    }
    return ConnectionPtr(new Connection(name, SqlDialect::SQLite, {}));
}

QString Connection::database_name() const {
    const QSqlDatabase db = QSqlDatabase::database(name_, false);
    return db.databaseName();
}

void Connection::check_usable() const {
    if (closed_) throw core::OperationalError("Cannot operate on a closed database connection");
    if (QThread::currentThread() != thread_)
        throw core::RuntimeError("A database connection was used outside the thread that opened it");
}

Cursor Connection::cursor() {
    check_usable();
    return Cursor(shared_from_this());
}

Cursor Connection::execute(const QString &sql, const QVariantList &params) {
    Cursor c = cursor();
    c.execute(sql, params);
    return c;
}

void Connection::begin_if_needed(const QString &keyword) {
    if (in_transaction_ || autocommit_) return;
    if (keyword == u"BEGIN" || keyword == u"START" || keyword == u"COMMIT" || keyword == u"END" ||
        keyword == u"ROLLBACK")
        return;
    if (dialect_ == SqlDialect::SQLite && !changes_data_sqlite(keyword)) return;
    run("BEGIN");
}

StatementResult Connection::run(const QString &sql, const QVariantList &params) {
    check_usable();
    const QString keyword = leading_keyword(sql);
    const bool ends_transaction =
        keyword == u"COMMIT" || keyword == u"END" || (keyword == u"ROLLBACK" && !is_rollback_to(sql));
    begin_if_needed(keyword);

    QString text = sql;
    if (!params.isEmpty()) {
        int expected = 0;
        text = normalize_placeholders(sql, &expected);
        if (expected != params.size())
            throw core::ValueError(QStringLiteral("The statement takes %1 parameters, %2 given")
                                       .arg(expected)
                                       .arg(params.size()));
    }

    StatementResult result;
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        bool ok;
        if (params.isEmpty()) {
            ok = query.exec(text);
        } else {
            ok = query.prepare(text);
            if (ok) {
                for (const QVariant &p : params) query.addBindValue(p);
                ok = query.exec();
            }
        }
        if (!ok) {
            error = query.lastError();
        } else {
            if (query.isSelect()) {
                const QSqlRecord record = query.record();
                QStringList names;
                for (int i = 0; i < record.count(); ++i) names << record.fieldName(i);
                result.columns = std::make_shared<const QStringList>(names);
                while (query.next()) {
                    QVariantList values;
                    values.reserve(record.count());
                    for (int i = 0; i < record.count(); ++i) values << plain_value(query.value(i));
                    result.rows.append(values);
                }
            }
            result.rows_affected = query.numRowsAffected();
            // QPSQL answers lastInsertId() with "SELECT lastval()", which fails (and aborts the
            // transaction) in a session that used no sequence; PostgreSQL ids come by RETURNING.
            if (dialect_ == SqlDialect::SQLite) result.last_insert_id = query.lastInsertId();
        }
    }
    if (error.isValid()) {
        // A failed BEGIN opened nothing; a failed COMMIT or ROLLBACK leaves no usable transaction.
        if (ends_transaction) in_transaction_ = false;
        raise_sql_error(error, dialect_);
    }
    if (keyword == u"BEGIN" || keyword == u"START") in_transaction_ = true;
    if (ends_transaction) in_transaction_ = false;
    return result;
}

void Connection::commit() {
    check_usable();
    if (in_transaction_) run("COMMIT");
}

void Connection::rollback() {
    check_usable();
    if (in_transaction_) run("ROLLBACK");
}

void Connection::close() {
    if (closed_) return;
    if (release_) {
        auto release = std::move(release_);
        release_ = nullptr;
        release(*this);
        mark_closed();
        owner_.reset();
        return;
    }
    if (in_transaction_ && QThread::currentThread() == thread_) {
        try {
            run("ROLLBACK");
        } catch (const core::Error &) {
            // Closing discards the transaction anyway.
        }
    }
    mark_closed();
    remove_qt_connection(name_);
    owner_.reset();
}

} // namespace eklo::book
