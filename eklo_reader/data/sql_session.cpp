#include "eklo_reader/data/sql_session.h"

#include "eklo_core/errors.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

namespace eklo::reader {

namespace {

void open(QSqlDatabase &db) {
    if (!db.open()) throw core::DatabaseError("Cannot open the database: " + db.lastError().text());
}

bool is_identifier(const QString &name) {
    static const QRegularExpression pattern("^[A-Za-z_][A-Za-z0-9_]{0,62}$");
    return pattern.match(name).hasMatch();
}

} // namespace

SqlSession::SqlSession() : name_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

SqlSession::SqlSession(SqlSession &&other) noexcept : name_(std::move(other.name_)), postgres_(other.postgres_) {
    other.name_.clear();
}

SqlSession SqlSession::sqlite(const QString &path) {
    SqlSession s;
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", s.name_);
    db.setDatabaseName(path);
    db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=30000");
    open(db);
    return s;
}

SqlSession SqlSession::postgres(const QVariantMap &c, const QString &schema) {
    if (!QSqlDatabase::isDriverAvailable("QPSQL"))
        throw core::RuntimeError("PostgreSQL support is not installed (Qt driver QPSQL)");
    if (!is_identifier(schema)) throw core::ValueError("Invalid schema name");
    SqlSession s;
    s.postgres_ = true;
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", s.name_);
    db.setHostName(c.value("host").toString());
    db.setPort(c.value("port", 5432).toInt());
    db.setDatabaseName(c.value("database", c.value("dbname")).toString());
    db.setUserName(c.value("user").toString());
    db.setPassword(c.value("password").toString());
    db.setConnectOptions("connect_timeout=5");
    open(db);
    s.exec(QStringLiteral("SET search_path TO %1, public").arg(schema));
    return s;
}

SqlSession::~SqlSession() {
    if (name_.isEmpty()) return;
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlQuery SqlSession::exec(const QString &sql, const QVariantList &binds) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw core::DatabaseError("Database query failed: " + q.lastError().text());
    for (const QVariant &b : binds) q.addBindValue(b);
    if (!q.exec()) throw core::DatabaseError("Database query failed: " + q.lastError().text());
    return q;
}

QList<QVariantMap> SqlSession::rows(const QString &sql, const QVariantList &binds) {
    QSqlQuery q = exec(sql, binds);
    QList<QVariantMap> out;
    while (q.next()) {
        const QSqlRecord r = q.record();
        QVariantMap row;
        for (int i = 0; i < r.count(); ++i) row.insert(r.fieldName(i), r.value(i));
        out.append(row);
    }
    return out;
}

QSet<QString> SqlSession::columns(const QString &table, const QString &schema) {
    QSet<QString> names;
    if (!postgres_) {
        // "pkg.table" reads an attached database's table.
        const qsizetype dot = table.indexOf('.');
        const QString sql = dot < 0 ? QStringLiteral("PRAGMA table_info(%1)").arg(table)
                                    : QStringLiteral("PRAGMA %1.table_info(%2)").arg(table.left(dot), table.mid(dot + 1));
        QSqlQuery q = exec(sql);
        while (q.next()) names.insert(q.value(1).toString().toLower());
    } else {
        QSqlQuery q = exec("SELECT column_name FROM information_schema.columns WHERE table_schema = ? AND table_name = ?",
                           {schema, table});
        while (q.next()) names.insert(q.value(0).toString().toLower());
    }
    return names;
}

} // namespace eklo::reader
